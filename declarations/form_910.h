#pragma once
// Form 910.00, the half-yearly declaration of the simplified regime, with its
// appendix 910.01 (places of activity): the preview with its HTML document, or
// the upload document of the tax service.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json.h"
#include "declarations/form_preview.h"

namespace soleprop {

// One row of a static line table: the form's line code, its Russian label and
// the member of the source record that it reports.
struct TaxLine {
  const char* code;
  const char* label;
  const char* key;
};

// 910.00 tax calculation, read from the TaxResult.
inline constexpr TaxLine tax_lines[] = {
    {"_001", "Признанный доход с учётом корректировок", "income"},
    {"_002", "Уменьшение на расходы по доходам работников", "reduction"},
    {"_003", "Доход для исчисления налога", "taxable"},
    {"_004", "ИПН к уплате", "tax"},
};

// 910.00 social payments of the proprietor, read from each month's OwnerMonth.
inline constexpr TaxLine owner_lines[] = {
    {"_005", "Доход для исчисления СО", "so_base"},
    {"_006", "Социальные отчисления", "so"},
    {"_007", "Доход для исчисления ОПВ и ОПВР", "opv_base"},
    {"_008", "Обязательные пенсионные взносы", "opv"},
    {"_009", "Обязательные пенсионные взносы работодателя", "opvr"},
    {"_010", "Взносы ИП на ОСМС", "vosms"},
};

// Writes the upload document (export) or the HTML document (preview) into `out`
// and returns `out`. `preview` is filled in preview mode when it is not null.
// `profile` is the requisites with the sales points under "points"; `tax` the
// TaxResult of the half-year; `owner_months` its OwnerMonth records.
std::string* form_910(std::string* out, const json& profile, int year, int half, const json& tax,
                      const json& owner_months, bool export_json, FormPreview* preview);
std::string form_910(const json& profile, int year, int half, const json& tax, const json& owner_months,
                     bool export_json, FormPreview* preview);

// The place record of a sales point: its requisites from "points", or the
// proprietor's own for the main place; street, house and unit are taken from the
// address when they are missing.
json point_address(const json& profile, const std::string& name);
// A whole-tenge form amount of a PointTax entry: the form member as it is, else
// the tiyn member rounded half away from zero.
std::int64_t form_amount(const json& entry, std::string_view form_key, std::string_view fallback_key);
// The number times the factor, rounded to two decimals; 0 for no number.
double scaled_number(const json& value, double factor);
// Whether some element (or member value) has a negative integer "taxable".
bool any_negative_taxable(const json& items);

}  // namespace soleprop
