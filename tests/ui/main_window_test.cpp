#include "ui/main_window.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCursor>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFrame>
#include <QImage>
#include <QListView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTableWidget>
#include <QHeaderView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/json_readers.h"
#include "core/text_functions.h"
#include "translation/interface_language.h"
#include "ui/date_edit.h"
#include "ui/files.h"
#include "ui/widget_kit.h"
#include "window_fixture.h"

namespace soleprop {
namespace {

using namespace std::chrono_literals;

qtui::DateEdit* date_edit(const qtui::Window& window, const char* accessible_name) {
  for (qtui::DateEdit* edit : window.findChildren<qtui::DateEdit*>()) {
    if (edit->accessibleName() == QString::fromUtf8(accessible_name)) return edit;
  }
  return nullptr;
}

QWidget* period_bar(const qtui::Window& window) {
  qtui::DateEdit* start = date_edit(window, "Начало периода");
  return start != nullptr ? start->parentWidget() : nullptr;
}

// Ends the current test's window and book with the interface language it began with.
struct RussianScope {
  ~RussianScope() { i18n::apply_language(0); }
};

TEST(MainWindow, OpensOnTheCurrentMonthWithTheSidebarHeaderAndPeriodBar) {
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  EXPECT_EQ(window.period_end, today());
  EXPECT_EQ(window.period_start, today().substr(0, 8) + "01");
  EXPECT_EQ(window.snapshot.at("start"), window.period_start);
  EXPECT_TRUE(window.view_state.is_object() && window.view_state.empty());
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.minimumSize(), qtui::smallest_window_size(window.screen()->availableGeometry().size()));
  EXPECT_EQ(window.size(), qtui::first_window_size(window.screen()->availableGeometry().size()));
  EXPECT_TRUE(window.acceptDrops());
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Тамерикс"));
  EXPECT_EQ(window.centralWidget()->objectName(), QStringLiteral("appRoot"));

  QStringList pages;
  for (QPushButton* button : testing::find_all<QPushButton>(window, "nav")) pages << button->text();
  EXPECT_EQ(pages, (QStringList{"Обзор", "Загрузка Kaspi", "Операции", "Зарплата", "Налоги и формы", "Настройки"}));
  EXPECT_TRUE(testing::find<QPushButton>(window, "nav", "Обзор")->isChecked());
  EXPECT_EQ(testing::find<QWidget>(window, "sidebar")->width(), 203);
  EXPECT_EQ(testing::text_of(testing::find(window, "title")), QStringLiteral("Обзор"));
  EXPECT_EQ(testing::text_of(testing::find(window, "business")), QStringLiteral("Локальная база"));
  EXPECT_EQ(testing::find<QLabel>(window, "business")->textFormat(), Qt::PlainText);
  EXPECT_TRUE(testing::find(window, "message")->isHidden());

  auto* banner = testing::find<QPushButton>(window, "velmoraBanner");
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->size(), QSize(177, 240));
  EXPECT_EQ(banner->iconSize(), QSize(173, 236));
  EXPECT_FALSE(banner->icon().availableSizes().isEmpty());
  EXPECT_TRUE(banner->toolTip().contains(QStringLiteral("velmora.kz")));

  ASSERT_NE(period_bar(window), nullptr);
  EXPECT_FALSE(period_bar(window)->isHidden());
  EXPECT_EQ(date_edit(window, "Начало периода")->date(), QDate::fromString(QString::fromStdString(window.period_start), Qt::ISODate));
  EXPECT_EQ(date_edit(window, "Конец периода")->displayFormat(), QStringLiteral("dd.MM.yyyy"));
  EXPECT_EQ(window.page->objectName(), QStringLiteral("page"));
  EXPECT_EQ(window.page->parentWidget(), testing::find<QScrollArea>(window, "")->viewport());
}

// The sidebar keeps its width in every language: each page's name fits its
// button whole, checked or with the focus ring.
TEST(MainWindow, EveryLanguagesPageNamesFitTheSidebar) {
  for (int language = 0; language < 4; ++language) {
    const testing::LanguageScope scope(language);
    testing::WindowFixture fixture;
    qtui::Window& window = fixture.window();
    window.show();
    for (QPushButton* button : testing::find_all<QPushButton>(window, "nav")) {
      button->setFocus(Qt::TabFocusReason);
      testing::settle();
      EXPECT_LE(button->sizeHint().width(), button->width()) << language << ": " << button->text().toStdString();
    }
  }
}

TEST(MainWindow, TheFirstSizeFitsTheScreenAndKeepsTheSmallestSize) {
  struct Case {
    QSize available;  // the screen less its task bar, in the interface's own pixels
    QSize first;
    QSize smallest;
  };
  const Case cases[] = {
      {{1920, 1040}, {1260, 850}, {940, 620}},  // room enough: the usual sizes
      {{1366, 728}, {1260, 688}, {940, 620}},   // a laptop of 1366 x 768: the window and its frame fit
      {{1280, 800}, {1260, 760}, {940, 620}},
      {{1024, 728}, {1008, 688}, {940, 620}},
      {{1093, 582}, {1077, 542}, {940, 542}},   // 1366 x 728 at 125 %: even the smallest size is shorter
      {{911, 485}, {895, 445}, {895, 445}},     // 1366 x 728 at 150 %
      {{1280, 693}, {1260, 653}, {940, 620}},   // 1920 x 1040 at 150 %
      {{960, 520}, {944, 480}, {940, 480}},     // 1920 x 1040 at 200 %
      {{1280, 700}, {1260, 660}, {940, 620}},   // 2560 x 1400 at 200 %
      {{800, 560}, {784, 520}, {784, 520}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qtui::first_window_size(c.available), c.first) << c.available.width();
    EXPECT_EQ(qtui::smallest_window_size(c.available), c.smallest) << c.available.width();
  }

  // The window takes that size on its own screen, inside the screen's free area.
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  const QRect area = window.screen()->availableGeometry();
  EXPECT_EQ(window.size(), qtui::first_window_size(area.size()));
  EXPECT_GE(window.x(), area.x());
  EXPECT_GE(window.y(), area.y());
  EXPECT_EQ(window.minimumSize(), qtui::smallest_window_size(area.size()));
}

// Whether the widget lies whole inside the window's client area.
bool in_view(const qtui::Window& window, const QWidget* widget) {
  const QRect place(widget->mapTo(&window, QPoint(0, 0)), widget->size());
  return widget->isVisible() && window.rect().contains(place);
}

// The window on the free areas of the usual screens and scales, at its first
// and at its smallest size there: it fits with its frame, and the status line,
// the page buttons, the period bar's fields and buttons stay in view; the
// partner's banner is whole or steps aside.
TEST(MainWindow, AtEveryScreenAndScaleTheStatusLineStaysInView) {
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  window.show();
  window.show_message("Операция сохранена.");
  // The screen less its task bar, in the interface's own pixels: 1366 x 728 at
  // 100, 125 and 150 %, 1920 x 1040 at 150 and 200 %, 2560 x 1400 at 200 %.
  const QSize areas[] = {{1366, 728}, {1093, 582}, {911, 485}, {1280, 693}, {960, 520}, {1280, 700}};
  for (const QSize& area : areas) {
    window.setMinimumSize(qtui::smallest_window_size(area));
    for (const QSize& size : {qtui::first_window_size(area), qtui::smallest_window_size(area)}) {
      SCOPED_TRACE(std::to_string(area.width()) + "x" + std::to_string(area.height()) + " at " +
                   std::to_string(size.width()) + "x" + std::to_string(size.height()));
      window.resize(size);
      testing::settle();
      EXPECT_EQ(window.size(), size);
      EXPECT_LE(size.width() + qtui::window_frame.width(), area.width());
      EXPECT_LE(size.height() + qtui::window_frame.height(), area.height());
      EXPECT_TRUE(in_view(window, testing::find(window, "message")));
      for (QWidget* button : testing::find_all<QPushButton>(window, "nav")) EXPECT_TRUE(in_view(window, button));
      auto* banner = testing::find<QPushButton>(window, "velmoraBanner");
      EXPECT_TRUE(banner->isHidden() || in_view(window, banner));
      for (const char* name : {"Начало периода", "Конец периода"}) {
        QWidget* field = date_edit(window, name);
        EXPECT_TRUE(in_view(window, field)) << name;
        EXPECT_GE(field->width(), field->sizeHint().width()) << name;
      }
      EXPECT_TRUE(in_view(window, testing::find<QPushButton>(window, "", "Показать")));
    }
  }
  // Room enough again: the banner comes back.
  window.setMinimumSize(qtui::smallest_window_size({1920, 1040}));
  window.resize(1260, 850);
  testing::settle();
  EXPECT_TRUE(in_view(window, testing::find<QPushButton>(window, "velmoraBanner")));
}

// The first window on the screen it opens on, whatever screen and scale the
// test runs with (the screen-scale test runs this one on real scales).
TEST(MainWindow, TheFirstWindowFitsItsOwnScreen) {
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  const QScreen* screen = window.screen();
  ASSERT_NE(screen, nullptr);
  if (const QByteArray scale = qgetenv("TAMERIX_TEST_SCALE"); !scale.isEmpty()) {
    EXPECT_DOUBLE_EQ(screen->devicePixelRatio(), scale.toDouble());
  }
  const QRect area = screen->availableGeometry();
  window.show();
  window.show_message("Операция сохранена.");
  testing::settle();
  EXPECT_LE(window.width() + qtui::window_frame.width(), area.width());
  EXPECT_LE(window.height() + qtui::window_frame.height(), area.height());
  EXPECT_LE(window.minimumWidth() + qtui::window_frame.width(), area.width());
  EXPECT_LE(window.minimumHeight() + qtui::window_frame.height(), area.height());
  EXPECT_TRUE(in_view(window, testing::find(window, "message")));
}

// Sixteen more employees with their accruals of this month and twelve more
// sales points: the payroll and settings pages are taller than the window.
void write_staff(Application& app) {
  for (int i = 0; i < 12; ++i)
    app.write("point_rate", {{"point", "Точка " + std::to_string(i + 1)}, {"year", today().substr(0, 4)}, {"city", "Алматы"}});
  for (int i = 0; i < 16; ++i) {
    const std::int64_t id = app.write("employee", {{"name", "Сотрудник " + std::to_string(i + 1)},
                                                  {"iin", "9505054" + std::to_string(10000 + i)},
                                                  {"birth", "1995-05-05"},
                                                  {"salary", "180000"}})
                                .at("id");
    app.write("payroll", {{"month", today().substr(0, 7)}, {"employee", id}, {"gross", "180000"}});
  }
}

// Every rebuild of the page the user is on keeps the place they scrolled to,
// once the page has its final height; another page starts at its top.
TEST(MainWindow, ARebuiltPageKeepsItsScrollPlace) {
  const RussianScope russian;
  testing::WindowFixture fixture;
  testing::write_small_book(fixture.app());
  write_staff(fixture.app());
  qtui::Window& window = fixture.window();
  window.resize(940, 620);
  window.show();
  QScrollBar* bar = testing::find<QScrollArea>(window, "")->verticalScrollBar();
  struct Case {
    const char* page;
    int position;
    const char* action;
  };
  const Case cases[] = {{"Зарплата", 600, "rebuild"}, {"Зарплата", 600, "refresh"},
                        {"Зарплата", 600, "same page"}, {"Настройки", 300, "rebuild"},
                        {"Настройки", 300, "language"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.page) + ", " + c.action);
    testing::click(window, "nav", c.page);
    testing::settle();
    bar = testing::find<QScrollArea>(window, "")->verticalScrollBar();
    ASSERT_TRUE(testing::settle_until([&] { return bar->maximum() > c.position; })) << bar->maximum();
    bar->setValue(c.position);
    const std::string action = c.action;
    if (action == "rebuild") window.rebuild_page();
    if (action == "refresh") window.refresh();
    if (action == "same page") testing::click(window, "nav", c.page);
    if (action == "language") {
      window.set_language(2);
      testing::settle(50);
      window.set_language(0);
    }
    testing::settle();
    bar = testing::find<QScrollArea>(window, "")->verticalScrollBar();
    testing::settle_until([&] { return bar->value() == c.position; });
    EXPECT_EQ(bar->value(), c.position);
  }
  testing::click(window, "nav", "Зарплата");
  testing::settle(50);
  EXPECT_EQ(bar->value(), 0);
}

TEST(MainWindow, TheProprietorsNameStandsInTheHeader) {
  testing::WindowFixture fixture;
  testing::write_small_book(fixture.app());
  EXPECT_EQ(testing::text_of(testing::find(fixture.window(), "business")), QStringLiteral("ИП Сапарова А. К."));
}

// The contrast of two painted colours, 1 (the same) to 21 (black on white).
double contrast(QColor a, QColor b) {
  const auto luminance = [](QColor c) {
    const auto channel = [](int value) {
      const double v = value / 255.0;
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The strongest contrast against `background` among the pixels of `area`.
double strongest_contrast(const QImage& image, QRect area, QColor background) {
  double strongest = 1;
  area = area.intersected(image.rect());
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      strongest = std::max(strongest, contrast(image.pixelColor(x, y), background));
  return strongest;
}

// What a widget shows of the window's picture: its own rectangle, cut out of
// the whole window painted, so that it stands on what lies beneath it.
QImage seen_in_window(QWidget* widget) {
  QWidget* window = widget->window();
  return window->grab().toImage().copy(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()));
}

// The colour most pixels of a picture have: what it is painted on.
QColor ground_of(const QImage& image) {
  std::map<QRgb, int> counts;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y) | 0xff000000u];
  const auto most = std::max_element(counts.begin(), counts.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
  return most != counts.end() ? QColor(most->first) : QColor();
}

// The window's look as the user meets it: the dark green sidebar with light
// page buttons, the light page with white cards and the profit on green,
// primary buttons dark green with white text,
// plain buttons white, warnings on amber, tables white with a tinted header
// and alternate rows, and every text readable on its ground.
TEST(MainWindow, TheWindowShowsItsGreenLookWithReadableTexts) {
  testing::WindowFixture fixture;
  testing::write_small_book(fixture.app());
  qtui::Window& window = fixture.window();
  window.resize(1260, 850);
  window.show();
  testing::settle();
  // The ground a widget shows and how strongly its text stands out from it.
  const auto expect_ground = [](QWidget* widget, const char* colour, double text, const char* what) {
    ASSERT_NE(widget, nullptr) << what;
    const QImage image = seen_in_window(widget);
    const QColor ground = ground_of(image);
    EXPECT_EQ(ground.name(), QString::fromLatin1(colour)) << what;
    if (text > 0) {
      EXPECT_GE(strongest_contrast(image, image.rect(), ground), text) << what;
    }
  };
  expect_ground(testing::find(window, "sidebar"), "#193a2f", 0, "sidebar");
  expect_ground(testing::find<QPushButton>(window, "nav", "Обзор"), "#315348", 7.0, "the page's own button");
  expect_ground(testing::find<QPushButton>(window, "nav", "Операции"), "#193a2f", 7.0, "another page's button");
  expect_ground(testing::find(window, "title"), "#f3f7f3", 12.0, "title");
  expect_ground(testing::find(*window.page, "card"), "#ffffff", 7.0, "card");
  expect_ground(testing::find(*window.page, "profitCard"), "#ddeddd", 7.0, "profit card");
  QPushButton* primary = nullptr;
  QPushButton* plain = nullptr;
  for (QPushButton* button : window.page->findChildren<QPushButton*>()) {
    if (!button->isVisible()) continue;
    if (button->property("primary").toBool()) primary = primary != nullptr ? primary : button;
    else plain = plain != nullptr ? plain : button;
  }
  expect_ground(primary, "#205747", 7.0, "primary button");
  expect_ground(plain, "#ffffff", 7.0, "plain button");
  QLabel* warning = qtui::make_label(&window, "Проверьте начало и конец периода.", "warning", true);
  window.page_layout->addWidget(warning);
  testing::settle();
  expect_ground(warning, "#fff3d8", 6.0, "warning");

  // A year of the proprietor's payments: rows enough to alternate.
  testing::click(window, "", "Год");
  testing::click(window, "nav", "Налоги и формы");
  testing::settle();
  testing::settle();
  auto* table = testing::find<QTableWidget>(*window.page, "ownerPayments");
  ASSERT_NE(table, nullptr);
  ASSERT_GT(table->rowCount(), 1);
  expect_ground(table->horizontalHeader()->viewport(), "#eaf1ea", 7.0, "table header");
  const QImage rows = table->viewport()->grab().toImage();
  const QRect first = table->visualItemRect(table->item(0, 0));
  EXPECT_EQ(rows.pixelColor(first.right() - 2, first.top() + 2).name(), QStringLiteral("#ffffff"));
  const QRect second = table->visualItemRect(table->item(1, 0));
  EXPECT_EQ(rows.pixelColor(second.right() - 2, second.top() + 2).name(), QStringLiteral("#f4f8f4"));
  EXPECT_GE(strongest_contrast(rows, first, QColor(0xffffff)), 7.0);
}

TEST(MainWindow, FileDialogsKeepTheirOwnPlacesListAndTheSidebarStaysGreen) {
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  window.show();
  testing::settle();
  // The window's own sidebar, in its left margin.
  const QImage sidebar = testing::find<QFrame>(window, "sidebar")->grab().toImage();
  EXPECT_EQ(sidebar.pixelColor(5, sidebar.height() / 2), QColor(QStringLiteral("#193a2f")));

  // The toolkit's file dialog over the window, as the import page opens it.
  bool seen = false;
  testing::answer_next_modal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->parentWidget(), &window);
    auto* places = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
    ASSERT_NE(places, nullptr);
    ASSERT_GT(places->model()->rowCount(), 0);
    testing::settle(50);
    const QImage image = places->viewport()->grab().toImage();
    for (int row = 0; row < places->model()->rowCount(); ++row) {
      const QModelIndex index = places->model()->index(row, 0);
      const QString name = index.data().toString();
      if (name.isEmpty()) continue;
      seen = true;
      const QRect item = places->visualRect(index);
      // Past the end of the name the item shows its background.
      const QColor background = image.pixelColor(item.right() - 2, item.center().y());
      EXPECT_NE(background, QColor(QStringLiteral("#193a2f"))) << name.toStdString();
      // The end of the name: the rightmost half of its width up to its last painted pixel, clear of the icon.
      int last = item.left();
      for (int x = item.left(); x < item.right() - 2; ++x)
        for (int y = item.top(); y <= item.bottom(); ++y)
          if (image.pixelColor(x, y) != background) last = x;
      const int half = places->fontMetrics().horizontalAdvance(name) / 2;
      const QRect text_end(last - half, item.top(), half + 1, item.height());
      EXPECT_GE(strongest_contrast(image, text_end, background), 7.0) << name.toStdString();
    }
    dialog->reject();
  });
  EXPECT_EQ(qtui::open_file_dialog(&window, {{"*.csv", "Выписка", true}}), std::nullopt);
  EXPECT_TRUE(seen);
}

// What a scroll bar paints: where the style puts its handle, and the colours
// in the middle of the handle and of the longer stretch of track beside it.
struct PaintedBar {
  QRect handle;
  QColor handle_colour;
  QColor track_colour;
};

PaintedBar painted(QScrollBar& bar) {
  QStyleOptionSlider option;
  option.initFrom(&bar);
  option.subControls = QStyle::SC_All;
  option.orientation = bar.orientation();
  option.minimum = bar.minimum();
  option.maximum = bar.maximum();
  option.sliderPosition = bar.sliderPosition();
  option.sliderValue = bar.value();
  option.singleStep = bar.singleStep();
  option.pageStep = bar.pageStep();
  PaintedBar seen;
  seen.handle = bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
  const QImage image = bar.grab().toImage();
  const bool vertical = bar.orientation() == Qt::Vertical;
  const QPoint middle = bar.rect().center();
  seen.handle_colour = image.pixelColor(seen.handle.center());
  const int before = vertical ? seen.handle.top() : seen.handle.left();
  const int after = vertical ? bar.height() - seen.handle.bottom() : bar.width() - seen.handle.right();
  const int along = before > after ? before / 2 : (vertical ? seen.handle.bottom() : seen.handle.right()) + after / 2;
  seen.track_colour = image.pixelColor(vertical ? QPoint(middle.x(), along) : QPoint(along, middle.y()));
  return seen;
}

// The handle stands out from its track, darker than it (so that the track never
// reads as the handle), and the track from what lies beside the bar.
void expect_handle_stands_out(QScrollBar& bar, QColor beside, const std::string& where) {
  SCOPED_TRACE(where);
  // The mouse elsewhere first, so that the bar starts without it.
  QTest::mouseMove(bar.window(), QPoint(1, 1));
  testing::settle(20);
  const PaintedBar normal = painted(bar);
  EXPECT_GE(contrast(normal.handle_colour, normal.track_colour), 3.0);
  EXPECT_LT(normal.handle_colour.lightness(), normal.track_colour.lightness());
  EXPECT_GE(contrast(normal.track_colour, beside), 1.1);

  // Under the mouse and while dragged the handle changes and still stands out.
  QTest::mouseMove(&bar, normal.handle.center());
  testing::settle(20);
  const PaintedBar hovered = painted(bar);
  EXPECT_NE(hovered.handle_colour, normal.handle_colour);
  EXPECT_GE(contrast(hovered.handle_colour, hovered.track_colour), 3.0);
  QTest::mousePress(&bar, Qt::LeftButton, {}, normal.handle.center());
  testing::settle(20);
  ASSERT_TRUE(bar.isSliderDown());
  const PaintedBar pressed = painted(bar);
  EXPECT_NE(pressed.handle_colour, hovered.handle_colour);
  EXPECT_NE(pressed.handle_colour, normal.handle_colour);
  EXPECT_GE(contrast(pressed.handle_colour, pressed.track_colour), 3.0);
  QTest::mouseRelease(&bar, Qt::LeftButton, {}, normal.handle.center());
  testing::settle(20);
}

TEST(MainWindow, ScrollBarsShowTheirHandleWhereThePageIs) {
  testing::WindowFixture fixture;
  testing::write_small_book(fixture.app());
  write_staff(fixture.app());
  qtui::Window& window = fixture.window();
  {
    // A dialog of the window: both bars of a long text that does not wrap. The
    // window stays hidden meanwhile, so that the mouse reaches the dialog.
    QDialog dialog(&window);
    auto* text = new QPlainTextEdit(&dialog);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    QString lines;
    for (int i = 0; i < 60; ++i) lines += QStringLiteral("Строка %1 ").arg(i).repeated(12) + QLatin1Char('\n');
    text->setPlainText(lines);
    (new QVBoxLayout(&dialog))->addWidget(text);
    dialog.resize(420, 300);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    testing::settle(20);
    const QColor text_colour = text->viewport()->grab().toImage().pixelColor(1, 1);
    for (QScrollBar* bar : {text->verticalScrollBar(), text->horizontalScrollBar()}) {
      ASSERT_TRUE(bar->isVisible());
      EXPECT_LE(painted(*bar).handle.topLeft().manhattanLength(), 4);
      expect_handle_stands_out(*bar, text_colour, bar->orientation() == Qt::Vertical ? "dialog, vertical" : "dialog, horizontal");
    }
  }

  window.resize(940, 620);
  window.show();
  testing::click(window, "nav", "Зарплата");
  QScrollBar* bar = testing::find<QScrollArea>(window, "")->verticalScrollBar();
  ASSERT_TRUE(testing::settle_until([&] { return bar->isVisible() && bar->maximum() > 300; }));
  // The page beside the bar, right of its cards.
  const QImage page = testing::find<QScrollArea>(window, "")->viewport()->grab().toImage();
  const QColor page_colour = page.pixelColor(page.width() - 1, page.height() / 2);
  // At the top of the page the handle stands at the top of the bar, at the end at its bottom.
  bar->setValue(0);
  testing::settle();
  const PaintedBar top = painted(*bar);
  EXPECT_LE(top.handle.top(), 2);
  EXPECT_LT(top.handle.bottom(), bar->height() - 3);
  expect_handle_stands_out(*bar, page_colour, "page, top");
  bar->setValue(bar->maximum());
  testing::settle();
  const PaintedBar end = painted(*bar);
  EXPECT_GE(end.handle.bottom(), bar->height() - 3);
  EXPECT_GT(end.handle.top(), 2);
  expect_handle_stands_out(*bar, page_colour, "page, end");
}

TEST(MainWindow, PresetsSelectTheBlockAroundTheEndDate) {
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  struct Case {
    const char* button;
    QDate end;
    const char* from;
    const char* to;
  };
  const Case cases[] = {{"Квартал", QDate(2026, 5, 15), "2026-04-01", "2026-06-30"},
                        {"Месяц", QDate(2026, 1, 31), "2026-01-01", "2026-01-31"},
                        {"Месяц", QDate(2024, 2, 10), "2024-02-01", "2024-02-29"},
                        {"Полугодие", QDate(2026, 8, 10), "2026-07-01", "2026-12-31"},
                        {"Полугодие", QDate(2026, 6, 30), "2026-01-01", "2026-06-30"},
                        {"Год", QDate(2025, 3, 3), "2025-01-01", "2025-12-31"}};
  for (const Case& c : cases) {
    date_edit(window, "Конец периода")->setDate(c.end);
    testing::click(window, "", c.button);
    EXPECT_EQ(window.period_start, c.from) << c.button;
    EXPECT_EQ(window.period_end, c.to) << c.button;
    EXPECT_EQ(window.snapshot.at("start"), c.from);
    EXPECT_EQ(window.snapshot.at("end"), c.to);
    EXPECT_EQ(date_edit(window, "Начало периода")->date().toString(Qt::ISODate), QString::fromLatin1(c.from));
  }
}

TEST(MainWindow, APeriodOfNineCalendarYearsIsTheLongest) {
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  qtui::DateEdit* start = date_edit(window, "Начало периода");
  qtui::DateEdit* end = date_edit(window, "Конец периода");

  start->setDate(QDate(2018, 1, 1));
  end->setDate(QDate(2026, 12, 31));
  testing::click(window, "", "Показать");
  EXPECT_EQ(window.period_start, "2018-01-01");
  EXPECT_EQ(window.snapshot.at("end"), "2026-12-31");

  const std::pair<QDate, QDate> refused[] = {{QDate(2017, 12, 31), QDate(2026, 1, 1)},
                                             {QDate(2026, 3, 2), QDate(2026, 3, 1)}};
  for (const auto& [from, to] : refused) {
    start->setDate(from);
    end->setDate(to);
    auto seen = std::make_shared<testing::BoxSeen>();
    testing::answer_next_box(seen);
    testing::click(window, "", "Показать");
    EXPECT_TRUE(seen->shown);
    EXPECT_EQ(seen->title, QStringLiteral("Тамерикс"));
    EXPECT_EQ(seen->text, QStringLiteral("Проверьте начало и конец периода."));
    EXPECT_EQ(seen->format, Qt::PlainText);
    EXPECT_EQ(window.period_start, "2018-01-01");
    EXPECT_EQ(window.period_end, "2026-12-31");
  }
}

TEST(MainWindow, PageButtonsSwitchTitleAndHideThePeriodBarOnImportAndSettings) {
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  struct Case {
    const char* button;
    int index;
    const char* subtitle;
    bool bar;
  };
  const Case cases[] = {{"Загрузка Kaspi", 1, "Выписка расчётного счёта и отчёт о продажах", false},
                        {"Операции", 2, "Операции по расчётному счёту и кассе", true},
                        {"Зарплата", 3, "Сотрудники, начисления и расчётные листки", true},
                        {"Налоги и формы", 4, "Расчёт по СНР, взносы ИП, формы 910.00 и 200.00", true},
                        {"Настройки", 5, "Реквизиты, ставки, торговые точки и резервная копия", false},
                        {"Обзор", 0, "Доходы, расходы и чистая прибыль за выбранный период", true}};
  for (const Case& c : cases) {
    const json before = window.snapshot;
    QWidget* old_page = window.page;
    auto seen = std::make_shared<testing::BoxSeen>();
    testing::answer_next_box(seen, 300);
    testing::click(window, "nav", c.button);
    EXPECT_EQ(window.current_page(), c.index);
    EXPECT_TRUE(testing::find<QPushButton>(window, "nav", c.button)->isChecked());
    EXPECT_EQ(testing::text_of(testing::find(window, "title")), QString::fromUtf8(c.button));
    EXPECT_EQ(testing::text_of(testing::find(window, "subtitle")), QString::fromUtf8(c.subtitle));
    EXPECT_EQ(period_bar(window)->isHidden(), !c.bar) << c.button;
    EXPECT_NE(window.page, old_page);
    EXPECT_EQ(window.snapshot, before);
    testing::settle(350);
  }
}

TEST(MainWindow, StatusLineShowsTranslatedMessagesAndHidesForAnEmptyOne) {
  const RussianScope russian;
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  window.show_message("Загружено операций: 3.");
  EXPECT_FALSE(testing::find(window, "message")->isHidden());
  EXPECT_EQ(testing::text_of(testing::find(window, "message")), QStringLiteral("Загружено операций: 3."));
  window.show_page(2);
  EXPECT_FALSE(testing::find(window, "message")->isHidden());
  window.show_message("");
  EXPECT_TRUE(testing::find(window, "message")->isHidden());
}

TEST(MainWindow, TheLanguageSwitchKeepsThePageAndTheShownDates) {
  const RussianScope russian;
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  window.show_page(5);
  date_edit(window, "Конец периода")->setDate(QDate(2026, 2, 20));
  const std::string stored_end = window.period_end;
  window.set_language(2);
  EXPECT_EQ(i18n::read_language(fixture.folder()), 2);
  EXPECT_EQ(window.current_page(), 5);
  EXPECT_EQ(testing::text_of(testing::find(window, "title")), QStringLiteral("Settings"));
  EXPECT_TRUE(testing::find<QPushButton>(window, "nav", "Settings")->isChecked());
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Tamerix"));
  qtui::DateEdit* end = window.findChildren<qtui::DateEdit*>().value(1);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->accessibleName(), QStringLiteral("End of period"));
  EXPECT_EQ(end->date(), QDate(2026, 2, 20));
  EXPECT_EQ(window.period_end, stored_end);
  EXPECT_TRUE(end->parentWidget()->isHidden());
  window.set_language(0);
  EXPECT_EQ(testing::text_of(testing::find(window, "title")), QStringLiteral("Настройки"));
}

TEST(MainWindow, AFailingFirstSnapshotOpensTheWindowAndSaysWhy) {
  testing::WindowFixture fixture;
  {
    Database book(fixture.folder());
    book.write_settings({{"profile",
                          {{"rules_url", testing::closed_rules_url},
                           {"opening_date", "2026-01-01"},
                           {"opening_bank", "сто тенге"}}}});
  }
  const std::string failure = testing::thrown_text<std::exception>(
      [&] { fixture.app().snapshot(today().substr(0, 8) + "01", today()); });
  ASSERT_NE(failure, "<no exception>");
  qtui::Window& window = fixture.window();
  EXPECT_TRUE(window.snapshot.is_object() && window.snapshot.empty());
  EXPECT_FALSE(testing::find(window, "message")->isHidden());
  EXPECT_EQ(testing::text_of(testing::find(window, "message")), QString::fromStdString(failure));
  ASSERT_NE(window.page, nullptr);
  EXPECT_NE(testing::find(*window.page, "profitCard"), nullptr);
}

// A book another program edited, in each interface language: a damaged
// record, or an accrual or card whose value the payroll cannot read, opens
// the window on empty pages and the status line names it; a damaged setting
// opens it on the figures made without it, and an operation the calculation
// cannot read on the lists without figures, named above them. No page then
// answers with a box.
TEST(MainWindow, ADamagedRecordOrSettingOpensTheWindowAndNamesIt) {
  const RussianScope russian;
  struct Case {
    int language;
    std::string sql;
    const char* named;  // the start of the message
    bool record;
  };
  const Case cases[] = {
      {3, R"(UPDATE payroll SET payload='{"gross":1e999}')", "№ 1 xodimning ", true},
      {1, "UPDATE operations SET payload='[]' WHERE id=2", "№ 2 операция жазбасы (operations кестесі)", true},
      {2, "UPDATE settings SET value='{' WHERE id='profile'", "The setting “profile” (Individual entrepreneur's details)",
       false},
      {0, R"(INSERT INTO settings VALUES('owner','{"2026-01":{"income":1e999}}'))", "Настройка «owner» (Платежи ИП", false},
      {2, R"(UPDATE operations SET payload=json_set(payload,'$.amount','сто') WHERE id=1)",
       "Transaction No. 1 (table operations): The calculation needs a whole number.", false},
      {0, R"(UPDATE employees SET payload=json_set(payload,'$.birth','x'))",
       "Сотрудник № 1 (Нурланова Асель), начисление за ", true},
  };
  for (const Case& c : cases) {
    testing::WindowFixture fixture;
    testing::write_small_book(fixture.app());
    testing::edit_book(fixture.folder(), c.sql);
    i18n::apply_language(c.language);
    qtui::Window& window = fixture.window();
    const QString named = QString::fromUtf8(c.named);
    const QLabel* status = testing::find<QLabel>(window, "message");
    EXPECT_EQ(status->isHidden(), !c.record) << c.named;
    if (c.record) {
      EXPECT_TRUE(window.snapshot.empty());
      EXPECT_TRUE(testing::text_of(status).startsWith(named)) << testing::text_of(status).toStdString();
    } else {
      EXPECT_TRUE(testing::text_of(testing::find(*window.page, "warning")).startsWith(named))
          << testing::text_of(testing::find(*window.page, "warning")).toStdString();
      EXPECT_FALSE(window.snapshot["operations"].empty());
    }
    for (QAbstractButton* button : testing::find_all<QAbstractButton>(window, "nav")) {
      auto seen = std::make_shared<testing::BoxSeen>();
      testing::answer_next_box(seen, 300);
      QTest::mouseClick(button, Qt::LeftButton);
      testing::settle(350);
      EXPECT_FALSE(seen->shown) << c.named << ": " << seen->text.toStdString();
    }
    if (c.record) {
      // The choices of a new operation do not need the snapshot the window lacks.
      window.show_page(0);
      auto seen = std::make_shared<testing::BoxSeen>();
      testing::answer_next_box(seen);
      auto* add = testing::find<QPushButton>(*window.page, QString(), qtui::tr("Добавить операцию"));
      ASSERT_NE(add, nullptr);
      QTest::mouseClick(add, Qt::LeftButton);
      EXPECT_FALSE(seen->shown) << c.named << ": " << seen->text.toStdString();
    }
  }
}

TEST(MainWindow, FailuresOfPageSwitchesAndRefreshesComeAsABoxAndKeepTheWindow) {
  testing::WindowFixture fixture;
  testing::write_small_book(fixture.app());
  qtui::Window& window = fixture.window();
  window.show_page(2);

  // A page that cannot be built: the guard of the page button shows why.
  window.snapshot["errors"] = json::array({5});
  auto seen = std::make_shared<testing::BoxSeen>();
  testing::answer_next_box(seen);
  testing::click(window, "nav", "Обзор");
  EXPECT_TRUE(seen->shown);
  EXPECT_EQ(seen->format, Qt::PlainText);
  EXPECT_EQ(window.current_page(), 0);

  // A snapshot that fails: the last one, its header and its page stay.
  testing::click(window, "nav", "Операции");
  Database(fixture.folder())
      .write_settings({{"profile",
                        {{"name", "Другое имя"},
                         {"rules_url", testing::closed_rules_url},
                         {"opening_date", "2026-01-01"},
                         {"opening_bank", "сто тенге"}}}});
  const json before = window.snapshot;
  QWidget* page = window.page;
  seen = std::make_shared<testing::BoxSeen>();
  testing::answer_next_box(seen);
  testing::click(window, "", "Показать");
  EXPECT_TRUE(seen->shown);
  EXPECT_EQ(window.snapshot, before);
  EXPECT_EQ(window.page, page);
  EXPECT_EQ(testing::text_of(testing::find(window, "business")), QStringLiteral("ИП Сапарова А. К."));
}

// The shape of the application's pointer each time the window puts a page
// in place, -1 for the usual one; `during` runs at the first.
class PagePlacings : public QObject {
 public:
  explicit PagePlacings(QWidget* viewport) { viewport->installEventFilter(this); }
  std::vector<int> shapes;
  std::function<void()> during;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::ChildAdded ||
        static_cast<QChildEvent*>(event)->child()->objectName() != QStringLiteral("page"))
      return false;
    const QCursor* cursor = QApplication::overrideCursor();
    shapes.push_back(cursor != nullptr ? cursor->shape() : -1);
    if (shapes.size() == 1 && during) during();
    return false;
  }
};

// A long period's figures take a moment: the pointer shows the window at work
// until the new page is in place, and is the usual one again after, a failed
// snapshot's too. A click made meanwhile waits for the new page and is taken
// once. In two languages at two sizes.
TEST(MainWindow, ThePointerIsBusyWhileTheFiguresAreTaken) {
  const RussianScope russian;
  for (const auto& [language, size] : {std::pair{2, QSize(1280, 720)}, std::pair{1, QSize(1920, 1080)}}) {
    const testing::LanguageScope scope(language);
    testing::WindowFixture fixture;
    testing::write_small_book(fixture.app());
    qtui::Window& window = fixture.window();
    window.resize(size);
    window.show();
    testing::settle();
    date_edit(window, qtui::tr("Начало периода").toUtf8().constData())->setDate(QDate(2026, 1, 1));
    date_edit(window, qtui::tr("Конец периода").toUtf8().constData())->setDate(QDate(2028, 12, 31));
    auto* show = testing::find<QAbstractButton>(window, "", qtui::tr("Показать").toUtf8().constData());
    ASSERT_NE(show, nullptr);

    PagePlacings placings(testing::find<QWidget>(window, "viewport"));
    placings.during = [&] {
      const QPointF centre = QRectF(show->rect()).center();
      for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(show, new QMouseEvent(type, centre, show->mapToGlobal(centre), Qt::LeftButton,
                                                          type == QEvent::MouseButtonPress ? Qt::LeftButton
                                                                                           : Qt::NoButton,
                                                          Qt::NoModifier));
    };
    QTest::mouseClick(show, Qt::LeftButton);
    EXPECT_EQ(placings.shapes, std::vector<int>{Qt::WaitCursor}) << language;
    testing::settle();
    EXPECT_EQ(placings.shapes, (std::vector<int>{Qt::WaitCursor, Qt::WaitCursor})) << language;
    EXPECT_EQ(window.snapshot.at("end"), "2028-12-31");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << language;

    // A snapshot that fails: its box comes with the usual pointer.
    Database(fixture.folder())
        .write_settings({{"profile",
                          {{"rules_url", testing::closed_rules_url},
                           {"opening_date", "2026-01-01"},
                           {"opening_bank", "сто тенге"}}}});
    bool boxed = false;
    bool busy_box = true;
    testing::answer_next_modal([&](QWidget* box) {
      boxed = true;
      busy_box = QApplication::overrideCursor() != nullptr;
      static_cast<QDialog*>(box)->reject();
    });
    QTest::mouseClick(show, Qt::LeftButton);
    EXPECT_TRUE(boxed) << language;
    EXPECT_FALSE(busy_box) << language;
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << language;
    // The next tests begin with the usual pointer, whatever this one found.
    while (QApplication::overrideCursor() != nullptr) QApplication::restoreOverrideCursor();
  }
}

// A local file and a web link as a file manager or a browser drags them.
std::unique_ptr<QMimeData> urls(const QList<QUrl>& list) {
  auto data = std::make_unique<QMimeData>();
  data->setUrls(list);
  return data;
}

bool drag_accepted(qtui::Window& window, const QMimeData& data) {
  QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  enter.ignore();
  QApplication::sendEvent(&window, &enter);
  return enter.isAccepted();
}

// A long listing let go for a month is freed beside the month's page, which
// is shown at once; the window can go on, or close, while it is.
TEST(MainWindow, ALongListingIsLetGoBesideTheNextPage) {
  const RussianScope russian;
  testing::WindowFixture fixture;
  testing::write_small_book(fixture.app());
  // Another tool's copies: more operations in this month than a busy shop makes.
  {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((fixture.folder() / "books.sqlite3").c_str(), &other), SQLITE_OK);
    const int copied = sqlite3_exec(other,
                                    "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM n WHERE x<2500) "
                                    "INSERT INTO operations(source,payload) SELECT o.source,o.payload FROM operations o, n",
                                    nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_EQ(copied, SQLITE_OK);
  }
  qtui::Window& window = fixture.window();
  window.show();
  testing::settle();
  const std::size_t listed = window.snapshot.at("operations").size();
  ASSERT_GT(listed, 10000u);
  const QDate now = QDate::fromString(QString::fromStdString(today()), Qt::ISODate);
  const QDate this_month(now.year(), now.month(), 1);
  auto* show = testing::find<QAbstractButton>(window, "", "Показать");
  ASSERT_NE(show, nullptr);
  const auto show_month = [&](QDate start, QDate end) {
    date_edit(window, "Начало периода")->setDate(start);
    date_edit(window, "Конец периода")->setDate(end);
    QTest::mouseClick(show, Qt::LeftButton);
  };
  for (int round = 0; round < 3; ++round) {
    show_month(this_month.addMonths(-1), this_month.addDays(-1));
    EXPECT_EQ(window.snapshot.at("end"), this_month.addDays(-1).toString(Qt::ISODate).toStdString());
    EXPECT_TRUE(window.snapshot.at("operations").empty());
    EXPECT_EQ(window.current_page(), 0);
    show_month(this_month, now);
    EXPECT_EQ(window.snapshot.at("operations").size(), listed) << round;
  }
  show_month(this_month.addMonths(-1), this_month.addDays(-1));
  window.finish_letting_go();
  testing::settle();
  EXPECT_TRUE(window.snapshot.at("operations").empty());
  // Closed at once after letting a long listing go.
  show_month(this_month, now);
  show_month(this_month.addMonths(-1), this_month.addDays(-1));
  fixture.close_window();
  QCoreApplication::processEvents();
}

TEST(MainWindow, ADroppedLocalFileGoesToTheImportPageAndAWebLinkIsRefused) {
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  const auto file = fixture.folder() / "выписка.csv";
  testing::write_file(file, "Дата;Сумма;Назначение\n");

  const auto link = urls({QUrl(QStringLiteral("https://velmora.kz/statement.csv"))});
  EXPECT_FALSE(drag_accepted(window, *link));
  EXPECT_FALSE(drag_accepted(window, QMimeData()));
  QDropEvent web(QPointF(400, 300), Qt::CopyAction, link.get(), Qt::LeftButton, Qt::NoModifier);
  web.ignore();
  QApplication::sendEvent(&window, &web);
  EXPECT_FALSE(web.isAccepted());
  EXPECT_EQ(window.current_page(), 0);

  const auto local = urls({QUrl::fromLocalFile(QString::fromStdString(file.string())), QUrl::fromLocalFile("/etc/passwd")});
  EXPECT_TRUE(drag_accepted(window, *local));
  auto seen = std::make_shared<testing::BoxSeen>();
  testing::answer_next_box(seen, 2000);
  QDropEvent drop(QPointF(400, 300), Qt::CopyAction, local.get(), Qt::LeftButton, Qt::NoModifier);
  drop.ignore();
  QApplication::sendEvent(&window, &drop);
  EXPECT_TRUE(drop.isAccepted());
  // The drop returns at once, to the file manager that dragged the file; the
  // file is read on the next turn of the event loop.
  EXPECT_EQ(window.current_page(), 0);
  testing::settle();
  EXPECT_EQ(window.current_page(), 1);
  EXPECT_TRUE(period_bar(window)->isHidden());
  // The import page reads the file and decides; a refusal comes as a box in the file's own terms.
  if (seen->shown) {
    EXPECT_FALSE(seen->text.contains(QStringLiteral("passwd")));
  }
  testing::settle(2100);
}

// Rules checks on a loopback address that holds every connection for `hold`.
struct RefreshingBook {
  explicit RefreshingBook(std::chrono::milliseconds hold) : server(hold), fixture(server.url()) {}
  testing::LoopbackServer server;
  testing::WindowFixture fixture;
};

// Waits until `done`, counting the distinct page widgets seen on the way.
template <typename Done>
int pages_until(qtui::Window& window, Done done, std::chrono::milliseconds limit) {
  QWidget* seen = window.page;
  int changes = 0;
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < until) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    if (window.page != seen) {
      seen = window.page;
      ++changes;
    }
  }
  return changes;
}

TEST(MainWindow, TheSettingsPageIsRebuiltOnceWhenTheRatesCheckEnds) {
  RefreshingBook book(1500ms);
  qtui::Window& window = book.fixture.window();
  ASSERT_TRUE(window.snapshot.at("refreshing").get<bool>());
  window.show_page(5);
  const auto refreshing = [&] { return json_flag(window.snapshot, "refreshing", false); };
  EXPECT_EQ(pages_until(window, [&] { return !refreshing(); }, 10s), 1);
  EXPECT_FALSE(refreshing());
  // Nothing more once the check has ended, and the header is the poll's to leave alone.
  EXPECT_EQ(pages_until(window, [] { return false; }, 1500ms), 0);
}

TEST(MainWindow, ThePollWaitsWhileAModalDialogIsOpenAndOffTheSettingsPage) {
  RefreshingBook book(800ms);
  qtui::Window& window = book.fixture.window();
  ASSERT_TRUE(window.snapshot.at("refreshing").get<bool>());
  // Off the settings page the poll does nothing.
  EXPECT_EQ(pages_until(window, [] { return false; }, 2700ms), 0);
  EXPECT_TRUE(window.snapshot.at("refreshing").get<bool>());

  window.show_page(5);
  QWidget* before = window.page;
  QDialog dialog(&window);
  QTimer::singleShot(2800, &dialog, &QDialog::accept);
  dialog.exec();
  EXPECT_EQ(window.page, before);
  EXPECT_TRUE(window.snapshot.at("refreshing").get<bool>());
  EXPECT_EQ(pages_until(window, [&] { return !json_flag(window.snapshot, "refreshing", false); }, 5s), 1);
}

TEST(MainWindow, AFailingPollIsShownOnceAndPollsAgainAfterTheNextRefresh) {
  RefreshingBook book(4000ms);
  qtui::Window& window = book.fixture.window();
  ASSERT_TRUE(window.snapshot.at("refreshing").get<bool>());
  window.show_page(5);
  const auto damage = [&](const char* opening_bank) {
    Database(book.fixture.folder())
        .write_settings({{"profile",
                          {{"rules_url", book.server.url()}, {"opening_date", "2026-01-01"}, {"opening_bank", opening_bank}}}});
  };
  damage("сто тенге");
  int boxes = 0;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      ++boxes;
      box->done(QMessageBox::Ok);
    }
  });
  closer.start(20);
  // The first poll shows the failure; the next ones rest.
  pages_until(window, [&] { return boxes > 0; }, 20s);
  pages_until(window, [] { return false; }, 3000ms);
  EXPECT_EQ(boxes, 1);

  damage("100");
  book.fixture.app().write("refresh", json::object());
  window.refresh();
  ASSERT_TRUE(window.snapshot.at("refreshing").get<bool>());
  pages_until(window, [&] { return !json_flag(window.snapshot, "refreshing", false); }, 15s);
  EXPECT_FALSE(window.snapshot.at("refreshing").get<bool>());
  EXPECT_EQ(boxes, 1);
}


TEST(MainWindow, TheFocusIsPlainToSeeOnTheSidebarAndOnEveryPage) {
  testing::WindowFixture fixture;
  testing::write_small_book(fixture.app());
  qtui::Window& window = fixture.window();
  window.resize(1260, 850);
  window.show();
  QApplication::setActiveWindow(&window);
  for (int page = 0; page < 6; ++page) {
    window.show_page(page);
    testing::settle();
    std::vector<QWidget*> controls;
    // Every control the keys reach: Tab, or the arrows among the sidebar's page buttons.
    for (QWidget* widget = window.nextInFocusChain(); widget != &window; widget = widget->nextInFocusChain())
      if (widget->focusPolicy() != Qt::NoFocus && widget->focusProxy() == nullptr && widget->isEnabled() &&
          widget->isVisible())
        controls.push_back(widget);
    ASSERT_GT(controls.size(), 8u) << page;
    for (QWidget* control : controls) {
      QWidget* other = control == controls.front() ? controls.back() : controls.front();
      other->setFocus(Qt::TabFocusReason);
      testing::settle();
      const QImage before = testing::shown_on_parent(control);
      control->setFocus(Qt::TabFocusReason);
      testing::settle();
      ASSERT_TRUE(control->hasFocus());
      // Not a faint thin box: a ring of at least one and a half pixels all round changes.
      EXPECT_GE(testing::changed_pixels(before, testing::shown_on_parent(control)), 3 * (control->width() + control->height()))
          << "page " << page << ": " << control->metaObject()->className() << " "
          << control->objectName().toStdString() << " \"" << testing::text_of(control).toStdString() << "\"";
    }
  }
}

}  // namespace
}  // namespace soleprop
