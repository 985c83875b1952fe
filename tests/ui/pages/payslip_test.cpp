// The payslip: its rows, the escaping of every user text, the language of the
// page, a failed row, and the page opened, printed and saved from the ledger.
#include "ui/pages/payslip.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPrinter>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFontMetricsF>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextTable>
#include <algorithm>
#include <limits>
#include <memory>

#include "ui/pages/payroll_fixture.h"
#include "test_support.h"
#include "translation/translation.h"
#include "ui/files.h"

namespace soleprop::testing::payroll {
namespace {

// The labels of the page's rows, in order.
std::vector<std::string> row_labels(const std::string& html) {
  std::vector<std::string> labels;
  for (std::size_t at = html.find("<tr><td>"); at != std::string::npos; at = html.find("<tr><td>", at + 1)) {
    const std::size_t start = at + 8;
    labels.push_back(html.substr(start, html.find("</td>", start) - start));
  }
  return labels;
}

const json regular = {{"name", "Асель"}, {"month", "2026-03"}, {"gross", 15000000}, {"opv", 1500000},
                      {"vosms", 300000}, {"iit", 1100000},     {"net", 12100000},   {"so", 500000},
                      {"opvr", 525000},  {"oosms", 450000},    {"oppv", 0},         {"total_cost", 16475000},
                      {"deduction", 2162500}};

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
  const Case cases[] = {
      {{{"unified", true}, {"ep", 100}}, {"Единый платёж"}},
      {{{"pension_category", true}}, {"Категория работника", "Базовый вычет"}},
      {{{"disability_group", 2}, {"extra_deduction", 5000}}, {"Инвалидность", "Базовый вычет", "Дополнительный вычет, ₸"}},
      {{{"disability_group", 2}, {"deduction", 0}}, {"Инвалидность"}},
      {{{"social_remaining", 0}, {"social_deduction", 0}},
       {"Социальный вычет по ИПН", "Остаток социального вычета за год"}},
  };
  for (const Case& c : cases) {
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
  disabled["disability_group"] = 2;
  EXPECT_NE(qtui::payslip_html(disabled).find("<tr><td>Инвалидность</td><td>II группа</td></tr>"), std::string::npos);
  // A missing amount shows the dash.
  EXPECT_NE(qtui::payslip_html(json{{"name", "Асель"}}).find("<td>ОПВ</td><td>—</td>"), std::string::npos);
}

TEST(Payslip, EveryUserTextIsEscaped) {
  EXPECT_EQ(qtui::html_escape("<b>Tom & \"Jerry\"</b> O'Neil"), "&lt;b&gt;Tom &amp; &quot;Jerry&quot;&lt;/b&gt; O'Neil");
  json row = regular;
  row["name"] = "<script>alert(1)</script> & Сын";
  row["month"] = "2026-03<br>";
  const std::string html = qtui::payslip_html(row);
  EXPECT_NE(html.find("<p>&lt;script&gt;alert(1)&lt;/script&gt; &amp; Сын · 2026-03&lt;br&gt;</p>"), std::string::npos);
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  EXPECT_EQ(html.find("<br>"), std::string::npos);
}

TEST(Payslip, PageFollowsTheInterfaceLanguage) {
  EXPECT_EQ(qtui::payslip_html(regular).rfind("<!doctype html><html lang='ru'><head><meta charset='utf-8'></head>"
                                              "<body><h1>Расчёт зарплаты</h1><p>Асель · 2026-03</p><table>",
                                              0),
            0u);
  i18n::set_current_language(2);
  const std::string english = qtui::payslip_html(regular);
  const std::string title = translate("Расчёт зарплаты");
  i18n::set_current_language(0);
  EXPECT_NE(title, "Расчёт зарплаты");
  EXPECT_EQ(english.rfind("<!doctype html><html lang='en'>", 0), 0u);
  EXPECT_NE(english.find("<h1>" + qtui::html_escape(title) + "</h1>"), std::string::npos);
  EXPECT_EQ(english.find("Начислено"), std::string::npos);
}

// The narrowest room on screen between the end of a label and the start of its
// amount, over the rows of the document's table; -1 without a table.
double narrowest_gap(QTextDocument& document) {
  QAbstractTextDocumentLayout* layout = document.documentLayout();
  double gap = -1;
  for (QTextFrame* frame : document.rootFrame()->childFrames()) {
    auto* table = qobject_cast<QTextTable*>(frame);
    if (table == nullptr || table->columns() < 2) continue;
    gap = std::numeric_limits<double>::max();
    for (int r = 0; r < table->rows(); ++r) {
      const QTextBlock label = table->cellAt(r, 0).firstCursorPosition().block();
      const QTextBlock amount = table->cellAt(r, 1).firstCursorPosition().block();
      const QTextLine label_line = label.layout()->lineAt(0);
      const QTextLine amount_line = amount.layout()->lineAt(0);
      const double label_end = layout->blockBoundingRect(label).left() + label_line.cursorToX(label.length() - 1);
      const double amount_start = layout->blockBoundingRect(amount).left() + amount_line.cursorToX(0);
      gap = std::min(gap, amount_start - label_end);
    }
  }
  return gap;
}

// One employee with an accrual of March 2026, shown in the ledger.
void accrue_march(PayrollWindow& page, const char* name, const char* gross) {
  const std::int64_t id = page.add_employee({{"name", name}, {"salary", gross}});
  page.accrue(id, "2026-03", gross);
  page.reload();
}

TEST(Payslip, LabelsStandApartFromTheirAmountsAndTheSavedPageIsAsBuilt) {
  PayrollWindow page;
  accrue_march(page, "Асель", "277500");
  QTemporaryDir folder;
  for (int language = 0; language < 4; ++language) {
    SCOPED_TRACE(language);
    i18n::set_current_language(language);
    page.window().rebuild_page();
    settle();
    const QString saved = folder.filePath(QStringLiteral("payslip-%1.html").arg(language));
    double gap = -1;
    when_modal("Асель · 2026-03", [&](QWidget* preview) {
      auto* browser = preview->findChild<QTextBrowser*>();
      ASSERT_NE(browser, nullptr);
      gap = narrowest_gap(*browser->document());
      qtui::set_next_file_dialog_answer(saved);
      press_button(preview, "Сохранить HTML…");
      press_button(preview, "Закрыть");
    });
    page.press_page("Расчётный листок");
    // Clear room in every row, the longest label's included.
    EXPECT_GE(gap, 12.0);
    // The room is the view's own: the saved page is the payslip as built.
    EXPECT_EQ(testing::read_file(saved.toStdString()), qtui::payslip_html(page.snapshot()["payroll"][0]));
  }
  i18n::set_current_language(0);
  qtui::clear_dialog_answers();
}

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
  // The narrowest room between a label and its amount in the document as it
  // was printed, laid out on the printer's pages, in widths of a digit there.
  double printed_gap = -1;
  QString shown;
  when_modal("Асель <Ко> · 2026-03", [&](QWidget* preview) {
    auto* browser = preview->findChild<QTextBrowser*>();
    ASSERT_NE(browser, nullptr);
    shown = browser->toPlainText();
    press_button(preview, "Печать…");
    auto* printed = preview->findChild<QTextDocument*>("printedReport");
    ASSERT_NE(printed, nullptr);
    QPaintDevice* device = printed->documentLayout()->paintDevice();
    ASSERT_NE(device, nullptr);
    // Laid out for the printer, not the screen.
    EXPECT_GT(device->logicalDpiX(), 2 * browser->logicalDpiX());
    EXPECT_EQ(printed->pageCount(), 1);
    printed_gap = narrowest_gap(*printed) / QFontMetricsF(printed->defaultFont(), device).horizontalAdvance(QLatin1Char('0'));
    press_button(preview, "Закрыть");
  });
  page.press_page("Расчётный листок");
  qtui::clear_dialog_answers();
  EXPECT_TRUE(shown.startsWith(q("Расчёт зарплаты\nАсель <Ко> · 2026-03"))) << shown.toStdString();
  QFile printed(pdf);
  ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
  EXPECT_TRUE(printed.read(5) == "%PDF-");
  // Printed, "Полная стоимость" stands apart from its amount as on screen.
  EXPECT_GE(printed_gap, 2.0);

  // A row whose calculation failed has no payslip: its error is shown instead.
  page.window().snapshot["payroll"][0]["payroll_error"] = "Нет проверенных правил на 2026 год.";
  page.window().rebuild_page();
  settle();
  auto box = expect_box("Тамерикс");
  page.press_page("Расчётный листок");
  ASSERT_TRUE(box->shown);
  EXPECT_EQ(box->text, q("Нет проверенных правил на 2026 год."));
}

}  // namespace
}  // namespace soleprop::testing::payroll
