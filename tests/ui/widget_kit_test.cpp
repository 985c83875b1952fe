/*
 * Checks the shared building blocks of the interface: amount texts, the wrapping row of buttons,
 * guarded buttons, error boxes, labels, dialog sizes and drop-down lists. The plain functions are
 * compared with tables of expected results, while the widgets are clicked and measured as a user
 * would meet them. A message box blocks its caller, so its answer is armed before the click or
 * call that opens it. The interface language is shared by the whole process: a test that changes
 * it goes back to 0, which the Russian texts expected elsewhere rely on.
 */
#include "ui/widget_kit.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QLayout>
#include <QPushButton>
#include <QWidget>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>

#include "translation/interface_language.h"
#include "translation/translation.h"
#include "ui/window_fixture.h"

namespace soleprop {
namespace {

using qtui::amount_text;
using qtui::money_text;

// `value` counts hundredths: -123456 gives the amount "-1234,56" and the money text "-1 234,56 ₸",
// the latter with its thousands grouped.
struct MoneyCase {
  json value;
  const char* amount;
  const char* money;
};

// The fraction is dropped when it is zero (100 gives "1") and otherwise keeps two digits (5 gives
// "0,05"). The limits matter because the smallest int64 has no positive counterpart in its type
// and the largest uint64 does not fit into int64. Anything but a whole number, even 1.5 or the
// string "150", gives an empty amount and a dash.
TEST(WidgetKit, AmountAndMoneyTexts) {
  const MoneyCase cases[] = {
      {0, "0", "0 ₸"},
      {5, "0,05", "0,05 ₸"},
      {150, "1,50", "1,50 ₸"},
      {100, "1", "1 ₸"},
      {-100, "-1", "-1 ₸"},
      {-12345, "-123,45", "-123,45 ₸"},
      {-123456, "-1234,56", "-1 234,56 ₸"},
      {100000, "1000", "1 000 ₸"},
      {-99999, "-999,99", "-999,99 ₸"},
      {123456789, "1234567,89", "1 234 567,89 ₸"},
      {std::numeric_limits<std::int64_t>::max(), "92233720368547758,07", "92 233 720 368 547 758,07 ₸"},
      {std::numeric_limits<std::int64_t>::min(), "-92233720368547758,08", "-92 233 720 368 547 758,08 ₸"},
      {std::numeric_limits<std::uint64_t>::max(), "184467440737095516,15", "184 467 440 737 095 516,15 ₸"},
      {1.5, "", "—"},
      {"150", "", "—"},
      {nullptr, "", "—"},
      {json::object(), "", "—"},
  };
  for (const MoneyCase& c : cases) {
    EXPECT_EQ(amount_text(c.value), c.amount) << c.value.dump();
    EXPECT_EQ(money_text(c.value), c.money) << c.value.dump();
  }
}

// A row of four 100 x 30 buttons in a widget, spacing 8.
struct ButtonRow {
  QWidget holder;
  QLayout* row = qtui::make_action_row();
  std::vector<QPushButton*> buttons;
  ButtonRow() {
    // The holder takes ownership of the layout here and becomes the parent of each button added
    // below, so the raw pointers stay valid as long as the holder lives.
    holder.setLayout(row);
    for (int i = 0; i < 4; ++i) {
      auto* button = new QPushButton(QString::number(i));
      button->setFixedSize(100, 30);
      row->addWidget(button);
      buttons.push_back(button);
    }
  }
};

TEST(WidgetKit, ActionRowWrapsButtonsOneByOne) {
  ButtonRow r;
  EXPECT_EQ(r.row->spacing(), 8);
  EXPECT_EQ(r.row->contentsMargins(), QMargins(0, 0, 0, 0));
  EXPECT_TRUE(r.row->hasHeightForWidth());
  EXPECT_EQ(r.row->expandingDirections(), Qt::Horizontal);
  // Width for all four: 4 x 100 + 3 x 8 = 424.
  EXPECT_EQ(r.row->heightForWidth(424), 30);
  // One pixel short of 424 sends the fourth button to a second line. Three need 3 x 100 + 2 x 8 =
  // 316; at 315 two fit on a line, which still makes two lines, 68 high. Two need 208, so at 207
  // each stands alone: 4 x 30 + 3 x 8 = 144.
  EXPECT_EQ(r.row->heightForWidth(423), 30 + 8 + 30);
  EXPECT_EQ(r.row->heightForWidth(316), 68);
  EXPECT_EQ(r.row->heightForWidth(315), 68);
  EXPECT_EQ(r.row->heightForWidth(208), 68);
  EXPECT_EQ(r.row->heightForWidth(207), 4 * 30 + 3 * 8);
  // Wider than the row: each button stays alone on its line.
  EXPECT_EQ(r.row->heightForWidth(50), 4 * 30 + 3 * 8);

  // Positions count from the rectangle's corner: x is 10, 118 and 226, and the third button ends
  // at 326, within the right edge at 330. The fourth would start at 334, so it wraps to y = 20 +
  // 30 + 8 = 58.
  r.row->setGeometry(QRect(10, 20, 320, 100));
  EXPECT_EQ(r.buttons[0]->geometry(), QRect(10, 20, 100, 30));
  EXPECT_EQ(r.buttons[2]->geometry(), QRect(226, 20, 100, 30));
  EXPECT_EQ(r.buttons[3]->geometry(), QRect(10, 58, 100, 30));

  // The row shrinks to its widest item; margins and spacing are not added.
  r.buttons[1]->setFixedSize(150, 20);
  // Width and height are taken separately: 150 comes from the changed button and 30 from the
  // others, though no single button is 150 x 30.
  EXPECT_EQ(r.row->minimumSize(), QSize(150, 30));
  EXPECT_EQ(r.row->sizeHint(), QSize(150, 30));

  // Code that walks a QLayout stops at the first null item, so an index out of range must give
  // null, and taking one must remove nothing.
  EXPECT_EQ(r.row->itemAt(-1), nullptr);
  EXPECT_EQ(r.row->itemAt(4), nullptr);
  EXPECT_EQ(r.row->takeAt(4), nullptr);
  EXPECT_EQ(r.row->count(), 4);
}

TEST(WidgetKit, HiddenButtonTakesNoPlace) {
  ButtonRow r;
  r.holder.show();
  r.buttons[1]->hide();
  // Three buttons are left, and 3 x 100 + 2 x 8 = 316 holds them on one line. Were the hidden
  // one's width or its gap still counted, this width would wrap.
  EXPECT_EQ(r.row->heightForWidth(316), 30);
  EXPECT_EQ(r.row->heightForWidth(315), 68);
  r.row->setGeometry(QRect(0, 0, 400, 40));
  // x is 100 + 8: the third button follows the first directly, with a single gap.
  EXPECT_EQ(r.buttons[2]->geometry().topLeft(), QPoint(108, 0));
}

TEST(WidgetKit, ButtonRunsItsActionInsideTheGuard) {
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  int runs = 0;
  // The button comes back without a parent, as checked below; the window passed in does not own
  // it, so the caller must.
  std::unique_ptr<QPushButton> plain(qtui::make_button(&window, "Сохранить", [&] { ++runs; }));
  EXPECT_EQ(plain->text(), QString::fromUtf8("Сохранить"));
  EXPECT_EQ(plain->property("primary"), QVariant(false));
  EXPECT_EQ(plain->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(plain->parent(), nullptr);
  QTest::mouseClick(plain.get(), Qt::LeftButton);
  EXPECT_EQ(runs, 1);

  // A failure shows its message literally: a bank file's markup is never rendered.
  const std::string message = "<b>Оплата</b> &amp; <img src='x'> %1";
  std::unique_ptr<QPushButton> failing(
      qtui::make_button(&window, "Закрыть", [&] { throw std::runtime_error(message); }, true));
  EXPECT_EQ(failing->property("primary"), QVariant(true));
  auto seen = std::make_shared<testing::BoxSeen>();
  // Armed first, because the click does not return until the box is closed. The answer is polled
  // for inside the box's own event loop.
  testing::answer_next_box(seen);
  QTest::mouseClick(failing.get(), Qt::LeftButton);
  ASSERT_TRUE(seen->shown);
  EXPECT_EQ(seen->title, qtui::tr("Тамерикс"));
  EXPECT_EQ(seen->text, QString::fromStdString(message));
  EXPECT_EQ(seen->format, Qt::PlainText);

  // The action lives in the button's connection and dies with it.
  auto counter = std::make_shared<int>(0);
  std::weak_ptr<int> watch = counter;
  QPushButton* owned = qtui::make_button(&window, "Сохранить", [counter] { ++*counter; });
  // From here the copy captured by the action is the only owner, so `watch` tells whether the
  // action itself is still alive.
  counter.reset();
  EXPECT_FALSE(watch.expired());
  delete owned;
  EXPECT_TRUE(watch.expired());
}

TEST(WidgetKit, ErrorBoxTranslatesTheMessage) {
  testing::WindowFixture fixture;
  i18n::set_current_language(2);
  auto seen = std::make_shared<testing::BoxSeen>();
  testing::answer_next_box(seen);
  // The text is translated when it is thrown, and the box is closed before this call returns, so
  // text and title both belong to language 2.
  qtui::run_guarded(&fixture.window(), [] { throw std::runtime_error(translate("Файл изменился во время чтения.")); });
  // Put back before the ASSERT, which leaves the test at once when it fails and would otherwise
  // pass language 2 on to later tests.
  i18n::set_current_language(0);
  ASSERT_TRUE(seen->shown);
  EXPECT_EQ(seen->title, QString::fromUtf8("Tamerix"));
  EXPECT_EQ(seen->text, QString::fromUtf8("The file changed while it was being read."));
  EXPECT_EQ(seen->format, Qt::PlainText);
}

// Both labels get the same word, and only the last argument differs: true looks it up in the
// current language, false shows it as given, as a name from the book must be. The texts are fixed
// at creation, so going back to language 0 before the checks does not alter them.
TEST(WidgetKit, LabelsTranslateOnlyProgramTexts) {
  i18n::set_current_language(1);
  std::unique_ptr<QLabel> program(qtui::make_label(nullptr, "Сохранить", "caption", true));
  std::unique_ptr<QLabel> name(qtui::make_label(nullptr, "Сохранить", "", false));
  i18n::set_current_language(0);
  EXPECT_EQ(program->text(), QString::fromUtf8("Сақтау"));
  EXPECT_EQ(program->objectName(), QString::fromUtf8("caption"));
  EXPECT_EQ(name->text(), QString::fromUtf8("Сохранить"));
  EXPECT_TRUE(name->objectName().isEmpty());
  EXPECT_EQ(name->textFormat(), Qt::PlainText);
  EXPECT_TRUE(name->wordWrap());
}

// The cases leave 16 pixels of width and 40 of height for the frame: a room 800 wide gives at most
// 784, one 720 high at most 680. A room smaller than the frame, 10 x 20, would give negative sizes
// and is held at 1 x 1.
TEST(WidgetKit, ADialogIsNoLargerThanTheFreeAreaOfItsScreen) {
  struct Case {
    QSize wanted;
    QSize room;  // the screen less its task bar
    QSize size;
  };
  const Case cases[] = {{{990, 720}, {1920, 1040}, {990, 720}},  // room enough: its own size
                        {{990, 720}, {1280, 720}, {990, 680}},   // the frame's title bar stays on screen
                        {{890, 690}, {800, 800}, {784, 690}},
                        {{1006, 760}, {1022, 800}, {1006, 760}},  // exactly fits with the frame
                        {{620, 410}, {10, 20}, {1, 1}}};
  for (const Case& c : cases) EXPECT_EQ(qtui::dialog_size(c.wanted, c.room), c.size) << c.room.width();
}

// The lists of the pages open with every choice in sight, the box focused
// (as a click or Tab leaves it) or not, opened by the mouse and by the keys,
// in two languages at two window sizes. A list held half a row short showed
// its last choice behind a scroll arrow.
TEST(WidgetKit, APagesListShowsAllItsChoices) {
  // Puts the language back even when an ASSERT leaves the test early. It is declared before the
  // fixture and so destroyed after it, when the window is already gone.
  struct Restore {
    ~Restore() { i18n::apply_language(0); }
  } restore;
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  window.show();
  struct PageList {
    int page;
    const char* name;
  };
  // Each name has to be on the page with that number, or the lookup below gives null.
  const PageList lists[] = {{5, "interfaceLanguage"}, {2, "operationFilter"}, {1, "importSource"}};
  for (const int language : {0, 3}) {
    window.set_language(language);
    for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
      window.resize(size);
      for (const PageList& list : lists) {
        for (const bool by_keys : {false, true}) {
          SCOPED_TRACE(std::string(list.name) + " in " + std::string(i18n::language_code(language)) + " at " +
                       std::to_string(size.width()) + (by_keys ? ", Alt+Down" : ", a click"));
          // The box is looked up again in each round, after the page has been shown and pending
          // deletions have run, so that no pointer to an earlier page is used.
          window.show_page(list.page);
          testing::settle();
          auto* box = testing::find<QComboBox>(*window.page, list.name);
          ASSERT_NE(box, nullptr);
          box->setFocus(Qt::TabFocusReason);
          if (by_keys) QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
          else QTest::mouseClick(box, Qt::LeftButton);
          QAbstractItemView* view = box->view();
          // The list may appear on a later turn of the event loop; the settle() after it lets the
          // final geometry arrive before anything is measured.
          ASSERT_TRUE(testing::settle_until([view] { return view->isVisible(); }));
          testing::settle();
          // A maximum of 0 means that there is nothing to scroll. The loop below then checks that
          // each row lies wholly inside the visible area, since contains() refuses a row that is
          // cut off.
          EXPECT_EQ(view->verticalScrollBar()->maximum(), 0);
          const QRect shown = view->viewport()->rect();
          for (int row = 0; row < box->count(); ++row) {
            const QRect item = view->visualRect(box->model()->index(row, 0));
            EXPECT_TRUE(shown.contains(item)) << "row " << row << " of " << box->count();
            // Room for the text, as in a list of a dialog.
            EXPECT_GE(item.height(), box->fontMetrics().height() + 6);
          }
          // Closed before the next round, which has to open its list from the closed state.
          box->hidePopup();
          testing::settle();
        }
      }
    }
  }
}

}  // namespace
}  // namespace soleprop
