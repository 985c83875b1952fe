#pragma once
// Single-byte Cyrillic code pages (Windows 1251 and DOS 866) decoded to UTF-16.
// The lower half is ASCII; every byte maps to exactly one UTF-16 unit.
#include <string>
#include <string_view>

namespace soleprop::platform {

std::u16string decode_cp1251(std::string_view bytes);
std::u16string decode_cp866(std::string_view bytes);

}  // namespace soleprop::platform
