/*
 * Covers the plain data side of the preview: the default values, the translation of a table in
 * place and the replacement of an optional table. A table's kind decides which cell of a row
 * translate_table treats as a label.
 */
#include "declarations/form_preview.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace soleprop {
namespace {

TEST(FormPreview, Defaults) {
  const FormPreview preview;
  for (const PreviewTable* table : {&preview.requisites, &preview.main_table}) {
    EXPECT_EQ(table->kind, 0);
    // No row has index −1, so a new table has no highlighted row.
    EXPECT_EQ(table->highlighted_row, -1);
    EXPECT_EQ(table->left_columns, 2);
    EXPECT_TRUE(table->header.empty());
  }
  EXPECT_FALSE(preview.extra_table.has_value());
  EXPECT_TRUE(preview.sheets.empty());
}

TEST(FormPreview, TranslateTableTouchesOnlyTheLabelCellOfItsKind) {
  testing::LanguageScope english(2);
  struct Case {
    int kind;
    std::vector<std::string> translated_row;
  };
  // The same row under every kind: which cell is the label depends on the kind.
  const std::vector<std::string> row = {"Итого", "Итого", "1\u202F000"};
  // Kinds 0 and 3 have their label in the first cell, 1 and 2 in the second, and 4 and 5 have none
  // to translate. The same word stands in both cells, so translating the wrong one would show.
  const Case cases[] = {
      {0, {"Total", "Итого", "1\u202F000"}}, {1, {"Итого", "Total", "1\u202F000"}},
      {2, {"Итого", "Total", "1\u202F000"}}, {3, {"Total", "Итого", "1\u202F000"}},
      {4, row},                              {5, row},
  };
  for (const Case& c : cases) {
    PreviewTable table;
    table.kind = c.kind;
    table.title = "Итого";
    table.header = {"Строка", "Показатель", "Март"};
    // For kinds 1 and 2 the label would be cell 1, which the one-cell row does not have, so the
    // code must check the row's size first.
    table.rows = {row, {"Март"}};  // a short row is left alone where it has no label cell
    translate_table(table);
    EXPECT_EQ(table.title, "Total") << c.kind;
    EXPECT_EQ(table.header, (std::vector<std::string>{"Line", "Item", "March"})) << c.kind;
    EXPECT_EQ(table.rows[0], c.translated_row) << c.kind;
    EXPECT_EQ(table.rows[1][0], (c.kind == 0 || c.kind == 3) ? "March" : "Март") << c.kind;
  }
}

TEST(FormPreview, AssignOptionalTable) {
  std::optional<PreviewTable> target;
  PreviewTable first;
  first.kind = 3;
  first.rows = {{"a"}};
  assign_optional_table(target, std::move(first));
  ASSERT_TRUE(target.has_value());
  EXPECT_EQ(target->kind, 3);
  PreviewTable second;
  second.kind = 5;
  // The new table replaces the old one as a whole: the row of the first must not remain under the
  // kind of the second.
  assign_optional_table(target, std::move(second));
  EXPECT_EQ(target->kind, 5);
  EXPECT_TRUE(target->rows.empty());
}

}  // namespace
}  // namespace soleprop
