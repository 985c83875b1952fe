#include "ui/field_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/text_functions.h"
#include "test_support.h"
#include "translation/translation.h"
#include "ui/main_window.h"
#include "ui/operation_editor.h"
#include "ui/pages/employee_card.h"
#include "ui/pages/owner_payments_dialog.h"
#include "ui/widget_kit.h"
#include "ui/window_fixture.h"

namespace soleprop {
namespace {

using qtui::Field;

std::vector<Field> text_fields(int count) {
  std::vector<Field> fields;
  for (int i = 0; i < count; ++i) fields.push_back({"f" + std::to_string(i), "Показатель", std::to_string(i), 0, {}, {}});
  return fields;
}

QPushButton* dialog_button(QWidget* dialog, QDialogButtonBox::StandardButton which) {
  return dialog->findChild<QDialogButtonBox*>()->button(which);
}

struct GridCase {
  int fields;
  int columns;
  int rows;
  QSize size;
};

TEST(FieldDialog, GridAndSizeFollowTheFieldCount) {
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  // Height r x 65 + 70 within 180..690; width by the column count; no larger
  // than the free area of the window's screen (the test screen is 800 px wide).
  const GridCase cases[] = {{1, 1, 1, {480, 180}},   {7, 1, 7, {480, 525}},  {8, 2, 4, {690, 330}},
                            {20, 2, 10, {690, 690}}, {21, 3, 7, {890, 525}}, {40, 3, 14, {890, 690}}};
  for (const GridCase& c : cases) {
    SCOPED_TRACE(c.fields);
    bool seen = false;
    testing::answer_next_modal([&](QWidget* modal) {
      seen = true;
      EXPECT_EQ(modal->parentWidget(), &window);
      EXPECT_EQ(modal->size(), qtui::dialog_size(c.size, qtui::dialog_room(&window)));
      auto* grid = modal->findChild<QGridLayout*>();
      ASSERT_NE(grid, nullptr);
      EXPECT_EQ(grid->spacing(), 12);
      EXPECT_EQ(grid->rowStretch(c.rows), 1);
      // Fields run down the first column, then the second.
      for (int i = 0; i < c.fields; ++i) {
        auto* edit = modal->findChild<QLineEdit*>(QString::fromStdString("f" + std::to_string(i)));
        ASSERT_NE(edit, nullptr);
        int row = -1, column = -1, row_span = 0, column_span = 0;
        for (int item = 0; item < grid->count(); ++item) {
          auto* cell = grid->itemAt(item)->layout();
          if (cell != nullptr && cell->indexOf(edit) >= 0) grid->getItemPosition(item, &row, &column, &row_span, &column_span);
        }
        EXPECT_EQ(row, i % c.rows) << i;
        EXPECT_EQ(column, i / c.rows) << i;
      }
      EXPECT_EQ(grid->columnCount(), c.columns);
      dialog_button(modal, QDialogButtonBox::Cancel)->click();
    });
    EXPECT_FALSE(window.edit("Показатель", text_fields(c.fields), [](const json&) { FAIL(); }).has_value());
    EXPECT_TRUE(seen);
  }
}

TEST(FieldDialog, EditorsStartFromTheirValuesAndReturnThem) {
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  const std::vector<qtui::FieldOption> options = {{"bank", "Расчётный счёт", true}, {"cash", "ИП Сапарова", false}};
  std::vector<Field> fields = {
      {"on", "Показатель", "on", 1, {}, {}},
      {"capital", "Показатель", "True", 1, {}, {}},
      {"one", "Показатель", "1", 1, {}, {}},
      {"choice", "Показатель", "nothing", 2, options, {}},
      {"picked", "Показатель", "cash", 2, options, {}},
      {"note", "Показатель", "две\nстроки", 3, {}, {}},
      {"fixed", "Показатель", "только чтение", 4, {}, {}},
      {"text", "Показатель", "Текст", 0, {}, {}},
  };
  testing::answer_next_modal([&](QWidget* modal) {
    EXPECT_TRUE(modal->findChild<QCheckBox*>("on")->isChecked());
    EXPECT_FALSE(modal->findChild<QCheckBox*>("capital")->isChecked());
    EXPECT_TRUE(modal->findChild<QCheckBox*>("one")->isChecked());
    auto* choice = modal->findChild<QComboBox*>("choice");
    EXPECT_EQ(choice->currentIndex(), 0);
    EXPECT_EQ(choice->itemText(1), QString::fromUtf8("ИП Сапарова"));
    EXPECT_EQ(modal->findChild<QComboBox*>("picked")->currentIndex(), 1);
    EXPECT_EQ(modal->findChild<QPlainTextEdit*>("note")->height(), 78);
    auto* fixed = modal->findChild<QLineEdit*>("fixed");
    EXPECT_TRUE(fixed->isReadOnly());
    auto* text = modal->findChild<QLineEdit*>("text");
    EXPECT_EQ(text->maxLength(), 10000);
    EXPECT_EQ(text->accessibleName(), qtui::tr("Показатель"));
    bool has_buddy = false;
    for (QLabel* label : modal->findChildren<QLabel*>())
      if (label->buddy() == text) has_buddy = label->text() == qtui::tr("Показатель");
    EXPECT_TRUE(has_buddy);
    // A check box's caption stands beside it, not above: the box carries it as its name.
    auto* on = modal->findChild<QCheckBox*>("on");
    EXPECT_EQ(on->accessibleName(), qtui::tr("Показатель"));
    for (QLabel* label : modal->findChildren<QLabel*>()) {
      if (label->buddy() != on) continue;
      EXPECT_EQ(label->text(), qtui::tr("Показатель"));
      EXPECT_GE(label->geometry().left(), on->geometry().right());
      EXPECT_EQ(label->parentWidget(), on->parentWidget());
    }
    EXPECT_EQ(dialog_button(modal, QDialogButtonBox::Save)->text(), qtui::tr("Сохранить"));
    EXPECT_EQ(dialog_button(modal, QDialogButtonBox::Cancel)->text(), qtui::tr("Отмена"));
    dialog_button(modal, QDialogButtonBox::Save)->click();
  });
  const auto result = window.edit("Показатель", fields, {});
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, json({{"on", true},
                           {"capital", false},
                           {"one", true},
                           {"choice", "bank"},
                           {"picked", "cash"},
                           {"note", "две\nстроки"},
                           {"fixed", "только чтение"},
                           {"text", "Текст"}}));
}

// Where a check box's picture holds ink (pixels well darker than its
// background): the frame of the box at the left, then its caption.
struct CheckBoxInk {
  int box_left = -1, box_right = -1, box_top = -1, box_bottom = -1;
  int caption_left = -1, caption_top = -1, caption_bottom = -1;
  int box_middle() const { return (box_top + box_bottom) / 2; }
};

CheckBoxInk ink_of(QWidget* box) {
  const QImage image = box->grab().toImage();
  const int background = qGray(box->palette().color(QPalette::Window).rgb());
  const auto ink = [&](int x, int y) { return qGray(image.pixel(x, y)) < background - 48; };
  const auto column_inked = [&](int x) {
    for (int y = 0; y < image.height(); ++y)
      if (ink(x, y)) return true;
    return false;
  };
  CheckBoxInk found;
  int x = 0;
  while (x < image.width() && !column_inked(x)) ++x;
  found.box_left = x;
  while (x < image.width() && column_inked(x)) ++x;
  found.box_right = x - 1;
  while (x < image.width() && !column_inked(x)) ++x;
  if (x < image.width()) found.caption_left = x;
  for (int y = 0; y < image.height(); ++y) {
    for (int cx = 0; cx < image.width(); ++cx) {
      if (!ink(cx, y)) continue;
      const bool in_box = cx >= found.box_left && cx <= found.box_right;
      if (in_box && found.box_top < 0) found.box_top = y;
      if (in_box) found.box_bottom = y;
      if (!in_box && found.caption_left >= 0 && cx >= found.caption_left) {
        if (found.caption_top < 0) found.caption_top = y;
        found.caption_bottom = y;
      }
    }
  }
  return found;
}

QLabel* caption_of(QWidget* dialog, const char* key) {
  for (QLabel* label : dialog->findChildren<QLabel*>())
    if (label->buddy() != nullptr && label->buddy()->objectName() == QLatin1String(key)) return label;
  return nullptr;
}

// The caption beside a check box (the label that names the box).
QLabel* check_caption(QCheckBox* box) {
  for (QLabel* label : box->parentWidget()->findChildren<QLabel*>())
    if (label->buddy() == box) return label;
  return nullptr;
}

// A click at a point of a check box's row, given to the widget there as the window would.
void click_row(QWidget* row, QPoint at) {
  QWidget* target = row->childAt(at);
  if (target == nullptr) target = row;
  QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(row, at));
}

// A caption wider than its column wraps beside its box, which stands on the
// first line where a plain check box puts it beside a caption of one line; the
// caption starts where a plain one starts, the box lines up with the captions
// of the other column, nothing runs past the dialog, and a click on the text
// toggles the box.
TEST(FieldDialog, ALongCheckBoxCaptionWrapsBesideItsBox) {
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  struct Case {
    int text_fields;  // 7: two columns of five rows; 3: one column
    std::string caption;
  };
  const Case cases[] = {
      {7, "Освобождение от обязательных пенсионных взносов работодателя за работника с инвалидностью"},
      {7, "Daromad nol boʻlsa ham ish beruvchining majburiy pensiya badallarini toʻlash"},
      {3, "Жұмыс берушінің міндетті зейнетақы жарналарынан босату, мүгедектігі бар қызметкер үшін, "
          "табыс нөлге тең болса да төлеу"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    std::vector<Field> fields = text_fields(c.text_fields);
    fields.push_back({"long", c.caption, "", 1, {}, {}});
    fields.push_back({"short", "Показатель", "", 1, {}, {}});
    bool checked_by_caption = false;
    const auto inspect = [&](QWidget* modal) {
      auto* box = modal->findChild<QCheckBox*>("long");
      ASSERT_NE(box, nullptr);
      QWidget* row = box->parentWidget();
      ASSERT_NE(check_caption(box), nullptr);
      EXPECT_EQ(check_caption(box)->text(), QString::fromStdString(c.caption));
      EXPECT_EQ(box->accessibleName(), QString::fromStdString(c.caption));
      EXPECT_FALSE(modal->findChild<QScrollArea*>()->horizontalScrollBar()->isVisible());
      EXPECT_LE(row->mapTo(modal, QPoint(row->width(), 0)).x(), modal->width() - 9);

      // A plain check box of one line in the same dialog, painted by the style.
      QCheckBox plain(qtui::tr("Показатель"), modal);
      plain.adjustSize();
      const CheckBoxInk wrapped = ink_of(row);
      const CheckBoxInk one_line = ink_of(&plain);
      ASSERT_GE(wrapped.caption_left, 0) << "no caption beside the box";
      EXPECT_GT(wrapped.caption_bottom - wrapped.caption_top, box->fontMetrics().lineSpacing()) << "not wrapped";
      EXPECT_NEAR(wrapped.box_middle() - wrapped.caption_top, one_line.box_middle() - one_line.caption_top, 1);
      EXPECT_NEAR(wrapped.caption_left - wrapped.box_left, one_line.caption_left - one_line.box_left, 2);
      EXPECT_NEAR(wrapped.box_right - wrapped.box_left, one_line.box_right - one_line.box_left, 1);
      // In two columns of five rows the long box is field 7, in the row of field 2: its top
      // is the top of that field's caption.
      if (c.text_fields == 7) {
        QLabel* beside = caption_of(modal, "f2");
        ASSERT_NE(beside, nullptr);
        EXPECT_EQ(row->mapTo(modal, QPoint(0, 0)).y(), beside->mapTo(modal, QPoint(0, 0)).y());
      }

      click_row(row, QPoint(wrapped.caption_left + 4, wrapped.caption_bottom - 2));
      checked_by_caption = box->isChecked();
      auto* short_box = modal->findChild<QCheckBox*>("short");
      click_row(short_box->parentWidget(), short_box->geometry().center());
    };
    testing::answer_next_modal([&](QWidget* modal) {
      inspect(modal);
      dialog_button(modal, QDialogButtonBox::Save)->click();
    });
    const auto result = window.edit("Показатель", fields, {});
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(checked_by_caption);
    EXPECT_EQ(result->at("long"), true);
    EXPECT_EQ(result->at("short"), true);
  }
}

// Only the box and its caption's text toggle it, as on a plain check box: a
// click in the blank room right of a short caption leaves it as it was, and
// Space toggles the box that has the focus.
TEST(FieldDialog, OnlyTheBoxAndItsCaptionToggleACheckBox) {
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  std::vector<Field> fields = {{"short", "Показатель", "", 1, {}, {}}};
  testing::answer_next_modal([&](QWidget* modal) {
    auto* box = modal->findChild<QCheckBox*>("short");
    ASSERT_NE(box, nullptr);
    QWidget* row = box->parentWidget();
    QLabel* caption = check_caption(box);
    ASSERT_NE(caption, nullptr);
    const CheckBoxInk ink = ink_of(row);
    const int caption_right = caption->geometry().left() + caption->contentsMargins().left() +
                              caption->fontMetrics().horizontalAdvance(caption->text());
    const int middle = (ink.caption_top + ink.caption_bottom) / 2;
    // The row spans its column, far wider than the caption.
    ASSERT_GT(row->width() - 10, caption_right + 100);
    struct Click {
      const char* where;
      QPoint at;
      bool toggles;
    };
    const Click clicks[] = {
        {"blank room right of the caption", {row->width() - 10, middle}, false},
        {"just past the caption's end", {caption_right + 6, middle}, false},
        {"on the box", {(ink.box_left + ink.box_right) / 2, ink.box_middle()}, true},
        {"on the caption's text", {ink.caption_left + 4, middle}, true},
        {"on the caption's last letter", {caption_right - 2, middle}, true},
    };
    for (const Click& click : clicks) {
      const bool before = box->isChecked();
      click_row(row, click.at);
      EXPECT_EQ(box->isChecked(), click.toggles ? !before : before) << click.where;
    }
    const bool before = box->isChecked();
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_EQ(box->isChecked(), !before);
    dialog_button(modal, QDialogButtonBox::Cancel)->click();
  });
  EXPECT_FALSE(window.edit("Показатель", fields, {}).has_value());
}

// One line of a caption as it is painted: a band of pixel rows holding ink,
// and the leftmost and rightmost ink in it, in the caption's coordinates.
struct PaintedLine {
  int top = -1, bottom = -1, left = -1, right = -1;
  int middle() const { return (top + bottom) / 2; }
};

std::vector<PaintedLine> painted_lines(QLabel* caption) {
  const QImage image = caption->grab().toImage();
  const int background = qGray(caption->palette().color(QPalette::Window).rgb());
  std::vector<PaintedLine> lines;
  bool inside = false;
  for (int y = 0; y < image.height(); ++y) {
    int left = -1, right = -1;
    for (int x = 0; x < image.width(); ++x) {
      if (qGray(image.pixel(x, y)) >= background - 48) continue;
      if (left < 0) left = x;
      right = x;
    }
    if (left < 0) {
      inside = false;
      continue;
    }
    if (!inside) lines.push_back({y, y, left, right});
    PaintedLine& line = lines.back();
    line.bottom = y;
    line.left = std::min(line.left, left);
    line.right = std::max(line.right, right);
    inside = true;
  }
  return lines;
}

// Opens each real dialog with a long check-box caption (the employee card,
// the operation, the proprietor's payments) in each of `languages` and hands
// `look` the dialog's name, the dialog and that box; then cancels the dialog.
void in_captioned_dialogs(std::initializer_list<int> languages,
                          const std::function<void(const std::string&, QWidget*, QCheckBox*)>& look) {
  testing::WindowFixture fixture;
  testing::write_small_book(fixture.app());
  qtui::Window& window = fixture.window();
  const testing::LanguageScope restore(0);
  struct Dialog {
    const char* name;
    const char* key;
    std::function<void()> open;
  };
  const Dialog dialogs[] = {
      {"employee card", "foreign_worker", [&] { qtui::edit_employee(window, json::object()); }},
      {"operation", "exclude_profit", [&] { qtui::edit_operation(window, json::object()); }},
      {"owner payments", "suspended", [&] { qtui::edit_owner(window, window.snapshot.at("owner").at(0)); }},
  };
  for (const Dialog& dialog : dialogs) {
    for (const int language : languages) {
      i18n::set_current_language(language);
      bool seen = false;
      testing::answer_next_modal([&](QWidget* modal) {
        seen = true;
        auto* box = modal->findChild<QCheckBox*>(dialog.key);
        ASSERT_NE(box, nullptr);
        look(dialog.name, modal, box);
        dialog_button(modal, QDialogButtonBox::Cancel)->click();
      });
      dialog.open();
      EXPECT_TRUE(seen) << dialog.name;
      testing::settle();
    }
  }
}

// The long check-box captions as the user meets them in their dialogs: in
// each language and at several dialog widths, a click on any line of the
// caption's text toggles the box, and a click in the blank room right of its
// last, shorter line does not, however far from the text.
TEST(FieldDialog, AWrappedCaptionTogglesOnlyOnItsLinesInTheRealDialogs) {
  std::map<std::string, int> wrapped;
  in_captioned_dialogs({0, 1, 2, 3}, [&](const std::string& dialog, QWidget* modal, QCheckBox* box) {
    wrapped.try_emplace(dialog, 0);
    QLabel* caption = check_caption(box);
    ASSERT_NE(caption, nullptr);
    const int opened = modal->width();
    for (const int width : {opened, opened - 180, opened + 260}) {
      SCOPED_TRACE(dialog + ", language " + std::to_string(i18n::current_language()) + ", width " +
                   std::to_string(width));
      modal->resize(width, modal->height());
      testing::settle();
      const std::vector<PaintedLine> lines = painted_lines(caption);
      ASSERT_FALSE(lines.empty());
      if (lines.size() > 1) ++wrapped[dialog];
      struct Click {
        std::string where;
        QPoint at;
        bool toggles;
      };
      std::vector<Click> clicks;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        const PaintedLine& line = lines[i];
        clicks.push_back({"start of line " + std::to_string(i), {line.left + 3, line.middle()}, true});
        clicks.push_back({"end of line " + std::to_string(i), {line.right - 2, line.middle()}, true});
      }
      const PaintedLine& last = lines.back();
      for (const int beside : {8, 77, 157}) {
        const QPoint at(last.right + beside, last.middle());
        if (at.x() < caption->width())
          clicks.push_back({std::to_string(beside) + " px right of the last line", at, false});
      }
      // Below the text, where the caption's row is taller than its lines.
      if (last.bottom + 6 < caption->height())
        clicks.push_back({"below the last line", {last.left + 3, last.bottom + 6}, false});
      for (const Click& click : clicks) {
        const bool before = box->isChecked();
        QTest::mouseClick(caption, Qt::LeftButton, {}, click.at);
        EXPECT_EQ(box->isChecked(), click.toggles ? !before : before) << click.where;
      }
    }
  });
  // The caption wraps in some of them: the user clicked beside a wrapped caption's short last line.
  EXPECT_EQ(wrapped.size(), 3u);
  for (const auto& [dialog, count] : wrapped) EXPECT_GT(count, 0) << dialog;
}

// The pixels of a picture in the colour of the fields' focus ring (#5b9d83).
int ringed_pixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      count += std::abs(c.red() - 0x5b) + std::abs(c.green() - 0x9d) + std::abs(c.blue() - 0x83) < 60;
    }
  return count;
}

// A check box shows the focus as a ring as clear as the other fields' (it
// had been a one-pixel tint of the box's edge), in the real dialogs, in two
// languages at two widths of the dialog.
TEST(FieldDialog, ACheckBoxShowsTheFocusAsARing) {
  in_captioned_dialogs({1, 0}, [](const std::string& dialog, QWidget* modal, QCheckBox* box) {
    auto* other = modal->findChild<QLineEdit*>();
    ASSERT_NE(other, nullptr);
    const int opened = modal->width();
    for (const int width : {opened, opened + 260}) {
      SCOPED_TRACE(dialog + ", language " + std::to_string(i18n::current_language()) + ", width " +
                   std::to_string(width));
      modal->resize(width, modal->height());
      other->setFocus(Qt::TabFocusReason);
      testing::settle();
      const QImage before = testing::shown_on_parent(box);
      // By the keys, as the user reaches it.
      for (int step = 0; step < 30 && !box->hasFocus(); ++step)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      testing::settle();
      ASSERT_TRUE(box->hasFocus());
      // Two pixels all round the box, in the focus colour of the fields.
      const QImage focused = testing::shown_on_parent(box);
      const int box_side = std::min(box->width(), box->height()) - 2;
      EXPECT_GE(ringed_pixels(focused) - ringed_pixels(before), 2 * 4 * (box_side - 4));
      // The ring stands around the box without moving it or its caption.
      EXPECT_EQ(testing::shown_on_parent(box).size(), before.size());
    }
  });
}

TEST(FieldDialog, RefusalKeepsTheEntryUntilItIsCorrected) {
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  i18n::set_current_language(1);
  int calls = 0;
  const auto check = [&](const json& values) {
    ++calls;
    check_date(values.at("date").get<std::string>());
  };
  auto box = std::make_shared<testing::BoxSeen>();
  bool still_open = false;
  QString kept;
  testing::answer_next_modal([&](QWidget* modal) {
    auto* date = modal->findChild<QLineEdit*>("date");
    date->clear();
    QTest::keyClicks(date, "2026-13-01");
    testing::answer_next_box(box);
    QTest::mouseClick(dialog_button(modal, QDialogButtonBox::Save), Qt::LeftButton);
    still_open = modal->isVisible();
    kept = date->text();
    date->clear();
    QTest::keyClicks(date, "2026-02-28");
    QTest::mouseClick(dialog_button(modal, QDialogButtonBox::Save), Qt::LeftButton);
  });
  const auto result = window.edit("Показатель", {{"date", "Показатель", "", 0, {}, {}}}, check);
  i18n::set_current_language(0);
  EXPECT_TRUE(box->shown);
  EXPECT_EQ(box->title, QString::fromUtf8("Деректерді тексеріңіз"));
  EXPECT_EQ(box->format, Qt::PlainText);
  i18n::set_current_language(1);
  EXPECT_EQ(box->text.toStdString(), translate("Укажите действительную дату."));
  i18n::set_current_language(0);
  EXPECT_TRUE(still_open);
  EXPECT_EQ(kept, QString::fromUtf8("2026-13-01"));
  EXPECT_EQ(calls, 2);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->at("date"), "2026-02-28");
}

TEST(FieldDialog, CancelAndEscapeGiveNothingWithoutCallingBack) {
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  testing::answer_next_modal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
  EXPECT_FALSE(window.edit("Показатель", text_fields(2), [](const json&) { FAIL(); }).has_value());
}


// Stored periods that the checks refuse fail the dialog before it is shown; the
// widgets made so far go with it (the leak checker would report them otherwise).
TEST(FieldDialog, AnEditorThatCannotBeBuiltFailsTheDialogWithoutLeavingWidgets) {
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  std::vector<Field> fields = text_fields(3);
  fields.push_back({"benefits", "Пенсия", "", qtui::field_employee_pension, {}, json{{"periods", "не список"}}});
  EXPECT_THROW(window.edit("Показатель", fields, [](const json&) { FAIL(); }), std::exception);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Types any text, letters beyond ASCII included, into the widget.
void type_letters(QWidget* widget, const QString& text) {
  for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// The dialogs open with the keyboard in their first field that takes input:
// letters typed at once land there, in the page dialogs as in a dialog whose
// first field is read-only, and Tab from the last field comes back to the
// fields without stopping on the area that holds them.
TEST(FieldDialog, OpensWithTheKeyboardInTheFirstEditableField) {
  testing::WindowFixture fixture;
  testing::write_small_book(fixture.app());
  qtui::Window& window = fixture.window();
  window.show();
  struct Case {
    const char* page;    // the page button, or "" for a dialog built here
    const char* name;    // the object name of the button that opens it
    const char* button;  // and its text
    const char* first;   // the object name of the field that takes the keys
  };
  const Case cases[] = {
      {"Настройки", "", "Изменить реквизиты", "name"},
      {"Настройки", "", "Добавить точку", "point"},
      {"Зарплата", "", "Добавить сотрудника", "name"},
      {"Операции", "operationAdd", "Добавить операцию…", "kind"},
      {"", "", "", "ticked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    QString focused;
    QString typed;
    bool seen = false;
    testing::answer_next_modal([&](QWidget* dialog) {
      seen = true;
      QWidget* target = dialog->focusWidget();
      ASSERT_NE(target, nullptr);
      focused = target->objectName();
      if (auto* edit = qobject_cast<QLineEdit*>(target)) {
        type_letters(target, QStringLiteral("Жаңа"));
        typed = edit->text();
      } else if (auto* box = qobject_cast<QComboBox*>(target)) {
        // Typing an item's name picks it in a list.
        const QString income = box->itemText(box->findData(QStringLiteral("income")));
        type_letters(target, income);
        typed = box->currentData().toString();
      } else if (auto* check = qobject_cast<QCheckBox*>(target)) {
        QTest::keyClick(target, Qt::Key_Space);
        typed = check->isChecked() ? QStringLiteral("on") : QStringLiteral("off");
        // Round the focus chain once: it stops on fields and buttons only.
        for (int stop = 0; stop < 8; ++stop) {
          QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
          if (dialog->focusWidget() == target) break;
          EXPECT_EQ(qobject_cast<QScrollArea*>(dialog->focusWidget()), nullptr);
        }
        EXPECT_EQ(dialog->focusWidget(), target);
      }
      static_cast<QDialog*>(dialog)->reject();
    });
    if (*c.page != '\0') {
      testing::click(window, "nav", c.page);
      testing::click(window, c.name, c.button);
    } else {
      window.edit("Показатель", {{"kept", "Показатель", "1", qtui::field_read_only, {}, {}},
                                 {"ticked", "Показатель", "", qtui::field_check, {}, {}}},
                  {});
    }
    testing::settle();
    ASSERT_TRUE(seen);
    EXPECT_EQ(focused, QString::fromUtf8(c.first));
    if (std::string(c.first) == "kind") EXPECT_EQ(typed, QStringLiteral("income"));
    else if (std::string(c.first) == "ticked") EXPECT_EQ(typed, QStringLiteral("on"));
    else EXPECT_EQ(typed, QStringLiteral("Жаңа"));
  }
}

}  // namespace
}  // namespace soleprop
