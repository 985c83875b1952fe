#pragma once
// The upload document of the tax service's file import: a flat header naming
// the taxpayer, the form, the period and the form's edition around the form's
// own content, and the checks of the requisites the header needs.
#include <cstddef>
#include <string>
#include <string_view>

#include "core/json.h"

namespace soleprop {

inline constexpr std::string_view builtin_revision_910 = "a8d14f3b-6c92-4e1a-9f47-2c5e8b0d7a61";
inline constexpr std::string_view builtin_revision_200 = "3e7a5c2d-91f4-4b8e-a0d6-6f2c9e1b5478";

// The header with the content under "fnoContent"; `form_910` chooses the period
// type ("HALF_YEAR" or "QUARTER") and the edition. Checks, in order: IIN, name,
// UGD code, edition identifier, declaration type.
json upload_document(const json& profile, bool form_910, int year, int period, json&& content);
// The "taxpayerResponsibility" block of the form content; checks nothing.
json taxpayer_responsibility(const json& profile);
// The trimmed text of object[key]: not empty and at most `max` UTF-16 units.
std::string export_text(const json& object, std::string_view key, std::string_view label, std::size_t max);
// The trimmed text of object[key]: exactly `digits` ASCII digits (or empty when optional).
std::string export_digits(const json& object, std::string_view key, std::string_view label, std::size_t digits,
                          bool optional);
// The document as the service reads it: indent 2, members in name order,
// non-ASCII as UTF-8; invalid UTF-8 fails with the JSON library's error.
std::string upload_text(const json& document);

}  // namespace soleprop
