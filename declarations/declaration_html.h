#pragma once
// The standalone HTML document of a declaration draft, made from a filled
// preview: requisites, deadlines, warnings, every table and the reference links.
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "declarations/form_preview.h"

namespace soleprop {

// Fixed addresses of the footer links and of the forms' own pages: the
// legal-acts portal (filling rules), the taxpayer's web cabinet, and the state
// revenue committee's pages on the government portal.
inline constexpr std::string_view filling_rules_link = "https://adilet.zan.kz/rus";
inline constexpr std::string_view taxpayer_cabinet_link = "https://cabinet.salyk.kz/";
inline constexpr std::string_view form_910_link = "https://www.gov.kz/memleket/entities/kgd/documents?lang=ru";
inline constexpr std::string_view form_200_link = "https://adilet.zan.kz/rus";

// Completes the preview (requisites table, links), translates its fixed texts
// into the thread's language, writes the document into `out` and returns `out`.
// When `copy_out` is not null it receives the finished preview.
std::string* declaration_html(std::string* out, const json& profile, FormPreview preview, std::string_view form_link,
                              FormPreview* copy_out);

std::string html_section(const PreviewTable& table);
// One table row; the first `left` cells are aligned left, the others right.
void html_row(std::string& out, int left, const std::vector<std::string>& cells, bool header);
// A link to one of the program's fixed addresses, with the translated label.
std::string html_link(std::string_view label, std::string_view url);
// Escapes & < > " and ' ; every other byte is copied.
std::string html_quote(std::string_view text);

}  // namespace soleprop
