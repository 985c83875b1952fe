#pragma once
// Form 200.00, the quarterly declaration of payroll income tax and social
// payments, with 200.01 and, in the fourth quarter, the personal appendices
// 200.05 and 200.06: the preview with its HTML document, or the upload document.
#include <string>

#include "core/json.h"
#include "declarations/form_preview.h"

namespace soleprop {

// `payroll_rows` are all PayrollRow records of the book; the builder picks those
// of the quarter, of the carried debts and, in the fourth quarter, of the year.
// Returns the upload document (export) or the HTML document, filling `preview`
// in preview mode when it is not null.
std::string form_200(const json& profile, int year, int quarter, const json& payroll_rows, bool export_json,
                     FormPreview* preview);

}  // namespace soleprop
