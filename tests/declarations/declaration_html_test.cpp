/*
 * Passes a hand-built FormPreview and a profile to declaration_html and looks for exact fragments
 * in the page it writes. That function fills in the requisites and links, translates the fixed
 * texts and, when given a target, copies the finished preview out. The page carries escaped text
 * while the copy keeps it raw, so the tests read whichever side shows the rule. Language is
 * switched by a scope object that must outlive the calls it affects.
 */
#include "declarations/declaration_html.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace soleprop {
namespace {

// The last argument is the number of left-aligned columns; the columns after them are aligned
// right, except where the kind overrides it.
PreviewTable table_of(int kind, std::string title, std::vector<std::string> header,
                      std::vector<std::vector<std::string>> rows, int left = 2) {
  PreviewTable table;
  table.kind = kind;
  table.title = std::move(title);
  table.header = std::move(header);
  table.rows = std::move(rows);
  table.left_columns = left;
  return table;
}

// Requisites and links are left unset because declaration_html produces them. The payment deadline
// is empty too, so a test that wants the second deadline sentence sets it first.
FormPreview sample_preview() {
  FormPreview preview;
  preview.title = "Форма 910.00";
  preview.period = "4-й квартал 2026";
  preview.filing_due = "15.02.2027";
  preview.total_label = "ИПН";
  preview.total_value = "1\u202F000";
  preview.notes = {"Начисления без даты полной выплаты: 1.", "<b>note</b>"};
  preview.main_table = table_of(1, "910.00 · Расчёт налога", {"Строка", "Показатель", "Сумма, ₸"},
                                {{"910.00.004", "ИПН к уплате", "1\u202F000"}});
  // The 2 has no effect in the page for this kind: only the first column comes out left-aligned.
  preview.extra_table = table_of(3, "", {"Численность", "Октябрь"}, {{"Итого", "2"}}, 2);
  // The place name holds characters that need escaping next to Russian quotes that must pass
  // through unchanged.
  preview.sheets.push_back(table_of(4, "910.01 · Места деятельности", {"Место", "Доход"}, {{"Дом «A&B» <1>", "5"}}, 2));
  preview.sheets.push_back(table_of(5, "", {"Сотрудник", "ИИН", "Начислено"}, {}, 2));
  return preview;
}

// The preview is taken by value and moved on, so each call uses up its own. The copy target may be
// null.
std::string html_of(const json& profile, FormPreview preview, FormPreview* copy = nullptr) {
  std::string out;
  // The function returns the pointer it was given, which lets callers chain on the same string.
  EXPECT_EQ(declaration_html(&out, profile, std::move(preview), "https://example.kz/form", copy), &out);
  return out;
}

TEST(DeclarationHtml, DocumentFrame) {
  const json profile = {{"name", "ИП O'Brien"}, {"iin", "900101300123"}, {"ugd", "6205"}, {"city", "Астана"}};
  const std::string html = html_of(profile, sample_preview());
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(html.rfind("<!doctype html><html lang=\"ru\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
                       "content=\"width=device-width, initial-scale=1\"><title>Форма 910.00</title><style>\n*{",
                       0),
            0u);
  EXPECT_NE(html.find("</style></head><body><main><header><h1>Форма 910.00</h1><p>4-й квартал 2026</p>"
                      "<p class='note'>Рабочий черновик. Суммы в тенге.</p></header>"),
            std::string::npos);
  // Requisites: the apostrophe is escaped; a city without an address stands alone.
  EXPECT_NE(html.find("<tr><td align='left'>Наименование ИП</td><td align='left'>&nbsp;ИП O&#39;Brien</td></tr>"),
            std::string::npos);
  EXPECT_NE(html.find("<td align='left'>Место деятельности</td><td align='left'>&nbsp;Астана</td>"), std::string::npos);
  EXPECT_NE(html.find("<td align='left'>Валюта</td><td align='left'>&nbsp;KZT</td>"), std::string::npos);
  // No payment deadline: one sentence and no blank before the paragraph's end.
  EXPECT_NE(html.find("<p>Срок сдачи 15.02.2027.</p>"), std::string::npos);
  // Notes are escaped and not translated.
  EXPECT_NE(html.find("<p class='note'>Начисления без даты полной выплаты: 1.</p>"
                      "<p class='note'>&lt;b&gt;note&lt;/b&gt;</p>"),
            std::string::npos);
  // The head count table comes before the main table; kinds 3 and 4 align one column left.
  const std::size_t extra = html.find("<th align='left'>Численность</th><th align='right'>&nbsp;Октябрь</th>");
  const std::size_t main = html.find("<h2>910.00 · Расчёт налога</h2>");
  ASSERT_NE(extra, std::string::npos);
  ASSERT_NE(main, std::string::npos);
  EXPECT_LT(extra, main);
  // Two columns are left-aligned and the third right. Each cell after the first begins with a
  // no-break space, which the searched text has to include.
  EXPECT_NE(html.find("<td align='left'>910.00.004</td><td align='left'>&nbsp;ИПН к уплате</td>"
                      "<td align='right'>&nbsp;1\u202F000</td>"),
            std::string::npos);
  EXPECT_NE(html.find("<td align='left'>Дом «A&amp;B» &lt;1&gt;</td><td align='right'>&nbsp;5</td>"),
            std::string::npos);
  // An untitled table has no heading; a table without rows keeps its header and an empty body.
  EXPECT_NE(html.find("</table></div><div class='table-wrap'><table width='100%' cellspacing='0'><thead><tr>"
                      "<th align='left'>Сотрудник</th><th align='left'>&nbsp;ИИН</th>"
                      "<th align='right'>&nbsp;Начислено</th></tr></thead><tbody></tbody></table></div><footer>"),
            std::string::npos);
  // The address passed in comes first. A second link follows, but its target is not pinned down
  // here.
  EXPECT_NE(html.find("<footer><a href='https://example.kz/form'><span style='color:#245544'>Форма КГД</span></a> · "
                      "<a href='"),
            std::string::npos);
  // The three closing tags are 7 characters each, 21 together, so nothing may follow them.
  EXPECT_EQ(html.substr(html.size() - 21), "</main></body></html>");
}

TEST(DeclarationHtml, PlaceAndPaymentSentences) {
  struct Case {
    const char* city;
    const char* address;
    const char* place;
  };
  // City and address are joined by a comma only when both are present. An address alone gets no
  // leading comma, and two empty values leave the cell empty.
  const Case cases[] = {{"Астана", "ул. Абая, 1", "Астана, ул. Абая, 1"}, {"", "ул. Абая, 1", "ул. Абая, 1"}, {"", "", ""}};
  for (const Case& c : cases) {
    // Built anew in each round, because the call below moves it away.
    FormPreview preview = sample_preview();
    preview.payment_due = "25.08.2026";
    FormPreview copy;
    const std::string html = html_of(json{{"city", c.city}, {"address", c.address}}, std::move(preview), &copy);
    // Row 3 of the requisites is the place of activity. It is read from the copy, so the expected
    // text needs no HTML escaping.
    EXPECT_EQ(copy.requisites.rows[3], (std::vector<std::string>{"Место деятельности", c.place})) << c.address;
    EXPECT_NE(html.find("<p>Срок сдачи 15.02.2027. Уплата ИПН 25.08.2026.</p>"), std::string::npos);
  }
}

TEST(DeclarationHtml, TranslatesFixedTextsAndCopiesThePreviewOut) {
  testing::LanguageScope english(2);
  FormPreview copy;
  copy.extra_table = PreviewTable{};  // a reused object: its old head count must go
  FormPreview preview = sample_preview();
  // Without a head count of its own, the preview must clear the one already in the target; merging
  // into the target would keep it.
  preview.extra_table.reset();
  const std::string html = html_of(json{{"name", "ИП"}}, std::move(preview), &copy);
  EXPECT_EQ(html.rfind("<!doctype html><html lang=\"en\">", 0), 0u);
  EXPECT_NE(html.find("<title>Form 910.00</title>"), std::string::npos);
  EXPECT_NE(html.find("Working draft. Amounts in tenge."), std::string::npos);
  EXPECT_NE(html.find("<p>File by 15.02.2027.</p>"), std::string::npos);
  EXPECT_NE(html.find(">Taxpayer portal</span>"), std::string::npos);
  EXPECT_NE(html.find("<td align='left'>Place of activity</td>"), std::string::npos);
  // Notes arrive in the language the form builder chose, so the page prints them as given even in
  // English.
  EXPECT_NE(html.find("<p class='note'>Начисления без даты полной выплаты: 1.</p>"), std::string::npos);

  EXPECT_EQ(copy.title, "Form 910.00");
  // The dictionary's wording, whatever it is, in place of the Russian one.
  EXPECT_EQ(copy.total_label, i18n::translate("ИПН"));
  // The check above would also pass if translate returned the Russian text unchanged; this one
  // rules that out.
  EXPECT_NE(copy.total_label, "ИПН");
  EXPECT_EQ(copy.period, "4-й квартал 2026");  // the builder's own text
  EXPECT_FALSE(copy.extra_table.has_value());
  EXPECT_EQ(copy.requisites.header, (std::vector<std::string>{i18n::translate("Реквизит"), "Value"}));
  EXPECT_EQ(copy.main_table.title, "910.00 · Tax calculation");
  // Cells are translated one by one: the indicator name changes while the line code and the amount
  // stay.
  EXPECT_EQ(copy.main_table.rows[0], (std::vector<std::string>{"910.00.004", "Income tax payable", "1\u202F000"}));
  ASSERT_EQ(copy.sheets.size(), 2u);
  EXPECT_EQ(copy.sheets[0].header, (std::vector<std::string>{"Place", "Income"}));
  EXPECT_EQ(copy.sheets[0].rows[0][0], "Дом «A&B» <1>");  // data stays as it is
  EXPECT_EQ(copy.links.rfind("<a href='https://example.kz/form'><span style='color:#245544'>" +
                                 i18n::translate("Форма КГД") + "</span></a>",
                             0),
            0u);
  // The prefix check covers only the first link, so this makes sure the Russian label is left
  // nowhere in the rest.
  EXPECT_EQ(copy.links.find("Форма КГД"), std::string::npos);
  EXPECT_EQ(copy.notes.size(), 2u);
}

TEST(DeclarationHtml, Quote) {
  // Each character is escaped once: if the ampersand were replaced after the angle brackets,
  // "&lt;" would turn into "&amp;lt;". The apostrophe matters because the page puts attribute
  // values in single quotes.
  EXPECT_EQ(html_quote("a&b<c>d\"e'f «ж»"), "a&amp;b&lt;c&gt;d&quot;e&#39;f «ж»");
  EXPECT_EQ(html_quote(""), "");
}

}  // namespace
}  // namespace soleprop
