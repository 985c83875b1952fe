/*
 * Tests the report preview from HTML strings up to the modal window that shows them. The first
 * tests feed hand-made tables and forms to the HTML builders and compare exact widths, colours and
 * markup. The later ones open the modal through Window::preview_report, inspect its laid-out
 * document, and print or save from it. A modal, print dialog, file dialog or message box gets its
 * answer registered before the call that opens it. The current language is shared state, so tests
 * that change it also set it back.
 */
#include "ui/report_preview.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QPushButton>
#include <QPrinter>
#include <QTextBlock>
#include <QScreen>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextLayout>
#include <filesystem>
#include <numeric>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/text_functions.h"
#include "test_support.h"
#include "translation/translation.h"
#include "ui/files.h"
#include "ui/main_window.h"
#include "ui/printed_pages.h"
#include "ui/widget_kit.h"
#include "ui/window_fixture.h"

namespace soleprop {
namespace {

namespace fs = std::filesystem;

// Leaves the title, highlighted row and left column count at the defaults of PreviewTable, so a
// test sets just the one it is about, as kind5.left_columns = 1 does below.
PreviewTable table(int kind, std::vector<std::string> header, std::vector<std::vector<std::string>> rows = {}) {
  PreviewTable t;
  t.kind = kind;
  t.header = std::move(header);
  t.rows = std::move(rows);
  return t;
}

// A form 910 preview (with a payment deadline) or a form 200 one (without).
FormPreview form(bool with_payment) {
  FormPreview p;
  // The angle brackets here, and the ampersand in the name below, are there to be escaped. The
  // word in brackets occurs in the preview alone, which lets the printing test tell the form on
  // screen from the caller's document.
  p.title = with_payment ? "910.00 <черновик>" : "200.00";
  p.period = "2026, 1-е полугодие";
  p.filing_due = "2026-08-15";
  p.payment_due = with_payment ? "2026-08-25" : "";
  p.total_label = "Налог к уплате";
  p.total_value = "12 345";
  p.requisites = table(0, {"Реквизит", "Значение"}, {{"ИИН", "880412400155"}, {"Наименование", "ИП <Сапарова> & Ко"}});
  p.main_table = table(1, {"Код", "Показатель", "Сумма"}, {{"910.00.001", "Доход", "185000"}, {"910.00.002", "Вычет", "0"}});
  // The text before the middle dot is rendered as a section code and the rest as the heading;
  // CellsAreMutedHighlightedAndEscaped checks that split.
  p.main_table.title = "910.00 · Расчёт налога";
  p.links = "<a href='https://cabinet.example/'>Кабинет</a>";
  if (with_payment) {
    // The three rates cover the number forms a cell may get: zeros alone after the point, zeros
    // after a significant digit, and a whole number whose last zero must stay.
    p.sheets.push_back(table(4, {"Точка", "Город", "Ставка", "Доход", "Налог", "Итого"},
                             {{"Магазин", "Алматы", "3.000000", "1", "2", "3"},
                              {"Киоск", "Астана", "12.500000", "1", "2", "3"},
                              {"Склад", "Шымкент", "10", "1", "2", "3"}}));
  } else {
    p.extra_table = table(1, {"Код", "Показатель", "Сумма"});
    // An empty title makes the renderer supply its own heading, which HeroAndColumnsOfBothForms
    // looks for. The requisites and the sheets get no title either.
    p.extra_table->title = "";
    p.sheets.push_back(table(3, {"Месяц", "Январь", "Февраль", "Март"}, {{"Работники", "2", "2", "3"}}));
  }
  return p;
}

TEST(ReportPreview, LayoutsOfEveryTableKind) {
  // Builds a table with the given number of dummy headers and no rows, so the widths can depend on
  // nothing but the kind, the column count and the left columns.
  const auto widths = [](int kind, int columns, int left = 2) {
    PreviewTable t = table(kind, std::vector<std::string>(static_cast<std::size_t>(columns), "h"));
    t.left_columns = left;
    return qtui::form_table_layout(t).widths;
  };
  // Widths are percentages and each list adds up to 100. For kind 3 with four columns that is 61 +
  // 13 + 13 + 13, and for kind 1 with three it is 19 + 59 + 22.
  EXPECT_EQ(widths(0, 2), QList<int>({37, 63}));
  EXPECT_EQ(widths(1, 3), QList<int>({19, 59, 22}));
  EXPECT_EQ(widths(2, 9), QList<int>({12, 25, 8, 8, 9, 8, 8, 8, 14}));
  EXPECT_EQ(widths(2, 6), QList<int>({15, 36, 12, 12, 12, 13}));
  EXPECT_EQ(widths(3, 4), QList<int>({61, 13, 13, 13}));
  EXPECT_EQ(widths(4, 6), QList<int>({29, 15, 11, 16, 15, 14}));
  EXPECT_EQ(widths(5, 7, 3), QList<int>({22, 17, 15, 11, 12, 11, 12}));
  EXPECT_EQ(widths(5, 9, 2), QList<int>({28, 18, 7, 8, 8, 7, 8, 8, 8}));
  // Kind 5 takes a varying number of columns, so shares rounded to whole percents could drift from
  // 100. The loop checks the sum for 4 to 19 columns with two and with three left columns, 32
  // layouts in total.
  for (int columns = 4; columns < 20; ++columns) {
    for (const int left : {2, 3}) {
      const QList<int> w = widths(5, columns, left);
      EXPECT_EQ(std::accumulate(w.begin(), w.end(), 0), 100) << columns << " " << left;
    }
  }
  // A left column count given by the caller must come through the layout unchanged, even one
  // outside the 2 and 3 tried above.
  PreviewTable kind5 = table(5, {"a", "b", "c", "d"});
  kind5.left_columns = 1;
  EXPECT_EQ(qtui::form_table_layout(kind5).left_columns, 1);
  EXPECT_TRUE(qtui::form_table_layout(table(1, {"a", "b", "c"})).code_column);
  EXPECT_FALSE(qtui::form_table_layout(table(4, {"a"})).code_column);
  // Kinds 0 to 5 have a layout. The first number past them must throw rather than fall back to
  // some default widths.
  EXPECT_THROW(qtui::form_table_layout(table(6, {"a"})), std::logic_error);
}

TEST(ReportPreview, HeroAndColumnsOfBothForms) {
  // With a payment deadline the hero shows two dates and its first cell takes 42%. The two page
  // columns take 37% and 61%, which leaves 2% between them.
  const QString form910 = qtui::form_preview_html(form(true));
  EXPECT_TRUE(form910.startsWith(QStringLiteral("<html><body><table class='hero' width='100%'")));
  EXPECT_TRUE(form910.contains(QStringLiteral("<td width='42%' valign='middle' bgcolor='#193e32'>")));
  EXPECT_EQ(form910.count(QStringLiteral("<p class='hero-date'>")), 2);
  EXPECT_TRUE(form910.contains(qtui::tr("Срок уплаты ИПН").toHtmlEscaped()));
  EXPECT_TRUE(form910.contains(QStringLiteral("<td class='column' width='37%' valign='top'>")));
  EXPECT_TRUE(form910.contains(QStringLiteral("<td class='column' width='61%' valign='top'>")));
  EXPECT_TRUE(form910.contains(QStringLiteral("<h1>910.00 &lt;черновик&gt;</h1>")));
  EXPECT_TRUE(form910.contains(QStringLiteral("<p class='hero-value'>12 345&nbsp;₸</p>")));
  EXPECT_TRUE(form910.endsWith(
      QStringLiteral("<p class='report-links'><a href='https://cabinet.example/'>Кабинет</a></p></body></html>")));
  // This form has no notes, so this colour must not appear anywhere in its page.
  EXPECT_FALSE(form910.contains(QStringLiteral("#fbf2de")));

  FormPreview with_notes = form(false);
  with_notes.notes = {"Ставка не подтверждена <проверьте>", "Вторая"};
  const QString form200 = qtui::form_preview_html(with_notes);
  // Without a payment deadline one date cell is gone and the hero is shared out again as 51 + 21 +
  // 28 = 100. The columns below change to 46% and 52%, again with 2% left over.
  EXPECT_TRUE(form200.contains(QStringLiteral("<td width='51%' valign='middle' bgcolor='#193e32'>")));
  EXPECT_TRUE(form200.contains(QStringLiteral("<td width='21%' valign='middle' bgcolor='#193e32'>")));
  EXPECT_TRUE(form200.contains(QStringLiteral("<td width='28%' valign='middle' bgcolor='#255846'>")));
  EXPECT_EQ(form200.count(QStringLiteral("<p class='hero-date'>")), 1);
  EXPECT_TRUE(form200.contains(QStringLiteral("<td class='column' width='46%' valign='top'>")));
  EXPECT_TRUE(form200.contains(QStringLiteral("<td class='column' width='52%' valign='top'>")));
  // Each note becomes a paragraph of its own, in the order given, and its text is escaped: the
  // brackets in the first one must not turn into a tag.
  EXPECT_TRUE(form200.contains(QStringLiteral("<p class='alert'>Ставка не подтверждена &lt;проверьте&gt;</p><p class='alert'>Вторая</p>")));
  // The untitled table of the second form and the head count table.
  EXPECT_TRUE(form200.contains(QStringLiteral("<h2>") + qtui::tr("Переходящая задолженность") + QStringLiteral("</h2>")));
  EXPECT_TRUE(form200.contains(QStringLiteral("<h2>") + qtui::tr("Численность работников") + QStringLiteral("</h2>")));
  EXPECT_TRUE(form200.contains(QStringLiteral(">") + qtui::tr("Показатель") + QStringLiteral("</th>")));
}

TEST(ReportPreview, CellsAreMutedHighlightedAndEscaped) {
  const FormPreview p = form(true);
  const QString main = qtui::form_table_html(p.main_table);
  EXPECT_TRUE(main.startsWith(QStringLiteral(
      "<h2><span class='section-code'>910.00</span>&nbsp;&nbsp;Расчёт налога</h2>"
      "<table class='data-table' width='100%' cellspacing='0'><tr>"
      "<th class='header' width='19%' align='left' valign='middle'>Код</th>")));
  EXPECT_TRUE(main.contains(QStringLiteral("<th class='header-total' width='22%' align='right' valign='middle'>Сумма</th>")));
  // The line code is always muted; an amount "0" is muted; the total column is emphasised;
  // amounts keep their spaces as written.
  EXPECT_TRUE(main.contains(QStringLiteral(
      "<td class='cell' align='left' valign='middle' bgcolor='#ffffff'><span style='color:#536b60; font-weight:400'>910.00.001</span></td>")));
  EXPECT_TRUE(main.contains(QStringLiteral(
      "<td class='cell' align='right' valign='middle' bgcolor='#edf5ef'><span style='color:#224e3e; font-weight:600; white-space:pre'>185000</span></td>")));
  EXPECT_TRUE(main.contains(QStringLiteral(
      "<td class='cell' align='right' valign='middle' bgcolor='#edf5ef'><span style='color:#536b60; font-weight:600; white-space:pre'>0</span></td>")));
  // The second row has a tinted background where the first has white. The total column keeps its
  // own colour in both rows.
  EXPECT_TRUE(main.contains(QStringLiteral("bgcolor='#f7faf8'><span style='color:#21362d; font-weight:400'>Вычет</span>")));

  PreviewTable highlighted = p.main_table;
  // The row index counts from zero without the header, so 1 marks the row of 910.00.002. Its
  // background and weight change, but the code keeps its muted colour while the text beside it
  // takes the emphasised one.
  highlighted.highlighted_row = 1;
  const QString marked = qtui::form_table_html(highlighted);
  EXPECT_TRUE(marked.contains(QStringLiteral(
      "bgcolor='#dceee3'><span style='color:#536b60; font-weight:600'>910.00.002</span>")));
  EXPECT_TRUE(marked.contains(QStringLiteral("bgcolor='#dceee3'><span style='color:#224e3e; font-weight:600'>Вычет</span>")));

  const QString places = qtui::form_table_html(p.sheets.front());
  // Rates lose the zeros after the decimal point and get a decimal comma: 3.000000 becomes 3 and
  // 12.500000 becomes 12,5. The zero of 10 is part of the whole number, so trimming must not turn
  // it into 1.
  EXPECT_TRUE(places.contains(QStringLiteral("font-weight:400; white-space:pre'>3</span>")));
  EXPECT_TRUE(places.contains(QStringLiteral("font-weight:400; white-space:pre'>12,5</span>")));
  EXPECT_TRUE(places.contains(QStringLiteral("font-weight:400; white-space:pre'>10</span>")));

  const QString requisites = qtui::form_table_html(p.requisites);
  EXPECT_TRUE(requisites.startsWith(QStringLiteral("<h2>") + qtui::tr("Реквизиты ИП") + QStringLiteral("</h2>")));
  EXPECT_TRUE(requisites.contains(QStringLiteral("ИП &lt;Сапарова&gt; &amp; Ко")));

  // A table without rows still gets its header, then a single cell across the six columns with the
  // text for no data. Its title has no middle dot, so the heading carries no section code.
  PreviewTable empty = table(2, {"Код", "Показатель", "Январь", "Февраль", "Март", "Итого"});
  empty.title = "Без кода";
  EXPECT_TRUE(qtui::form_table_html(empty).endsWith(
      QStringLiteral("<tr><td class='cell' colspan='6' style='color:#536b60'>") +
      qtui::tr("Нет данных за период").toHtmlEscaped() + QStringLiteral("</td></tr></table>")));
  EXPECT_TRUE(qtui::form_table_html(empty).startsWith(QStringLiteral("<h2>Без кода</h2>")));
  // Empty cells are shown as dashes, one for each of the three columns, whether the column holds a
  // code, a text or an amount.
  PreviewTable blank = table(1, {"Код", "Показатель", "Сумма"}, {{"", "", ""}});
  blank.title = "t";
  EXPECT_EQ(qtui::form_table_html(blank).count(QStringLiteral(">—</span>")), 3);
}

TEST(ReportPreview, DeclarationsOfTheBookRender) {
  testing::WindowFixture fixture;
  testing::write_small_book(fixture.app());
  // The periods follow today's date, so the test holds in any month. For July the half-year is 2
  // and the quarter is (7 - 1) / 3 + 1 = 3, by integer division.
  const std::string now = today();
  const int year = std::stoi(now.substr(0, 4));
  const int month = std::stoi(now.substr(5, 2));
  const auto confirm = [](const std::string&) { return true; };
  FormPreview form910;
  fixture.app().declaration("910", year, month <= 6 ? 1 : 2, false, true, &form910, confirm);
  const QString html910 = qtui::form_preview_html(form910);
  EXPECT_TRUE(html910.contains(QStringLiteral("<td class='column' width='37%' valign='top'>")));
  EXPECT_TRUE(html910.contains(QString::fromStdString(form910.title).toHtmlEscaped()));
  FormPreview form200;
  fixture.app().declaration("200", year, (month - 1) / 3 + 1, false, true, &form200, confirm);
  const QString html200 = qtui::form_preview_html(form200);
  EXPECT_TRUE(html200.contains(QStringLiteral("<td class='column' width='46%' valign='top'>")));
  // Two headings are fixed, those of the requisites and the main table. The optional table and
  // each sheet add one more, so the expected number is taken from the preview that declaration()
  // filled in.
  EXPECT_EQ(html200.count(QStringLiteral("<h2>")), 2 + (form200.extra_table ? 1 : 0) + static_cast<int>(form200.sheets.size()));
  // The view lays out the whole form once on its scene.
  qtui::FormPreviewView view(form200, nullptr);
  // The document is laid out 1460 wide, as the tests below check, and the scene has to be wider
  // than that to leave room around it.
  EXPECT_GT(view.sceneRect().width(), 1460);
}

// The second half-year of 2026 with the amounts of a busy shop: incomes in every
// month, two employees with accruals in the fourth quarter.
void write_busy_half_year(Application& app) {
  app.write("profile", {{"name", "ИП Сапарова А. К."},
                        {"iin", "880412400155"},
                        {"city", "Алматы"},
                        {"address", "ул. Толе би, 59"},
                        {"point", "Магазин на Толе би"},
                        {"rules_url", testing::closed_rules_url}});
  // Covers July to December, the whole of period 2 of form 910, whose last three months are period
  // 4 of form 200. One set of data therefore serves both declarations. The month is padded to two
  // digits, giving 2026-07-10 for the first date.
  for (int month = 7; month <= 12; ++month) {
    app.write("operation", {{"kind", "income"},
                            {"amount", "48750000"},
                            {"date", "2026-" + zero_padded(month, 2) + "-10"},
                            {"account", "bank"},
                            {"channel", "bank"},
                            {"point", "Магазин на Толе би"},
                            {"description", "Оплата от покупателя"}});
  }
  for (const char* name : {"Нурланова Асель Кайратовна", "Жұмабеков Ғалым"}) {
    // The id that write() returns for the employee links the payroll entries below to that person,
    // so the employee has to be written first.
    const std::int64_t id =
        app.write("employee", {{"name", name}, {"point", "Магазин на Толе би"}, {"salary", "4125000"}}).at("id");
    for (const char* month : {"2026-10", "2026-11", "2026-12"})
      app.write("payroll", {{"month", month}, {"employee", id}, {"gross", "4125000"}});
  }
}

// Whether a line may break at text[i]: at a space that is neither a no-break
// one nor one between the digit groups of an amount.
bool breaks_between_words(const QString& text, int i) {
  // In "12 345" the space stands between two digits, so it belongs to the amount and the function
  // returns false. In "2026 год" a letter follows the space, so a break is allowed there. A space
  // at either end of the text counts as a break too, and testing the ends first keeps the
  // neighbour lookups inside the string.
  const QChar c = text[i];
  if (!c.isSpace() || c == QChar(0x00A0) || c == QChar(0x202F)) return false;
  return i == 0 || i + 1 == text.size() || !text[i - 1].isDigit() || !text[i + 1].isDigit();
}

// What the document lays out wrongly: a word (a month, a line code, an amount
// with its narrow spaces) broken over two lines, or a line wider than its room.
std::vector<std::string> layout_faults(const QTextDocument& document) {
  // The document must already be laid out. With no lines to look at, neither check below could
  // report anything.
  std::vector<std::string> faults;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    const QTextLayout* layout = block.layout();
    const QString text = block.text();
    for (int start = 0; start < text.size();) {
      if (breaks_between_words(text, start)) {
        ++start;
        continue;
      }
      // The word is the half-open range from start to end. It is whole when its first character
      // and its last, at end - 1, lie on the same line. The character at start is no break, so end
      // moves on by at least one and the loop finishes.
      int end = start;
      while (end < text.size() && !breaks_between_words(text, end)) ++end;
      if (layout->lineForTextPosition(start).lineNumber() != layout->lineForTextPosition(end - 1).lineNumber())
        faults.push_back("broken: " + text.mid(start, end - start).toStdString());
      start = end;
    }
    for (int i = 0; i < layout->lineCount(); ++i) {
      // The half unit of slack absorbs fractions in the text measurement, so only a real overflow
      // is reported.
      if (layout->lineAt(i).naturalTextWidth() > layout->lineAt(i).width() + 0.5)
        faults.push_back("too wide: " + text.toStdString());
    }
  }
  return faults;
}

// The preview's document as the window shows it: its layout faults, the texts
// of its blocks and its width.
struct ShownDocument {
  std::vector<std::string> faults;
  std::set<QString> blocks;
  // Stays 0 when the modal held no form view. The callers' check for 1460 then fails, although an
  // empty fault list alone would look like success.
  double width = 0;
};

ShownDocument show_preview(qtui::Window& window, const std::string& title, const std::string& html,
                           const FormPreview& preview) {
  ShownDocument shown;
  // Registered before preview_report opens the modal. The handler writes into the local variable
  // by reference, and that variable is returned after preview_report has come back.
  testing::answer_next_modal([&](QWidget* modal) {
    if (auto* view = modal->findChild<qtui::FormPreviewView*>()) {
      for (QGraphicsItem* item : view->scene()->items()) {
        if (auto* text = dynamic_cast<QGraphicsTextItem*>(item)) {
          const QTextDocument& document = *text->document();
          shown.faults = layout_faults(document);
          shown.width = document.size().width();
          for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            shown.blocks.insert(block.text());
        }
      }
    }
    // The button is looked up by its translated text, since callers run this in several languages.
    // A failed assertion here leaves the handler alone, not the calling test.
    auto* close = testing::find<QPushButton>(*modal, QString(), qtui::tr("Закрыть"));
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
  });
  window.preview_report(title, html, &preview);
  return shown;
}

TEST(ReportPreview, NoWordCodeOrAmountBreaksInEitherFormOrLanguage) {
  testing::WindowFixture fixture;
  write_busy_half_year(fixture.app());
  qtui::Window& window = fixture.window();
  // Puts language 0 back from a destructor, so the tests that follow start from it however this
  // one ends.
  struct Restore {
    ~Restore() { i18n::set_current_language(0); }
  } restore;
  const auto confirm = [](const std::string&) { return true; };
  for (int language = 0; language < 4; ++language) {
    i18n::set_current_language(language);
    // Each case names a form, its period, a month heading and a line code that must be found in
    // the document. Both declarations are made in each of the four languages, because translated
    // headings differ in length.
    for (const auto& [form, period, month, code] :
         {std::tuple{"910", 2, "Сентябрь", "910.00.004"}, {"200", 4, "Декабрь", "200.00.001"}}) {
      SCOPED_TRACE(std::string(form) + " in language " + std::to_string(language));
      FormPreview preview;
      const std::string html = fixture.app().declaration(form, 2026, period, false, true, &preview, confirm);
      const ShownDocument shown = show_preview(window, std::string("Форма ") + form + ".00", html, preview);
      // Comparing with an empty list, rather than testing for emptiness, prints the broken words
      // themselves when the check fails.
      EXPECT_EQ(shown.faults, std::vector<std::string>());
      // The tables stay within the page's fixed width.
      EXPECT_EQ(shown.width, 1460);
      // The longest month heading and a line code were among the words checked.
      EXPECT_TRUE(shown.blocks.count(qtui::tr(month)) == 1 && shown.blocks.count(QString::fromLatin1(code)) == 1);
    }
  }
  // Nine-digit amounts in the six narrow month columns stay whole too.
  FormPreview wide = form(true);
  // The groups are joined by narrow no-break spaces, so breaks_between_words treats the amount as
  // one word of eleven characters. The total in the last column is six times it: 6 x 123456789 =
  // 740740734.
  const std::string amount = "123\u202F456\u202F789";
  wide.sheets.push_back(table(2, {"Строка", "Показатель", "Июль", "Август", "Сентябрь", "Октябрь", "Ноябрь", "Декабрь", "Итого"},
                              {{"910.00.005", "Доход для исчисления СО", amount, amount, amount, amount, amount, amount,
                                "740\u202F740\u202F734"}}));
  wide.sheets.back().title = "910.00 · Социальные платежи ИП";
  const ShownDocument shown = show_preview(window, "Форма 910.00", "<p>910</p>", wide);
  EXPECT_EQ(shown.faults, std::vector<std::string>());
  EXPECT_EQ(shown.width, 1460);
  // The amount has to be a block of its own in exactly this spelling. The blocks are a set, so its
  // six cells count as one.
  EXPECT_EQ(shown.blocks.count(qtui::qstr(amount)), 1U);
}

TEST(ReportPreview, StyleSheetOfThePreviewDocument) {
  const QString sheet = qtui::preview_style_sheet();
  // The exact length and number of line breaks pin the whole sheet, so any edit to the styles that
  // changes either means updating these numbers as well.
  EXPECT_EQ(sheet.size(), 1083);
  EXPECT_TRUE(sheet.startsWith(QStringLiteral("\nbody { color:#21362d; font-size:14px; }\n")));
  EXPECT_EQ(sheet.count(QLatin1Char('\n')), 19);
}

TEST(ReportPreview, ReportWithoutPreviewOpensAPlainBrowser) {
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  // The checks in the handler count only if it runs, so the flag proves at the end that a modal
  // really opened.
  bool seen = false;
  testing::answer_next_modal([&](QWidget* modal) {
    seen = true;
    EXPECT_EQ(modal->windowTitle(), QString::fromUtf8("Расчётный листок"));
    // On the test platform's screen of 800 x 800 the browser keeps its height and
    // takes the screen's width less a window's frame.
    ASSERT_EQ(window.screen()->availableGeometry().size(), QSize(800, 800));
    EXPECT_EQ(modal->size(), QSize(784, 720));
    auto* browser = modal->findChild<QTextBrowser*>();
    ASSERT_NE(browser, nullptr);
    // Following a link would replace the report or leave the program, so both ways of opening one
    // must be off.
    EXPECT_FALSE(browser->openLinks());
    EXPECT_FALSE(browser->openExternalLinks());
    EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("Листок")));
    EXPECT_EQ(modal->findChild<qtui::FormPreviewView*>(), nullptr);
    auto* close = testing::find<QPushButton>(*modal, "", "Закрыть");
    ASSERT_NE(close, nullptr);
    // Here the button answers Enter but is not styled as primary. In the preview of a form it is
    // primary, as the next test checks.
    EXPECT_TRUE(close->isDefault());
    EXPECT_FALSE(close->property("primary").toBool());
    QTest::mouseClick(close, Qt::LeftButton);
  });
  window.preview_report("Расчётный листок", "<html><body><p>Листок <a href='https://example.kz/'>ссылка</a></p></body></html>",
                        nullptr);
  EXPECT_TRUE(seen);
}

TEST(ReportPreview, FormPreviewPrintsAndSavesTheCallersDocument) {
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  testing::TemporaryFolder folder;
  const fs::path pdf = folder.path() / "Форма 910.pdf";
  const fs::path saved = folder.path() / "Отчёт.html";
  const FormPreview preview = form(true);
  // The caller's document runs over several pages.
  std::string html = "<html><body><h1>Документ декларации</h1>";
  // The 150 numbered lines serve two purposes: they push the text over several pages, and their
  // common prefix lets them be counted in the printed file.
  for (int line = 1; line <= 150; ++line) html += "<p>Строка 910.00." + std::to_string(line) + "</p>";
  html += "</body></html>";
  bool printed_asked = false;
  testing::answer_next_modal([&](QWidget* modal) {
    auto* view = modal->findChild<qtui::FormPreviewView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->accessibleName(), QString::fromUtf8("Форма 910.00"));
    EXPECT_LE(modal->width(), 1480);
    EXPECT_LE(modal->height(), 900);
    EXPECT_TRUE(modal->windowFlags() & Qt::WindowMaximizeButtonHint);
    auto* close = testing::find<QPushButton>(*modal, "", "Закрыть");
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->property("primary").toBool());

    // Takes the place of the print dialog: the callback sets up the printer as a user would, and
    // returning true accepts it. Output goes to a PDF file, which can be read back below. It must
    // be set before the click that asks for it.
    qtui::set_next_print_dialog_answer([&](QPrinter& printer) {
      printed_asked = true;
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(qtui::from_path(pdf));
      return true;
    });
    testing::click(*modal, "", "Печать…");
    qtui::set_next_file_dialog_answer(qtui::from_path(saved));
    testing::click(*modal, "", "Сохранить HTML…");
    QTest::mouseClick(close, Qt::LeftButton);
  });
  window.preview_report("Форма 910.00", html, &preview);
  EXPECT_TRUE(printed_asked);
  // The caller's document is printed, not the form on screen, every line of
  // it, on pages numbered at their feet.
  const std::vector<testing::PrintedPage> pages = testing::printed_pages(qtui::from_path(pdf));
  ASSERT_GE(pages.size(), 3u);
  EXPECT_EQ(testing::line_text(testing::printed_lines(pages.front()).front()), QString::fromUtf8("Документ декларации"));
  int lines = 0;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(i);
    testing::expect_page_number_at_foot(pages[i], static_cast<int>(i) + 1);
    for (const testing::PrintedWord& word : pages[i].words) {
      // This word stands in the title of the preview only, so finding it on paper would mean that
      // the form on screen had been printed.
      EXPECT_FALSE(word.text.contains(QString::fromUtf8("черновик"))) << word.text.toStdString();
      if (word.text.startsWith(QStringLiteral("910.00."))) ++lines;
    }
  }
  // Neither fewer nor more than 150: a line lost at a page break or printed on two pages would
  // change the count.
  EXPECT_EQ(lines, 150);
  // The saved file must equal the caller's string exactly, with nothing added by the preview.
  EXPECT_EQ(testing::read_file(saved), html);
  EXPECT_EQ(testing::find<QLabel>(window, "message")->text(), qtui::tr("Отчёт сохранён."));
}

TEST(ReportPreview, CancelledPrintAndSaveDoNothing) {
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  testing::TemporaryFolder folder;
  // The printer is fully set up before the dialog is refused, so a print that ignored the false
  // would leave never.pdf in the folder. The one check at the end covers both the print and the
  // save.
  qtui::set_next_print_dialog_answer([&](QPrinter& printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(qtui::from_path(folder.path() / "never.pdf"));
    return false;
  });
  qtui::print_report_html(&window, "<p>x</p>");
  qtui::set_next_file_dialog_answer(QString());
  qtui::save_report_html(window, "<p>x</p>");
  EXPECT_TRUE(fs::is_empty(folder.path()));
}

// A save that fails says so on the status line too: what it said of the save
// before ("Отчёт сохранён.") gives way to the failure, in the report's
// preview, in two languages at two window sizes.
TEST(ReportPreview, AFailedSaveReplacesWhatTheStatusLineSaidBefore) {
  const testing::LanguageScope russian(0);
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  window.show();
  testing::TemporaryFolder folder;
  // An ordinary file, used below as if it were a folder. No file can be created beneath it, so the
  // save fails without depending on access rights.
  testing::write_file(folder.path() / "notes.txt", "notes");
  for (const auto& [language, size] : {std::pair{3, QSize(1280, 720)}, std::pair{0, QSize(1920, 1080)}}) {
    const testing::LanguageScope scope(language);
    window.resize(size);
    const fs::path saved = folder.path() / ("Отчёт-" + std::to_string(language) + ".html");
    // Collects the status line after each of the two saves, with an empty string standing for a
    // hidden line. The comparison below thus checks both texts and their order.
    std::vector<QString> said;
    auto box = std::make_shared<testing::BoxSeen>();
    testing::answer_next_modal([&](QWidget* modal) {
      auto* message = testing::find<QLabel>(window, "message");
      qtui::set_next_file_dialog_answer(qtui::from_path(saved));
      testing::click(*modal, "", qtui::tr("Сохранить HTML…").toUtf8().constData());
      said.push_back(message->isHidden() ? QString() : message->text());
      // A folder that is a file: the save is refused.
      qtui::set_next_file_dialog_answer(qtui::from_path(folder.path() / "notes.txt" / "Отчёт.html"));
      // The refused save opens a message box during the click, so its answer has to be waiting
      // beforehand. What the box said is kept in the shared object and checked after the preview
      // has closed.
      testing::answer_next_box(box);
      testing::click(*modal, "", qtui::tr("Сохранить HTML…").toUtf8().constData());
      said.push_back(message->isHidden() ? QString() : message->text());
      static_cast<QDialog*>(modal)->accept();
    });
    window.preview_report("Отчёт", "<p>Отчёт за месяц</p>", nullptr);
    const QString refused = qtui::tr("Не удалось сохранить файл. Проверьте доступ к выбранной папке.");
    EXPECT_EQ(said, (std::vector<QString>{qtui::tr("Отчёт сохранён."), refused})) << language;
    EXPECT_TRUE(box->shown);
    EXPECT_EQ(box->text, refused);
    // The refused save must leave the file of the successful one as it was.
    EXPECT_EQ(testing::read_file(saved), "<p>Отчёт за месяц</p>");
  }
}

}  // namespace
}  // namespace soleprop
