#include "ui/import_page.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>

#include "import/statement_fixtures.h"
#include "import_journal_fixture.h"
#include "ui/widget_kit.h"

namespace soleprop {
namespace {

using testing::click;
using testing::find;
using testing::settle;

class ImportPage : public testing::PagesFixture {
 protected:
  // The error box of `action` (a click that is expected to fail).
  testing::BoxSeen failure(const std::function<void()>& action) {
    auto seen = std::make_shared<testing::BoxSeen>();
    testing::answer_next_box(seen);
    action();
    settle();
    return *seen;
  }

  QString section_title() {
    const auto titles = testing::find_all<QLabel>(*book.window().page, "sectionTitle");
    return titles.size() > 1 ? titles[1]->text() : QString();
  }

  bool sent_drop(const QUrl& url, bool drop) {
    QMimeData data;
    data.setUrls({url});
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    enter.ignore();
    QApplication::sendEvent(&book.window(), &enter);
    if (!drop) return enter.isAccepted();
    QDropEvent event(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    event.ignore();
    QApplication::sendEvent(&book.window(), &event);
    settle();
    return event.isAccepted();
  }
};

TEST_F(ImportPage, OpensPagesTicksAndCommitsAStatementThenKnowsItsRows) {
  qtui::Window& w = window();
  EXPECT_NE(find<QLabel>(*w.page, "muted", "После выбора файла здесь появятся операции и результаты проверки."), nullptr);
  const auto path = file("bank.csv", testing::bank_csv(14));
  open(path);

  EXPECT_EQ(section_title(), "Предпросмотр   bank.csv");
  EXPECT_EQ(muted(1), "Расчётный счёт   •   Выбрано 14 из 14   •   Строки 1–12");
  EXPECT_EQ(muted(2).toStdString(),
            "Остаток по файлу   " + qtui::money_text(100000) + " → " + qtui::money_text(240000));
  EXPECT_EQ(status(), "Предпросмотр готов. Проверьте назначения и отметьте операции для загрузки.");
  qtui::PageTable* shown = table("importTable");
  ASSERT_NE(shown, nullptr);
  ASSERT_EQ(shown->rowCount(), 12);
  EXPECT_EQ(shown->accessibleName(), "Операции для загрузки");
  const auto rows = testing::cells(shown);
  EXPECT_EQ(rows[0][1], "2026-03-01");
  EXPECT_EQ(rows[0][2], "Оплата от покупателя № 1");
  EXPECT_EQ(rows[0][3], qtui::money_text(10000));
  EXPECT_EQ(shown->item(0, 0)->checkState(), Qt::Checked);
  EXPECT_TRUE(testing::shown_button(*w.page, "pageNext"));
  EXPECT_FALSE(testing::shown_button(*w.page, "pageBack"));
  // The first row is current after the load, so its editor is at hand.
  EXPECT_EQ(shown->currentRow(), 0);
  EXPECT_TRUE(find<QPushButton>(*w.page, "importEditRow")->isEnabled());

  // A tick changes the row and the count at once; the page is not rebuilt.
  shown->item(0, 0)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(muted(1), "Расчётный счёт   •   Выбрано 13 из 14   •   Строки 1–12");
  EXPECT_EQ(preview()["rows"][0]["include"], false);
  EXPECT_EQ(table("importTable"), shown);

  click(*w.page, "pageNext", "");
  settle();
  EXPECT_EQ(muted(1), "Расчётный счёт   •   Выбрано 13 из 14   •   Строки 13–14");
  EXPECT_EQ(table("importTable")->rowCount(), 2);
  EXPECT_TRUE(testing::shown_button(*w.page, "pageBack"));
  EXPECT_FALSE(testing::shown_button(*w.page, "pageNext"));

  click(*w.page, "importCommit", "");
  settle();
  EXPECT_EQ(status(), "Загружено операций: 13.");
  EXPECT_EQ(w.current_page(), 2);
  EXPECT_EQ(muted(0), "Операции 1–12 из 13");
  EXPECT_EQ(testing::cells(table("journalTable"))[0][2], "Оплата от покупателя № 14  •  bank.csv");
  EXPECT_FALSE(w.view_state.contains("import_preview"));

  // The page is empty again, with the last source still chosen.
  w.show_page(1);
  settle();
  EXPECT_NE(find<QLabel>(*w.page, "muted", "После выбора файла здесь появятся операции и результаты проверки."), nullptr);
  EXPECT_EQ(find<QComboBox>(*w.page, "importSource")->currentData().toString(), "bank");

  // Again: the stored rows are marked and cannot be ticked, not even by "Отметить все".
  open(path);
  shown = table("importTable");
  EXPECT_EQ(shown->item(1, 0)->text(), "Уже загружена");
  EXPECT_FALSE(shown->item(1, 0)->flags() & Qt::ItemIsUserCheckable);
  EXPECT_EQ(shown->item(0, 0)->checkState(), Qt::Checked);
  click(*w.page, "importClearMarks", "");
  settle();
  EXPECT_EQ(muted(1), "Расчётный счёт   •   Выбрано 0 из 14   •   Строки 1–12");
  EXPECT_FALSE(find<QPushButton>(*w.page, "importCommit")->isEnabled());
  click(*w.page, "importMarkAll", "");
  settle();
  EXPECT_EQ(muted(1), "Расчётный счёт   •   Выбрано 1 из 14   •   Строки 1–12");
  click(*w.page, "importCommit", "");
  settle();
  EXPECT_EQ(status(), "Загружено операций: 1.");
  EXPECT_EQ(muted(0), "Операции 1–12 из 14");

  // A third time the core refuses the file; the box shows its message as plain text.
  w.show_page(1);
  const testing::BoxSeen seen = failure([&] { open(path); });
  EXPECT_EQ(seen.text, "Все строки этого файла уже загружены.");
  EXPECT_EQ(seen.format, Qt::PlainText);
  EXPECT_FALSE(w.view_state.contains("import_preview"));
}

// The rebuilt preview stays where the user scrolled it: marking all rows at
// the end of a long preview does not throw them back to the top.
TEST_F(ImportPage, MarkingAllKeepsThePreviewWhereItWasScrolled) {
  qtui::Window& w = window();
  open(file("bank.csv", testing::bank_csv(14)));
  click(*w.page, "importClearMarks", "");
  settle();
  QScrollBar* bar = find<QScrollArea>(w, "")->verticalScrollBar();
  ASSERT_TRUE(testing::settle_until([&] { return bar->maximum() > 0; }));
  const int end = bar->maximum();
  bar->setValue(end);
  click(*w.page, "importMarkAll", "");
  settle();
  testing::settle_until([&] { return bar->value() == end; });
  EXPECT_EQ(muted(1), "Расчётный счёт   •   Выбрано 14 из 14   •   Строки 1–12");
  EXPECT_EQ(bar->value(), end);
}

TEST_F(ImportPage, DroppedKaspiWorkbookReachesTheJournalAndWebLinksAreRefused) {
  qtui::Window& w = window(0);
  const auto path = file("kaspi-statement.xlsx", testing::kaspi_account_statement());
  EXPECT_FALSE(sent_drop(QUrl("https://velmora.kz/statement.xlsx"), false));
  EXPECT_TRUE(sent_drop(QUrl::fromLocalFile(qtui::from_path(path)), false));
  EXPECT_TRUE(sent_drop(QUrl::fromLocalFile(qtui::from_path(path)), true));
  EXPECT_EQ(w.current_page(), 1);
  EXPECT_EQ(section_title(), "Предпросмотр   kaspi-statement.xlsx");
  // The row of column numbers and the turnover row are no operations.
  EXPECT_EQ(muted(1), "Расчётный счёт   •   Выбрано 3 из 3   •   Строки 1–3");
  EXPECT_EQ(muted(2).toStdString(),
            "Остаток по файлу   " + qtui::money_text(15000050) + " → " + qtui::money_text(26085000));
  click(*w.page, "importCommit", "");
  settle();
  EXPECT_EQ(status(), "Загружено операций: 3.");
  const auto rows = testing::cells(table("journalTable"));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][0], "2026-09-04");
  EXPECT_EQ(rows[1][2], "Аренда помещения за сентябрь  •  kaspi-statement.xlsx");
  EXPECT_EQ(rows[1][5], qtui::money_text(-900000));
}

TEST_F(ImportPage, KaspiSalesReportGoesInAsAPosReport) {
  qtui::Window& w = window();
  auto* source = find<QComboBox>(*w.page, "importSource");
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->accessibleName(), "Источник файла Kaspi");
  source->setCurrentIndex(source->findData("pos"));
  EXPECT_EQ(w.view_state["import_source"], "pos");
  open(file("kaspi-sales.xlsx", testing::kaspi_sales_report()));
  EXPECT_EQ(muted(1), "Отчёт продаж   •   Выбрано 5 из 5   •   Строки 1–5");
  const auto rows = testing::cells(table("importTable"));
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0][6], "г. Алматы, ул. Абая 1");
  click(*w.page, "importCommit", "");
  settle();
  EXPECT_EQ(status(), "Загружено операций: 5.");
  EXPECT_EQ(muted(0), "Операции 1–5 из 5");
  // Changing the source while a preview is shown changes nothing of it.
  w.show_page(1);
  open(file("pos.csv", "Дата и время,Тип операции,Сумма операции,Способ оплаты,Торговая точка,Статус\r\n"
                       "02.03.2026 10:00,Продажа,1500,Kaspi QR,Магазин 1,Оплачено\r\n"));
  find<QComboBox>(*w.page, "importSource")->setCurrentIndex(0);
  EXPECT_EQ(preview()["source"], "pos");
  EXPECT_EQ(muted(1), "Отчёт продаж   •   Выбрано 1 из 1   •   Строки 1–1");
}

TEST_F(ImportPage, RefusalsLeaveThePreviewAsItWas) {
  qtui::Window& w = window();
  // The file's name is data: shown as it is, never as markup.
  open(file("<b>bank<i>.csv", testing::bank_csv(3)));
  ASSERT_EQ(section_title(), "Предпросмотр   <b>bank<i>.csv");
  EXPECT_EQ(testing::find_all<QLabel>(*w.page, "sectionTitle")[1]->textFormat(), Qt::PlainText);

  click(*w.page, "importClearMarks", "");
  settle();
  EXPECT_FALSE(find<QPushButton>(*w.page, "importCommit")->isEnabled());
  EXPECT_EQ(testing::thrown_text<std::runtime_error>([&] { qtui::load_selected(w); }),
            "Отметьте хотя бы одну новую операцию.");
  EXPECT_EQ(w.app.snapshot("2026-01-01", "2026-12-31")["operations"].size(), 0u);

  const auto large = files.path() / "large.csv";
  testing::write_file(large, "x");
  std::filesystem::resize_file(large, 25'000'001);
  EXPECT_EQ(failure([&] { open(large); }).text, "Разделите экспорт Kaspi на файлы до 25 МБ.");
  EXPECT_EQ(failure([&] { open(file("empty.csv", "")); }).format, Qt::PlainText);
  EXPECT_EQ(section_title(), "Предпросмотр   <b>bank<i>.csv");
  EXPECT_EQ(muted(1), "Расчётный счёт   •   Выбрано 0 из 3   •   Строки 1–3");

  // A preview without rows: no rows part, no paging, nothing to commit.
  w.view_state["import_preview"] = {{"name", "empty.csv"}, {"source", "bank"}, {"rows", json::array()}};
  w.view_state["import_page"] = 5;
  w.rebuild_page();
  settle();
  EXPECT_EQ(muted(1), "Расчётный счёт   •   Выбрано 0 из 0");
  EXPECT_FALSE(testing::shown_button(*w.page, "pageNext"));
  EXPECT_FALSE(testing::shown_button(*w.page, "pageBack"));
  EXPECT_FALSE(find<QPushButton>(*w.page, "importCommit")->isEnabled());
}

TEST_F(ImportPage, StoredPageBeyondTheLastShowsTheLast) {
  qtui::Window& w = window();
  open(file("bank.csv", testing::bank_csv(13)));
  w.view_state["import_page"] = 7;
  w.rebuild_page();
  settle();
  EXPECT_EQ(muted(1), "Расчётный счёт   •   Выбрано 13 из 13   •   Строки 13–13");
  EXPECT_EQ(table("importTable")->rowCount(), 1);
}

TEST_F(ImportPage, SuccessOfTheCommitStaysInViewWhenTheRedrawFails) {
  qtui::Window& w = window();
  open(file("bank.csv", testing::bank_csv(2)));
  // The next snapshot fails: the rows are stored all the same, and the user is told so.
  w.period_end = "2026-02-30";
  const testing::BoxSeen seen = failure([&] { click(*w.page, "importCommit", ""); });
  EXPECT_TRUE(seen.shown);
  EXPECT_EQ(status(), "Загружено операций: 2.");
  EXPECT_EQ(w.app.snapshot("2026-01-01", "2026-12-31")["operations"].size(), 2u);
}

TEST(ImportSummary, CountsTicksOverTheWholePreview) {
  json preview = {{"source", "pos"}, {"rows", json::array()}};
  for (int i = 0; i < 14; ++i) preview["rows"].push_back({{"include", i < 10 ? json(true) : json("")}});
  preview["rows"][0]["include"] = "yes";  // a non-empty text reads as true
  EXPECT_EQ(qtui::import_summary(preview, 12, 14), "Отчёт продаж   •   Выбрано 10 из 14   •   Строки 13–14");
  EXPECT_EQ(qtui::count_included(preview["rows"]), 10u);
  EXPECT_FALSE(qtui::any_included(json::array({{{"include", false}}, {{"include", nullptr}}, json::object()})));
}

TEST_F(ImportPage, AStatementGoesInByKeysAlone) {
  qtui::Window& w = window();
  testing::activate(&w);
  find<QPushButton>(w, "nav", "Загрузка Kaspi")->setFocus(Qt::TabFocusReason);
  // From the sidebar Tab reaches the page's controls, the open button among them; Space opens the file.
  ASSERT_TRUE(testing::named(testing::tab_until([](QWidget* f) { return testing::named(f, "importOpen"); }).back(),
                             "importOpen"));
  qtui::set_next_file_dialog_answer(qtui::from_path(file("bank.csv", testing::bank_csv(14))));
  testing::press(Qt::Key_Space);
  ASSERT_TRUE(w.view_state.contains("import_preview"));

  // The rows take the keys at once: Space turns the current row's tick over wherever its
  // current cell is, and never presses a button.
  qtui::PageTable* shown = table("importTable");
  ASSERT_EQ(QApplication::focusWidget(), shown);
  ASSERT_EQ(shown->currentRow(), 0);
  testing::press(Qt::Key_Space);
  EXPECT_EQ(preview()["rows"][0]["include"], false);
  testing::press(Qt::Key_Right);
  testing::press(Qt::Key_Right);
  testing::press(Qt::Key_Space);
  EXPECT_EQ(preview()["rows"][0]["include"], true);
  testing::press(Qt::Key_Down);
  testing::press(Qt::Key_Space);
  EXPECT_EQ(preview()["rows"][1]["include"], false);
  EXPECT_EQ(shown->item(1, 0)->checkState(), Qt::Unchecked);
  EXPECT_EQ(muted(1), "Расчётный счёт   •   Выбрано 13 из 14   •   Строки 1–12");

  // Enter opens the row's editor; its kind is changed and saved by keys.
  const std::string kind = preview()["rows"][1]["kind"];
  QString chosen;
  testing::answer_next_modal([&](QWidget* dialog) {
    testing::activate(dialog);
    testing::tab_until([](QWidget* f) { return testing::named(f, "kind"); });
    auto* box = testing::field<QComboBox>(dialog, "kind");
    ASSERT_EQ(QApplication::focusWidget(), box);
    QTest::keyClick(box, box->currentIndex() + 1 < box->count() ? Qt::Key_Down : Qt::Key_Up);
    chosen = box->currentData().toString();
    QTest::keyClick(box, Qt::Key_Return);
  });
  testing::press(Qt::Key_Return);
  ASSERT_FALSE(chosen.isEmpty());
  EXPECT_NE(chosen.toStdString(), kind);
  EXPECT_EQ(preview()["rows"][1]["kind"], chosen.toStdString());
  EXPECT_EQ(preview()["rows"][1]["include"], false);
  // The page was drawn again and the keys are where they were.
  shown = table("importTable");
  testing::activate(&w);
  ASSERT_EQ(QApplication::focusWidget(), shown);
  EXPECT_EQ(shown->currentRow(), 1);

  // Tab runs through the page's own controls in a row, the sidebar and the banner never between them.
  const std::vector<QWidget*> round = testing::tab_until([&](QWidget* f) { return f == shown; });
  ASSERT_EQ(round.back(), shown);
  std::vector<std::string> in_page;
  bool left = false;
  for (QWidget* passed : round) {
    if (w.page->isAncestorOf(passed)) {
      EXPECT_FALSE(left) << "the page was left before " << passed->objectName().toStdString();
      in_page.push_back(passed->objectName().toStdString());
    } else if (!in_page.empty()) {
      left = true;
    }
  }
  EXPECT_EQ(in_page, (std::vector<std::string>{"importSource", "importOpen", "importHeadings", "importEditRow",
                                               "importMarkAll", "importClearMarks", "pageNext", "importCommit",
                                               "importTable"}));

  // Back to the commit button; Space loads the ticked rows.
  const auto back = testing::tab_until([](QWidget* f) { return testing::named(f, "importCommit"); }, true);
  ASSERT_TRUE(testing::named(back.back(), "importCommit"));
  testing::press(Qt::Key_Space);
  EXPECT_EQ(w.current_page(), 2);
  EXPECT_EQ(status(), "Загружено операций: 13.");
  EXPECT_TRUE(w.page->isAncestorOf(QApplication::focusWidget()));
}

}  // namespace
}  // namespace soleprop
