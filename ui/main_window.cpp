#include "ui/main_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDate>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMimeData>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include "core/application.h"
#include "core/parallel_parts.h"
#include "core/json_readers.h"
#include "core/messages.h"
#include "core/text_functions.h"
#include "platform/process_allocator.h"
#include "translation/interface_language.h"
#include "translation/translation.h"
#include "ui/date_edit.h"
#include "ui/files.h"
#include "ui/import_page.h"
#include "ui/journal_page.h"
#include "ui/pages/payroll_page.h"
#include "ui/pages/settings_page.h"
#include "ui/pages/tax_page.h"
#include "ui/widget_kit.h"

namespace soleprop::qtui {
namespace {

struct PageEntry {
  const char* title;
  const char* subtitle;
  void (*build)(Window&);
  bool period_bar;
};

const std::array<PageEntry, 6> pages = {{
    {"Обзор", "Доходы, расходы и чистая прибыль за выбранный период", [](Window& w) { w.overview(); }, true},
    {"Загрузка Kaspi", "Выписка расчётного счёта и отчёт о продажах", show_import, false},
    {"Операции", "Операции по расчётному счёту и кассе", show_operations, true},
    {"Зарплата", "Сотрудники, начисления и расчётные листки", show_payroll, true},
    {"Налоги и формы", "Расчёт по СНР, взносы ИП, формы 910.00 и 200.00", show_tax, true},
    {"Настройки", "Реквизиты, ставки, торговые точки и резервная копия", show_settings, false},
}};

constexpr QSize minimum_size(940, 620);
constexpr QSize default_size(1260, 850);

constexpr int import_page = 1;
constexpr int settings_page = 5;
constexpr int poll_interval_ms = 1300;
// How long a rebuilt page may take to reach its final height (its tables fit
// themselves on the next turns of the event loop) before it stops waiting for
// the remembered scroll position.
constexpr int scroll_settle_ms = 2000;

// The partner's announcement service, shown on the sidebar's banner.
const char* const partner_site = "https://velmora.kz/";

// One rule a line; the object names are those the window and the pages give.
const char* const style_sheet =
    "QMainWindow,QDialog,#appRoot,#page,#viewport { background:#f3f7f3; color:#1b2d25; }\n"
    "QLabel,QCheckBox { color:#1b2d25; }\n"
    // The window's own frame only: the file dialog's places list is named "sidebar" too.
    ".QFrame#sidebar { background:#193a2f; }\n"
    "#brand { color:#f4faf4; font-weight:700; font-size:21px; }\n"
    "#country { color:#bdcec3; font-size:13px; }\n"
    "#nav { background:transparent; border:1px solid transparent; color:#e7f1e9; text-align:left; padding:10px 13px; }\n"
    "#nav:hover,#nav:checked { background:#315348; border-color:#365b4f; color:white; }\n"
    // The keyboard's place in the sidebar: a bright ring, checked or not.
    "#nav:focus { border:2px solid #edb847; padding:9px 12px; }\n"
    "#title { font-size:31px; font-weight:700; color:#172a20; }\n"
    "#subtitle,#muted { color:#52695c; }\n"
    "#business { color:#244d3e; background:#e7f0e7; border-radius:9px; padding:7px 11px; }\n"
    "#section { font-weight:650; font-size:17px; color:#192e23; }\n"
    "#caption { color:#4e6657; font-size:12px; }\n"
    "#warning,#readOnly { background:#fff3d8; color:#735426; border:1px solid #eddfbc; border-radius:8px; padding:9px; }\n"
    "#message { color:#215a43; padding-top:4px; }\n"
    "#card,#neutralCard { background:white; border:1px solid #dce7de; border-radius:13px; }\n"
    "#profitCard { background:#ddeddd; border:1px solid #cfded0; border-radius:13px; }\n"
    "#lossCard { background:#f9eae6; border:1px solid #edd5ce; border-radius:13px; }\n"
    "#bigValue { color:#1b4739; font-size:27px; font-weight:700; }\n"
    "QPushButton { color:#294c3d; background:white; border:1px solid #cdded0; border-radius:8px; padding:7px 11px; "
    "min-height:16px; }\n"
    "QPushButton:hover { background:#eaf1ea; }\n"
    "QPushButton:focus { border:2px solid #5b9d83; padding:6px 10px; }\n"
    "QPushButton:disabled { color:#81958a; background:#eff3ef; }\n"
    "QPushButton[primary=\"true\"] { color:white; background:#205747; border-color:#205747; }\n"
    "QPushButton[primary=\"true\"]:hover { background:#184b3c; }\n"
    // A dark button's focus ring must not be as dark as the button.
    "QPushButton[primary=\"true\"]:focus { border-color:#edb847; }\n"
    "QPushButton#velmoraBanner { background:transparent; border:1px solid transparent; border-radius:10px; "
    "padding:1px; }\n"
    "QPushButton#velmoraBanner:hover { border-color:#43866b; }\n"
    "QPushButton#velmoraBanner:focus { border:2px solid #edb847; padding:0; }\n"
    "QLineEdit,QDateEdit,QComboBox,QPlainTextEdit,QTextBrowser { background:white; color:#1b2d25; "
    "border:1px solid #cfdfd2; border-radius:6px; padding:5px; min-height:17px; }\n"
    // A list drops down under its box with all its choices in sight: the
    // menu-like popup lost half a row to its scroll arrows once the box had the focus.
    "QComboBox { combobox-popup:0; }\n"
    "QComboBox QAbstractItemView::item { padding:4px 6px; }\n"
    // A field the user cannot change (a year that follows the period bar, a
    // statement's own date) does not look like one to type into.
    "QLineEdit[readOnly=\"true\"] { background:#eff3ef; color:#52695c; }\n"
    "QLineEdit:focus,QDateEdit:focus,QComboBox:focus,QPlainTextEdit:focus,QTextBrowser:focus { border:2px solid "
    "#5b9d83; padding:4px; }\n"
    "QTableWidget { background:white; alternate-background-color:#f4f8f4; gridline-color:#e2eae2; "
    "border:2px solid #dce7de; border-radius:6px; color:#20332a; selection-background-color:#cce4d2; "
    "selection-color:#143d2c; }\n"
    "QTableWidget:focus { border-color:#5b9d83; }\n"
    "QHeaderView::section { background:#eaf1ea; border:0; border-right:1px solid #dce7de; padding:7px; "
    "color:#355445; font-weight:600; }\n"
    "QScrollArea { border:none; background:transparent; }\n"
    "QProgressBar { background:#eaf2eb; border:0; border-radius:4px; max-height:8px; }\n"
    "QProgressBar::chunk { background:#648c79; border-radius:4px; }\n"
    "QProgressBar#revenue::chunk { background:#225845; }\n"
    // Scroll bars of pages, tables and dialogs: a green handle on a light track, darker under
    // the mouse and while dragged, without arrows.
    "QScrollBar:vertical { background:#e2eae2; border:0; border-radius:6px; width:12px; margin:0; }\n"
    "QScrollBar:horizontal { background:#e2eae2; border:0; border-radius:6px; height:12px; margin:0; }\n"
    "QScrollBar::handle:vertical { background:#648c79; border-radius:4px; min-height:32px; margin:2px; }\n"
    "QScrollBar::handle:horizontal { background:#648c79; border-radius:4px; min-width:32px; margin:2px; }\n"
    "QScrollBar::handle:hover { background:#43866b; }\n"
    "QScrollBar::handle:pressed { background:#205747; }\n"
    "QScrollBar::add-line,QScrollBar::sub-line { border:0; background:transparent; width:0; height:0; }\n"
    "QScrollBar::add-page,QScrollBar::sub-page { background:transparent; }\n"
    // The page's bar while the page is no taller than the window: its room is kept, nothing drawn.
    "QScrollBar[idle=\"true\"] { background:transparent; }\n"
    "QScrollBar[idle=\"true\"]::handle { background:transparent; }\n";

QLabel* named_label(const QString& text, const char* name, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  return label;
}

DateEdit* date_edit(const std::string& date, const char* accessible_name, QWidget* parent) {
  auto* edit = new DateEdit(QDate::fromString(qstr(date), Qt::ISODate), parent);
  edit->setMinimumWidth(112);
  edit->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
  edit->setAccessibleName(qtui::tr(accessible_name));
  return edit;
}

// The partner's banner stands at the foot of the sidebar while the sidebar
// holds it whole; on a short screen it steps aside, so that the page buttons
// keep their place and nothing is cut off at the window's edge.
class BannerRoom : public QObject {
 public:
  BannerRoom(QWidget* sidebar, QWidget* banner) : QObject(sidebar), sidebar_(sidebar), banner_(banner) {
    sidebar->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == sidebar_ && event->type() == QEvent::Resize) {
      const QLayout* layout = sidebar_->layout();
      int needed = layout->minimumSize().height();
      if (banner_->isHidden()) needed += banner_->height() + layout->spacing();
      banner_->setVisible(sidebar_->height() >= needed);
    }
    return false;
  }

 private:
  QWidget* sidebar_;
  QWidget* banner_;
};

// A scroll bar with nothing to scroll draws neither its track nor its handle
// (the style sheet's rules for an idle bar).
void show_idle(QScrollBar* bar, bool idle) {
  if (bar->property("idle").toBool() == idle && bar->property("idle").isValid()) return;
  bar->setProperty("idle", idle);
  bar->style()->unpolish(bar);
  bar->style()->polish(bar);
  bar->update();
}

// The busy pointer over every window of the program while it lives.
class BusyPointer {
 public:
  BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyPointer() { QApplication::restoreOverrideCursor(); }
  BusyPointer(const BusyPointer&) = delete;
  BusyPointer& operator=(const BusyPointer&) = delete;
};

// The first dragged URL when it names a local file.
std::optional<QString> dropped_file(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return std::nullopt;
  const QList<QUrl> urls = data->urls();
  if (urls.isEmpty() || !urls.first().isLocalFile()) return std::nullopt;
  return urls.first().toLocalFile();
}

// Where the keyboard focus was on a page, to give it to the same control of
// the rebuilt page: the control's class, name and text, which of the page's
// controls so alike it was, and a table's current cell.
struct PageFocus {
  QByteArray kind;
  QString name;
  QString text;
  int ordinal = 0;
  int row = -1;
  int column = -1;
};

QString focus_text(const QWidget* widget) {
  const QVariant text = widget->property("text");
  return text.isValid() ? text.toString() : widget->accessibleName();
}

bool alike(const QWidget* widget, const PageFocus& focus) {
  return focus.kind == widget->metaObject()->className() && widget->objectName() == focus.name &&
         focus_text(widget) == focus.text;
}

std::optional<PageFocus> page_focus(const QWidget* page, const QWidget* focused) {
  if (page == nullptr || focused == nullptr || !page->isAncestorOf(focused)) return std::nullopt;
  PageFocus focus{focused->metaObject()->className(), focused->objectName(), focus_text(focused)};
  for (const QWidget* widget : page->findChildren<QWidget*>()) {
    if (widget == focused) break;
    if (alike(widget, focus)) ++focus.ordinal;
  }
  if (const auto* table = qobject_cast<const QTableWidget*>(focused)) {
    focus.row = table->currentRow();
    focus.column = table->currentColumn();
  }
  return focus;
}

// The page's own first control that Tab reaches.
QWidget* first_control(QWidget* page) {
  QWidget* window = page->window();
  for (QWidget* widget = window->nextInFocusChain(); widget != window; widget = widget->nextInFocusChain()) {
    if (page->isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() &&
        widget->focusProxy() == nullptr && shows_with(widget, page))
      return widget;
  }
  return nullptr;
}

// The focus goes back to the control it was on, or, where the rebuilt page
// has no such control any more, to the page's first one: never out of the page.
void restore_focus(QWidget* page, const PageFocus& focus) {
  QWidget* target = nullptr;
  int ordinal = 0;
  for (QWidget* widget : page->findChildren<QWidget*>()) {
    if (alike(widget, focus) && ordinal++ == focus.ordinal) {
      target = widget;
      break;
    }
  }
  if (target == nullptr || !target->isEnabled() || !shows_with(target, page)) target = first_control(page);
  if (target == nullptr) return;
  if (auto* table = qobject_cast<QTableWidget*>(target); table != nullptr && focus.row >= 0 && table->rowCount() > 0)
    table->setCurrentCell(std::min(focus.row, table->rowCount() - 1),
                          std::clamp(focus.column, 0, std::max(0, table->columnCount() - 1)));
  give_focus(target);
}

}  // namespace

Window::Window(Application& application, std::filesystem::path folder)
    : QMainWindow(nullptr),
      app(application),
      data_folder(std::move(folder)),
      snapshot(json::object()),
      view_state(json::object()) {
  period_end = today();
  period_start = period_end.substr(0, 7) + "-01";
  setMinimumSize(minimum_size);
  place_on_screen();
  setAcceptDrops(true);
  scroll_timer = new QTimer(this);
  scroll_timer->setSingleShot(true);
  scroll_timer->setInterval(scroll_settle_ms);
  connect(scroll_timer, &QTimer::timeout, this, [this] { pending_scroll = -1; });
  build();
  try {
    refresh();
  } catch (const std::exception& error) {
    // A damaged record must not keep the program from starting: the window
    // opens on an empty snapshot and says why, so that the data can be mended.
    const std::string failure = error.what();
    run_guarded(this, [this] { rebuild_page(); });
    show_failure(failure);
  }
  poll_timer = new QTimer(this);
  poll_timer->setInterval(poll_interval_ms);
  connect(poll_timer, &QTimer::timeout, this, [this] { poll_refresh(); });
  poll_timer->start();
}

Window::~Window() = default;

QSize smallest_window_size(QSize available) { return dialog_size(minimum_size, available); }

QSize first_window_size(QSize available) {
  return dialog_size(default_size, available).expandedTo(smallest_window_size(available));
}

void Window::place_on_screen() {
  const QScreen* shown_on = screen();
  if (shown_on == nullptr) {
    resize(default_size);
    return;
  }
  const QRect area = shown_on->availableGeometry();
  setMinimumSize(smallest_window_size(area.size()));
  resize(first_window_size(area.size()));
  // Centred in the free area.
  const QSize outer = size() + window_frame;
  move(area.x() + std::max(0, (area.width() - outer.width()) / 2),
       area.y() + std::max(0, (area.height() - outer.height()) / 2));
}

void Window::build() {
  setWindowTitle(qtui::tr("Тамерикс"));
  setLocale(QLocale());
  page = nullptr;
  page_layout = nullptr;

  auto* root = new QWidget(this);
  root->setObjectName(QStringLiteral("appRoot"));
  setStyleSheet(QString::fromUtf8(style_sheet));
  auto* root_layout = new QHBoxLayout(root);
  root_layout->setContentsMargins(0, 0, 0, 0);
  root_layout->setSpacing(0);

  auto* sidebar = new QFrame(root);
  sidebar->setObjectName(QStringLiteral("sidebar"));
  sidebar->setFixedWidth(203);
  auto* side = new QVBoxLayout(sidebar);
  side->setContentsMargins(13, 16, 13, 13);
  side->setSpacing(4);

  auto* brand_row = new QHBoxLayout();
  brand_row->setContentsMargins(4, 2, 0, 14);
  brand_row->setSpacing(9);
  auto* icon = new QLabel(sidebar);
  icon->setObjectName(QStringLiteral("brandIcon"));
  icon->setPixmap(
      QPixmap(QStringLiteral(":/brand/logo.png")).scaled(44, 44, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  icon->setFixedSize(44, 44);
  brand_row->addWidget(icon);
  auto* brand_texts = new QVBoxLayout();
  brand_texts->setSpacing(0);
  auto* brand = named_label(qtui::tr("Тамерикс"), "brand", sidebar);
  brand->setWordWrap(true);
  brand_texts->addWidget(brand);
  brand_texts->addWidget(named_label(qtui::tr("Казахстан"), "country", sidebar));
  brand_row->addLayout(brand_texts, 1);
  side->addLayout(brand_row);

  nav = new QButtonGroup(sidebar);
  nav->setExclusive(true);
  for (int index = 0; index < static_cast<int>(pages.size()); ++index) {
    auto* button = new QPushButton(qtui::tr(pages[index].title), sidebar);
    button->setObjectName(QStringLiteral("nav"));
    button->setCheckable(true);
    button->setFixedHeight(40);
    button->setCursor(Qt::PointingHandCursor);
    nav->addButton(button, index);
    side->addWidget(button);
  }
  nav->button(page_index)->setChecked(true);
  connect(nav, &QButtonGroup::idClicked, this, [this](int id) { run_guarded(this, [this, id] { show_page(id); }); });
  side->addStretch(1);

  auto* banner = new QPushButton(sidebar);
  banner->setObjectName(QStringLiteral("velmoraBanner"));
  banner->setCursor(Qt::PointingHandCursor);
  banner->setFocusPolicy(Qt::StrongFocus);
  banner->setAccessibleName(qtui::tr("Велмора: объявления для вашего дела"));
  banner->setAccessibleDescription(
      qtui::tr("Открывает сайт velmora.kz партнёра «Велмора», где можно разместить объявление о своём деле"));
  banner->setToolTip(qtui::tr("Разместить объявление о своём деле на velmora.kz"));
  QIcon banner_icon(QStringLiteral(":/brand/velmora/%1.png")
                        .arg(QString::fromLatin1(i18n::language_code(i18n::current_language()))));
  if (banner_icon.availableSizes().isEmpty()) banner_icon = QIcon(QStringLiteral(":/brand/velmora/ru.png"));
  banner->setIcon(banner_icon);
  banner->setIconSize(QSize(173, 236));
  banner->setFixedSize(177, 240);
  connect(banner, &QPushButton::clicked, this, [this] { run_guarded(this, [this] { open_partner_site(); }); });
  side->addWidget(banner);
  new BannerRoom(sidebar, banner);
  root_layout->addWidget(sidebar);

  auto* content = new QWidget(root);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(22, 20, 22, 13);
  column->setSpacing(13);

  auto* header = new QHBoxLayout();
  header->setSpacing(10);
  auto* titles = new QVBoxLayout();
  titles->setSpacing(4);
  title_label = named_label(qtui::tr(pages[page_index].title), "title", content);
  subtitle_label = named_label(qtui::tr(pages[page_index].subtitle), "subtitle", content);
  subtitle_label->setWordWrap(true);
  titles->addWidget(title_label);
  titles->addWidget(subtitle_label);
  header->addLayout(titles, 1);
  business_label = named_label(qtui::tr("Локальная база"), "business", content);
  business_label->setMaximumWidth(250);
  header->addWidget(business_label, 0, Qt::AlignRight | Qt::AlignTop);
  column->addLayout(header);

  period_bar = new QFrame(content);
  period_bar->setVisible(pages[page_index].period_bar);
  auto* bar = new QHBoxLayout(period_bar);
  bar->setContentsMargins(0, 4, 0, 0);
  bar->setSpacing(6);
  const std::pair<const char*, int> presets[] = {{"Месяц", 1}, {"Квартал", 3}, {"Полугодие", 6}, {"Год", 12}};
  for (const auto& [text, months] : presets) {
    bar->addWidget(make_button(this, text, [this, months = months] { select_block(months); }, false));
  }
  bar->addStretch(1);
  start_edit = date_edit(period_start, "Начало периода", period_bar);
  end_edit = date_edit(period_end, "Конец периода", period_bar);
  bar->addWidget(named_label(qtui::tr("С"), "", period_bar));
  bar->addWidget(start_edit);
  bar->addWidget(named_label(qtui::tr("По"), "", period_bar));
  bar->addWidget(end_edit);
  bar->addWidget(make_button(this, "Показать", [this] { apply_period(); }, true));
  column->addWidget(period_bar);

  auto* page_area = new QVBoxLayout();
  page_area->setSpacing(4);
  scroll = new QScrollArea(content);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setObjectName(QStringLiteral("viewport"));
  // Tab goes from the sidebar and the period bar straight to the page's controls; the page
  // scrolls to the control that takes the focus.
  scroll->setFocusPolicy(Qt::NoFocus);
  QScrollBar* scroll_bar = scroll->verticalScrollBar();
  // The bar keeps its room on a page shorter than the window, where it shows
  // nothing: the page is as wide whether it scrolls or not, so that a page
  // growing past the window's height does not narrow its tables and fit them again.
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  show_idle(scroll_bar, true);
  connect(scroll_bar, &QScrollBar::rangeChanged, this, [this, scroll_bar](int minimum, int maximum) {
    show_idle(scroll_bar, minimum >= maximum);
    restore_scroll();
  });
  // The user's own scrolling wins over a position still waiting to be restored.
  connect(scroll_bar, &QScrollBar::actionTriggered, this, [this] { pending_scroll = -1; });
  page_area->addWidget(scroll, 1);
  // Said before the user fills a form that could not be saved, and kept in
  // sight beside whatever the status line says next.
  read_only_label = named_label(qstr(app.read_only_notice()), "readOnly", content);
  read_only_label->setWordWrap(true);
  read_only_label->setVisible(!read_only_label->text().isEmpty());
  page_area->addWidget(read_only_label);
  message_label = named_label(QString(), "message", content);
  message_label->setWordWrap(true);
  message_label->hide();
  page_area->addWidget(message_label, 0, Qt::AlignBottom);
  column->addLayout(page_area, 1);
  root_layout->addWidget(content, 1);

  setCentralWidget(root);
}

std::pair<QDate, QDate> Window::typed_period() const {
  const std::optional<QDate> start = start_edit->typed_date();
  const std::optional<QDate> end = end_edit->typed_date();
  if (!start || !end || *end < *start || end->year() - start->year() > 8) {
    throw std::runtime_error(translate("Проверьте начало и конец периода."));
  }
  return {*start, *end};
}

void Window::select_block(int months) {
  const std::optional<QDate> typed_end = end_edit->typed_date();
  if (!typed_end) throw std::runtime_error(translate("Проверьте начало и конец периода."));
  const QDate end = *typed_end;
  const int first_month = end.month() - (end.month() - 1) % months;
  const QDate start(end.year(), first_month, 1);
  start_edit->setDate(start);
  end_edit->setDate(start.addMonths(months).addDays(-1));
  apply_period();
}

void Window::show_page(int index) {
  if (index < 0 || index >= static_cast<int>(pages.size())) return;
  const int previous = page_index;
  page_index = index;
  if (QAbstractButton* button = nav->button(index)) button->setChecked(true);
  title_label->setText(qtui::tr(pages[index].title));
  subtitle_label->setText(qtui::tr(pages[index].subtitle));
  period_bar->setVisible(pages[index].period_bar);
  rebuild_page();
  if (index != previous) {
    pending_scroll = -1;
    scroll->verticalScrollBar()->setValue(0);
  }
}

void Window::refresh() {
  // A long period's figures take a moment: the pointer says the window is at
  // work until the new figures are on the page. Nothing runs the event loop
  // meanwhile, so a click made in that time is taken once, after it.
  const BusyPointer busy;
  json shown = app.snapshot(period_start, period_end);
  std::swap(snapshot, shown);
  // The snapshot shown before may list the records of years: a long listing
  // let go for a shorter one is freed apart while the new page is drawn, and
  // then the memory its helpers left goes back to the system at once, before
  // the window's next blocks could settle among it.
  constexpr std::size_t long_listing = 8192;  // more than a month of a busy shop
  const std::size_t was_listed = json_member(shown, "operations").size();
  if (was_listed > long_listing && was_listed > json_member(snapshot, "operations").size()) {
    letting_go.dispose(std::move(shown), [this] {
      QMetaObject::invokeMethod(this, [] { platform::give_back_free_memory(); }, Qt::QueuedConnection);
    });
  } else {
    destroy_in_parts(std::move(shown));
  }
  poll_failed = false;
  const std::string name = json_text(json_member(json_member(snapshot, "settings"), "profile"), "name", "");
  business_label->setText(name.empty() ? qtui::tr("Локальная база") : qstr(name));
  rebuild_page();
}

void Window::finish_letting_go() {
  letting_go.wait();
  platform::give_back_free_memory();
}

void Window::rebuild_page() {
  const int position = scroll_place();
  const std::optional<PageFocus> focus = page_focus(page, focusWidget());
  pending_scroll = -1;
  if (QWidget* old = scroll->takeWidget()) {
    old->hide();
    old->deleteLater();
  }
  page = new QWidget();
  page->setObjectName(QStringLiteral("page"));
  page_layout = new QVBoxLayout(page);
  page_layout->setContentsMargins(0, 0, 3, 4);
  page_layout->setSpacing(12);
  scroll->setWidget(page);
  pages[page_index].build(*this);
  page_layout->addStretch(1);
  page_layout->activate();
  if (focus) restore_focus(page, *focus);
  // The page takes its final height only once its tables have fitted
  // themselves: the position is set now as far as the page reaches, and again
  // as the page grows, until it is reached.
  pending_scroll = position;
  scroll_timer->start();
  restore_scroll();
}

int Window::scroll_place() const {
  // A position still waiting from the last rebuild is the one the user had.
  return pending_scroll >= 0 ? pending_scroll : scroll->verticalScrollBar()->value();
}

void Window::restore_scroll() {
  if (pending_scroll < 0) return;
  QScrollBar* bar = scroll->verticalScrollBar();
  const int position = pending_scroll;
  bar->setValue(position);
  if (bar->maximum() >= position) pending_scroll = -1;
}

void Window::apply_period() {
  const auto [start, end] = typed_period();
  period_start = start.toString(Qt::ISODate).toStdString();
  period_end = end.toString(Qt::ISODate).toStdString();
  refresh();
}

void Window::set_language(int language) {
  if (language == i18n::current_language()) return;
  i18n::save_language(data_folder, language);
  // The dates as the user left them in the fields, unfinished entries too.
  const QString start = start_edit->shown_text();
  const QString end = end_edit->shown_text();
  // The page comes back in the new language at the place the user had.
  const int position = scroll_place();
  const std::optional<PageFocus> focus = page_focus(page, focusWidget());
  i18n::apply_language(language);
  QApplication::setApplicationDisplayName(qtui::tr("Тамерикс"));
  if (QWidget* old = takeCentralWidget()) {
    old->hide();
    old->deleteLater();
  }
  build();
  pending_scroll = position;
  start_edit->show_text(start);
  end_edit->show_text(end);
  try {
    refresh();
  } catch (...) {
    // The new window keeps the last snapshot's page rather than an empty area.
    rebuild_page();
    throw;
  }
  // The keys stay on the page, on the control that switched the language.
  if (focus) restore_focus(page, *focus);
}

void Window::show_message(std::string text) {
  if (text.empty()) {
    message_label->clear();
    message_label->hide();
    return;
  }
  message_label->setText(qstr(translate(text)));
  message_label->show();
}

void Window::show_failure(std::string_view message) {
  message_label->setText(qstr(translate_message(message)));
  message_label->show();
}

void Window::dragEnterEvent(QDragEnterEvent* event) {
  if (dropped_file(event->mimeData())) event->acceptProposedAction();
}

void Window::dropEvent(QDropEvent* event) {
  const std::optional<QString> file = dropped_file(event->mimeData());
  if (!file) return;
  event->acceptProposedAction();
  // The file manager that dragged the file waits until the drop returns: the
  // file is read and previewed on the next turn of the event loop.
  const std::filesystem::path path = to_path(*file);
  QTimer::singleShot(0, this, [this, path] {
    run_guarded(this, [this, &path] {
      show_page(import_page);
      load_import_file(*this, path);
    });
  });
}

void Window::poll_refresh() {
  if (page_index != settings_page || poll_failed || QApplication::activeModalWidget() != nullptr ||
      !json_flag(snapshot, "refreshing", false)) {
    return;
  }
  run_guarded(this, [this] {
    json next;
    try {
      next = app.snapshot(period_start, period_end);
    } catch (...) {
      // Shown once: the poll rests until a refresh succeeds again.
      poll_failed = true;
      throw;
    }
    // While the check runs the page stays as drawn, with the snapshot it shows.
    if (json_flag(next, "refreshing", false)) return;
    std::swap(snapshot, next);
    destroy_in_parts(std::move(next));
    rebuild_page();
  });
}

void Window::open_partner_site() {
  const QUrl site(QString::fromLatin1(partner_site));
  if (!QDesktopServices::openUrl(site)) {
    show_message(format_message("Не удалось открыть сайт {0}.", site.host().toStdString()));
  }
}

}  // namespace soleprop::qtui
