#pragma once
// The plain lower-case text of a downloaded official document, for the page
// parsers: an HTML page, or the JSON answer of the legal-acts service.
#include <string>
#include <string_view>

namespace soleprop {

// Markup removed (a blank where a paragraph, division, line break, list item
// or heading tag stood; script and style blocks dropped), a few entities
// decoded, every run of white space one blank. Fails on a body that is not UTF-8.
std::u16string page_text(const std::string& body);

// The text of the Kyzylorda rate decision in the legal-acts service's answer,
// or "Решение о ставке по городу Кызылорде не распознано как действующее.".
std::u16string document_text(const std::string& body);

// Every run of white space (the \s class) becomes one blank; nothing is trimmed.
std::u16string collapse_white_space(std::u16string_view text);

}  // namespace soleprop
