#pragma once
// The fixed texts of a finished preview that the dictionary must translate:
// titles, headings and the label cells of the tables that have labels.
#include <string>
#include <vector>

#include "declarations/form_preview.h"

namespace soleprop::testing {

inline std::vector<std::string> fixed_texts(const FormPreview& preview) {
  std::vector<std::string> texts{preview.title, preview.total_label};
  std::vector<const PreviewTable*> tables{&preview.requisites, &preview.main_table};
  if (preview.extra_table) tables.push_back(&*preview.extra_table);
  for (const PreviewTable& sheet : preview.sheets) tables.push_back(&sheet);
  for (const PreviewTable* table : tables) {
    texts.push_back(table->title);
    texts.insert(texts.end(), table->header.begin(), table->header.end());
    const std::size_t label = table->kind == 1 || table->kind == 2 ? 1 : 0;
    if (table->kind > 3) continue;
    for (const auto& row : table->rows) texts.push_back(row.at(label));
  }
  return texts;
}

// Cyrillic letters are two-byte UTF-8 sequences led by 0xD0 or 0xD1.
inline bool has_cyrillic(const std::string& text) {
  return text.find('\xD0') != std::string::npos || text.find('\xD1') != std::string::npos;
}

}  // namespace soleprop::testing
