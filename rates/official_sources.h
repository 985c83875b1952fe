#pragma once
// The eight official documents a check reads when no package address is set,
// and the parsers that recognise the rates in their text. Each parser returns
// {"2026": {key: value, ...}} (the MRP and MZP page also later years) or fails
// with one message.
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "core/json.h"

namespace soleprop {

struct OfficialSource {
  std::string title;    // Russian, names the source in the check's error list
  std::string address;  // HTTPS address of the document
  json (*parser)(const std::u16string& text);
  std::u16string (*extractor)(const std::string& body);
};

// In the order of the check's tasks and of its error list.
const std::array<OfficialSource, 8>& official_sources();

struct FieldPattern {
  std::string_view key;         // rate key, or the city key "astana" or "kyzylorda"
  std::u16string_view pattern;  // the value is the first group
};

// The first group of the first match as UTF-8 with its blanks removed; empty
// when nothing matches.
std::string regex_capture(const std::u16string& text, std::u16string_view pattern);

// The common recogniser: the section must be present, then every field is
// found and checked as a rate value.
json recognize_fields(const std::u16string& text, std::u16string_view section, std::span<const FieldPattern> fields);

json parse_mrp_mzp(const std::u16string& text);
json parse_snr_rate(const std::u16string& text);
json parse_kyzylorda_decision(const std::u16string& text);
json parse_astana_rate(const std::u16string& text);
json parse_income_tax_rates(const std::u16string& text);
json parse_disability_deduction(const std::u16string& text);
json parse_social_rates(const std::u16string& text);
json parse_osms_caps(const std::u16string& text);

}  // namespace soleprop
