#pragma once
// Excel's escapes of the characters that XML cannot carry in a cell's text:
// "_xHHHH_" (four hexadecimal digits of either case) stands for the UTF-16
// unit HHHH, so that a carriage return is written "_x000D_" and a tab often
// "_x0009_"; an underscore that would begin such a sequence is itself written
// "_x005F_", so that the text "_x000D_" is written "_x005F_x000D_". Excel reads
// them from the start of the text on, each escape where the one before it ends.
#include <cstddef>
#include <string_view>

namespace soleprop {

// Whether the text holds an escape that decoding replaces.
bool holds_excel_escape(std::u16string_view text);

// Writes the text with its escapes decoded from `out` on and returns how many
// units it wrote, never more than the text has: `out` is where the text
// begins, which decodes it in place, or room of its own for as many units as
// the text has. Two escapes of a surrogate pair make their character; a
// surrogate without its other half (which no text can hold) becomes U+FFFD,
// the replacement character, as Excel shows it. Anything that is not an
// escape, "_x00G1_" or "_x12345_", stays as it stands. A control character
// other than the tab, the line feed and the carriage return ("_x0000_",
// "_x001B_") is left out, as Excel shows nothing for it: XML carries none in
// a text, so no text of a workbook then holds one.
std::size_t decode_excel_escapes(std::u16string_view text, char16_t* out);

}  // namespace soleprop
