#pragma once
// The printable draft of one declaration: display texts and tables only, no
// amounts as numbers. The form builders fill it, the HTML writer completes and
// translates it, and the interface renders it.
#include <optional>
#include <string>
#include <vector>

namespace soleprop {

// One table of a preview. `kind` tells the renderers how to lay it out:
// 0 requisites, 1 lines with one amount, 2 lines by month, 3 head count by month,
// 4 places of activity, 5 per-employee annual sheet.
struct PreviewTable {
  int kind = 0;
  std::string title;
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;  // each row has as many cells as the header
  int highlighted_row = -1;
  int left_columns = 2;  // leading text columns; the rest are amounts
};

struct FormPreview {
  std::string title;
  std::string period;
  std::string filing_due;
  std::string payment_due;  // empty when the form shows no payment deadline
  std::string total_label;
  std::string total_value;
  std::vector<std::string> notes;
  PreviewTable requisites;
  PreviewTable main_table;
  std::optional<PreviewTable> extra_table;
  std::vector<PreviewTable> sheets;
  std::string links;  // ready HTML of the footer links
};

// Move-assigns into an engaged optional, else constructs the table in place.
void assign_optional_table(std::optional<PreviewTable>& target, PreviewTable&& table);

// Translates the title, the header and the label cell of every row (the second
// cell of kinds 1 and 2, the first of kinds 0 and 3) into the thread's language.
// Rows of kinds 4 and 5 hold data and stay as they are.
void translate_table(PreviewTable& table);

}  // namespace soleprop
