// The payslip: its rows, the escaping of every user text, the language of the
// page, a failed row, and the page opened, printed and saved from the ledger.
#include "ui/pages/payslip.h"

#include <gtest/gtest.h>

#include <QPrinter>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextTable>
#include <algorithm>
#include <limits>
#include <memory>

#include "ui/pages/payroll_fixture.h"
#include "ui/printed_pages.h"
#include "test_support.h"
#include "translation/translation.h"
#include "ui/files.h"

namespace soleprop::testing::payroll {
namespace {

// The labels of the page's rows, in order.
std::vector<std::string> row_labels(const std::string& html) {
  // A row opens with "<tr><td>", eight characters, and its label runs from there to the next
  // "</td>". The amount's cell follows a "</td>" and not a "<tr>", so it is not taken for a label.
  std::vector<std::string> labels;
  for (std::size_t at = html.find("<tr><td>"); at != std::string::npos; at = html.find("<tr><td>", at + 1)) {
    const std::size_t start = at + 8;
    labels.push_back(html.substr(start, html.find("</td>", start) - start));
  }
  return labels;
}

// The amounts agree with each other. 15000000 less 1500000, 300000 and 1100000 leaves the net
// 12100000; 15000000 plus 500000, 525000, 450000 and 0 makes the total cost 16475000. The
// deduction is present on purpose: its row must stay hidden for this employee.
const json regular = {{"name", "Асель"}, {"month", "2026-03"}, {"gross", 15000000}, {"opv", 1500000},
                      {"vosms", 300000}, {"iit", 1100000},     {"net", 12100000},   {"so", 500000},
                      {"opvr", 525000},  {"oosms", 450000},    {"oppv", 0},         {"total_cost", 16475000},
                      {"deduction", 2162500}};

// Ten rows are common to every kind of accrual; special kinds append theirs after them, in a fixed
// order. The order is part of what is checked, because the label lists are compared whole.
TEST(Payslip, RowsOfEachKindOfAccrual) {
  const std::vector<std::string> ten = {"Начислено", "ОПВ",  "ВОСМС", "ИПН",  "К выдаче",
                                        "СО",        "ОПВР", "ООСМС", "ОППВ", "Полная стоимость"};
  // A regular accrual: ten rows, the basic deduction of a person without benefits not among them.
  EXPECT_EQ(row_labels(qtui::payslip_html(regular)), ten);
  const std::string html = qtui::payslip_html(regular);
  EXPECT_NE(html.find("<tr><td>Начислено</td><td>" + qtui::money_text(15000000) + "</td></tr>"), std::string::npos);

  struct Case {
    json extra;
    std::vector<std::string> more;
  };
  // The basic deduction appears once the row has a pension category or a disability group, unless
  // it is 0, as in the fourth case. The social amounts follow another rule: a 0 there is still
  // shown, so for them the presence of the key decides.
  const Case cases[] = {
      {{{"unified", true}, {"ep", 100}}, {"Единый платёж"}},
      {{{"pension_category", true}}, {"Категория работника", "Базовый вычет"}},
      {{{"disability_group", 2}, {"extra_deduction", 5000}}, {"Инвалидность", "Базовый вычет", "Дополнительный вычет, ₸"}},
      {{{"disability_group", 2}, {"deduction", 0}}, {"Инвалидность"}},
      {{{"social_remaining", 0}, {"social_deduction", 0}},
       {"Социальный вычет по ИПН", "Остаток социального вычета за год"}},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy, so the keys of one do not leak into the next.
    json row = regular;
    row.update(c.extra);
    std::vector<std::string> expected = ten;
    expected.insert(expected.end(), c.more.begin(), c.more.end());
    EXPECT_EQ(row_labels(qtui::payslip_html(row)), expected) << c.extra.dump();
  }
  json pensioner = regular;
  pensioner["pension_category"] = true;
  EXPECT_NE(qtui::payslip_html(pensioner).find("<tr><td>Категория работника</td><td>Пенсионер</td></tr>"),
            std::string::npos);
  json disabled = regular;
  // The group is stored as the number 2 and shown as a Roman numeral.
  disabled["disability_group"] = 2;
  EXPECT_NE(qtui::payslip_html(disabled).find("<tr><td>Инвалидность</td><td>II группа</td></tr>"), std::string::npos);
  // A missing amount shows the dash.
  EXPECT_NE(qtui::payslip_html(json{{"name", "Асель"}}).find("<td>ОПВ</td><td>—</td>"), std::string::npos);
}

TEST(Payslip, EveryUserTextIsEscaped) {
  // The ampersand, the angle brackets and the double quote are replaced, each once: the & of a
  // produced &lt; is not escaped again. The apostrophe stays as it is.
  EXPECT_EQ(qtui::html_escape("<b>Tom & \"Jerry\"</b> O'Neil"), "&lt;b&gt;Tom &amp; &quot;Jerry&quot;&lt;/b&gt; O'Neil");
  // The month is tested along with the name, since it too is text from the record and is placed in
  // the same paragraph.
  json row = regular;
  row["name"] = "<script>alert(1)</script> & Сын";
  row["month"] = "2026-03<br>";
  const std::string html = qtui::payslip_html(row);
  EXPECT_NE(html.find("<p>&lt;script&gt;alert(1)&lt;/script&gt; &amp; Сын · 2026-03&lt;br&gt;</p>"), std::string::npos);
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  EXPECT_EQ(html.find("<br>"), std::string::npos);
}

TEST(Payslip, PageFollowsTheInterfaceLanguage) {
  // A reverse search from position 0 can match only at the very start, so this compares the
  // beginning of the page and does not search the rest.
  EXPECT_EQ(qtui::payslip_html(regular).rfind("<!doctype html><html lang='ru'><head><meta charset='utf-8'></head>"
                                              "<body><h1>Расчёт зарплаты</h1><p>Асель · 2026-03</p><table>",
                                              0),
            0u);
  // The language is shared by the whole program. The page and the title are both built while it is
  // switched, and it is put back before the checks, so that later tests see the first language
  // again.
  i18n::set_current_language(2);
  const std::string english = qtui::payslip_html(regular);
  const std::string title = translate("Расчёт зарплаты");
  i18n::set_current_language(0);
  // Guards the checks below: with no translation the title would be equal in both languages and
  // they would prove little.
  EXPECT_NE(title, "Расчёт зарплаты");
  EXPECT_EQ(english.rfind("<!doctype html><html lang='en'>", 0), 0u);
  EXPECT_NE(english.find("<h1>" + qtui::html_escape(title) + "</h1>"), std::string::npos);
  EXPECT_EQ(english.find("Начислено"), std::string::npos);
}

// The room on screen between the end of a label and the start of its amount,
// in pixels, per row of the document's table, by the label's text.
std::vector<std::pair<QString, double>> shown_gaps(QTextDocument& document) {
  // The position of a cursor within a line is relative to its block, so the block's left edge in
  // the document is added to make label and amount comparable. The last character of a block is
  // its separator, hence length() - 1 for the end of the label.
  QAbstractTextDocumentLayout* layout = document.documentLayout();
  std::vector<std::pair<QString, double>> gaps;
  for (QTextFrame* frame : document.rootFrame()->childFrames()) {
    auto* table = qobject_cast<QTextTable*>(frame);
    // Frames that are no table, or tables without an amount column, have no gap to measure.
    if (table == nullptr || table->columns() < 2) continue;
    for (int r = 0; r < table->rows(); ++r) {
      const QTextBlock label = table->cellAt(r, 0).firstCursorPosition().block();
      const QTextBlock amount = table->cellAt(r, 1).firstCursorPosition().block();
      const QTextLine label_line = label.layout()->lineAt(0);
      const QTextLine amount_line = amount.layout()->lineAt(0);
      const double label_end = layout->blockBoundingRect(label).left() + label_line.cursorToX(label.length() - 1);
      const double amount_start = layout->blockBoundingRect(amount).left() + amount_line.cursorToX(0);
      gaps.emplace_back(label.text(), amount_start - label_end);
    }
  }
  return gaps;
}

// The room on a printed page between the end of the label and the start of
// the amount on the label's line of print, in points; -1 without that line.
double printed_gap(const testing::PrintedPage& page, const QString& label) {
  // Print is read back word by word, so the label is matched as n words at the start of a line.
  // For "К выдаче" n is 2: words 0 and 1 must match, and the gap runs from the right edge of word
  // 1 to the left edge of word 2.
  const QStringList words = label.split(QLatin1Char(' '));
  const auto n = static_cast<std::size_t>(words.size());
  for (const auto& line : testing::printed_lines(page)) {
    // The amount needs a word of its own after the label, so a line of n words or fewer cannot
    // match.
    if (line.size() <= n) continue;
    bool match = true;
    for (std::size_t i = 0; i < n && match; ++i) match = line[i].text == words[static_cast<qsizetype>(i)];
    if (match) return line[n].box.left() - line[n - 1].box.right();
  }
  return -1;
}

// One employee with an accrual of March 2026, shown in the ledger.
void accrue_march(PayrollWindow& page, const char* name, const char* gross) {
  const std::int64_t id = page.add_employee({{"name", name}, {"salary", gross}});
  page.accrue(id, "2026-03", gross);
  page.reload();
}

// In each of the four languages one payslip is opened, measured on screen, saved and printed. The
// gap is compared through its narrowest row, because labels differ in length from language to
// language.
TEST(Payslip, LabelsStandApartFromTheirAmountsInPrintAsOnScreenAndTheSavedPageIsAsBuilt) {
  PayrollWindow page;
  accrue_march(page, "Асель", "277500");
  QTemporaryDir folder;
  for (int language = 0; language < 4; ++language) {
    SCOPED_TRACE(language);
    i18n::set_current_language(language);
    // Texts are set when the page is built, so a change of language shows after a rebuild.
    page.window().rebuild_page();
    settle();
    const QString saved = folder.filePath(QStringLiteral("payslip-%1.html").arg(language));
    const QString pdf = folder.filePath(QStringLiteral("payslip-%1.pdf").arg(language));
    std::vector<std::pair<QString, double>> shown;
    double screen_dpi = 0;
    when_modal("Асель · 2026-03", [&](QWidget* preview) {
      auto* browser = preview->findChild<QTextBrowser*>();
      ASSERT_NE(browser, nullptr);
      // Measured while the preview is open, because its document goes away with it; the gaps and
      // label texts are copied out for the checks after the press.
      shown = shown_gaps(*browser->document());
      screen_dpi = browser->logicalDpiX();
      // The answers for the file and print dialogs are set before their buttons are pressed, so
      // that no system dialog waits for a user.
      qtui::set_next_file_dialog_answer(saved);
      press_button(preview, "Сохранить HTML…");
      qtui::set_next_print_dialog_answer([&](QPrinter& printer) {
        // Printing goes to a PDF file, from which the words and their positions can be read back.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
      });
      press_button(preview, "Печать…");
      press_button(preview, "Закрыть");
    });
    page.press_page("Расчётный листок");
    // Also makes sure that the loop over the rows below is not empty.
    ASSERT_EQ(shown.size(), 10u);
    // The room is the view's own: the saved page is the payslip as built.
    EXPECT_EQ(testing::read_file(saved.toStdString()), qtui::payslip_html(page.snapshot()["payroll"][0]));

    const std::vector<testing::PrintedPage> printed = testing::printed_pages(pdf);
    ASSERT_EQ(printed.size(), 1u);
    testing::expect_page_number_at_foot(printed.front(), 1);
    // Both start at the largest value, so the first row measured replaces them.
    double narrowest_shown = std::numeric_limits<double>::max();
    double narrowest_printed = std::numeric_limits<double>::max();
    for (const auto& [label, gap] : shown) {
      SCOPED_TRACE(label.toStdString());
      // In pixels of the screen, from points of the page.
      const double printed_pixels = printed_gap(printed.front(), label) * screen_dpi / 72;
      // A point is 1/72 inch: at 96 dots per inch a gap of 9 points is 12 pixels. A label not
      // found in print gives -1, which stays negative after scaling and stops the test here.
      ASSERT_GT(printed_pixels, 0);
      narrowest_shown = std::min(narrowest_shown, gap);
      narrowest_printed = std::min(narrowest_printed, printed_pixels);
    }
    // Clear room in every row, the longest label's included, on screen and
    // on paper alike.
    EXPECT_GE(narrowest_shown, 12.0);
    EXPECT_NEAR(narrowest_printed, narrowest_shown, 2.0);
  }
  // The language and the prepared answers are shared state and would reach the tests that follow.
  i18n::set_current_language(0);
  qtui::clear_dialog_answers();
}

// The name holds angle brackets, so it passes through the escaping and must come out readable in
// the window title, the preview and the print.
TEST(Payslip, OpenedFromTheLedgerPrintedAndAFailedRowShowsItsError) {
  PayrollWindow page;
  accrue_march(page, "Асель <Ко>", "150000");

  QTemporaryDir folder;
  const QString pdf = folder.filePath("payslip.pdf");
  qtui::set_next_print_dialog_answer([&](QPrinter& printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    return true;
  });
  QString shown;
  when_modal("Асель <Ко> · 2026-03", [&](QWidget* preview) {
    auto* browser = preview->findChild<QTextBrowser*>();
    ASSERT_NE(browser, nullptr);
    shown = browser->toPlainText();
    press_button(preview, "Печать…");
    press_button(preview, "Закрыть");
  });
  page.press_page("Расчётный листок");
  qtui::clear_dialog_answers();
  EXPECT_TRUE(shown.startsWith(q("Расчёт зарплаты\nАсель <Ко> · 2026-03"))) << shown.toStdString();
  // The printed page shows the name as written, not as markup.
  const std::vector<testing::PrintedPage> printed = testing::printed_pages(pdf);
  ASSERT_EQ(printed.size(), 1u);
  const auto lines = testing::printed_lines(printed.front());
  // Stops before the two lines are indexed if the page came out shorter.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(testing::line_text(lines[0]), q("Расчёт зарплаты"));
  EXPECT_EQ(testing::line_text(lines[1]), q("Асель <Ко> · 2026-03"));

  // A row whose calculation failed has no payslip: its error is shown instead.
  page.window().snapshot["payroll"][0]["payroll_error"] = "Нет проверенных правил на 2026 год.";
  // The error is written into the snapshot by hand, so the page is rebuilt from it; a reload would
  // replace the snapshot and the error with it.
  page.window().rebuild_page();
  settle();
  auto box = expect_box("Тамерикс");
  page.press_page("Расчётный листок");
  ASSERT_TRUE(box->shown);
  EXPECT_EQ(box->text, q("Нет проверенных правил на 2026 год."));
}

}  // namespace
}  // namespace soleprop::testing::payroll
