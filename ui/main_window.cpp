#include "ui/main_window.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "core/application.h"
#include "core/json_readers.h"
#include "core/messages.h"
#include "core/text_functions.h"
#include "translation/translation.h"
#include "ui/widget_kit.h"

namespace soleprop::qtui {
namespace {

// Tiyn as tenge for reading: "1 234,56 ₸"; "—" where no amount is known.
QString amount_label(const json& value) {
  if (!value.is_number_integer()) return QStringLiteral("—");
  const std::int64_t tiyn = value.get<std::int64_t>();
  const std::int64_t tenge = tiyn / 100;
  const std::int64_t rest = tiyn % 100 < 0 ? -(tiyn % 100) : tiyn % 100;
  std::string text = group_thousands(tenge);
  if (tiyn < 0 && tenge == 0) text = "-" + text;
  // Thousands apart by a plain blank, as on every page.
  return qstr(text).replace(QChar(0x202F), QLatin1Char(' ')) + QStringLiteral(",") +
         qstr(zero_padded(static_cast<int>(rest), 2)) + QStringLiteral(" ₸");
}

std::string day_label(const std::string& date) {
  if (date.size() != 10) return date;
  return date.substr(8, 2) + "." + date.substr(5, 2) + "." + date.substr(0, 4);
}

QLabel* add_label(QWidget* parent, QLayout* layout, const char* object_name) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(object_name));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  layout->addWidget(label);
  return label;
}

}  // namespace

Window::Window(Application& app, std::filesystem::path data_folder)
    : QMainWindow(nullptr), app_(app), data_folder_(std::move(data_folder)) {
  setWindowTitle(qtui::tr("Тамерикс"));
  setWindowIcon(QIcon(QStringLiteral(":/brand/logo.png")));
  setLocale(QLocale());
  setMinimumSize(940, 620);
  resize(1260, 850);
  setAcceptDrops(true);

  period_end_ = today();
  period_start_ = period_end_.substr(0, 8) + "01";

  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(28, 24, 28, 18);
  layout->setSpacing(12);

  auto* brand = new QHBoxLayout();
  auto* logo = new QLabel(page);
  logo->setPixmap(
      QPixmap(QStringLiteral(":/brand/logo.png")).scaled(44, 44, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  brand->addWidget(logo);
  auto* titles = new QVBoxLayout();
  titles->setSpacing(0);
  auto* title = new QLabel(qtui::tr("Тамерикс"), page);
  title->setObjectName(QStringLiteral("title"));
  QFont title_font = title->font();
  title_font.setPointSize(title_font.pointSize() + 8);
  title_font.setBold(true);
  title->setFont(title_font);
  titles->addWidget(title);
  business_ = add_label(page, titles, "business");
  brand->addLayout(titles, 1);
  layout->addLayout(brand);

  period_ = add_label(page, layout, "period");
  auto* card = new QFrame(page);
  card->setFrameShape(QFrame::StyledPanel);
  auto* grid = new QGridLayout(card);
  grid->setContentsMargins(16, 12, 16, 12);
  grid->setHorizontalSpacing(24);
  const QString labels[] = {qtui::tr("Доход за период"),   qtui::tr("Налог по упрощённой декларации"),
                            qtui::tr("Прибыль"),           qtui::tr("Движение по счёту"),
                            qtui::tr("Движение по кассе"), qtui::tr("Остаток на счёте"),
                            qtui::tr("Остаток в кассе"),   qtui::tr("Операций в книге"),
                            qtui::tr("Сотрудников")};
  for (const QString& text : labels) {
    const int row = static_cast<int>(figures_.size());
    auto* label = new QLabel(text, card);
    label->setTextFormat(Qt::PlainText);
    grid->addWidget(label, row, 0);
    auto* value = new QLabel(card);
    value->setObjectName(QStringLiteral("figure%1").arg(row));
    value->setTextFormat(Qt::PlainText);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(value, row, 1);
    figures_.push_back(value);
  }
  grid->setColumnStretch(2, 1);
  layout->addWidget(card);
  errors_ = add_label(page, layout, "errors");
  errors_->setStyleSheet(QStringLiteral("color: #9b2c2c;"));
  layout->addStretch(1);
  setCentralWidget(page);

  status_ = new QLabel(this);
  status_->setTextFormat(Qt::PlainText);
  statusBar()->addWidget(status_, 1);

  refresh_snapshot();

  rates_timer_ = new QTimer(this);
  rates_timer_->setInterval(1300);
  connect(rates_timer_, &QTimer::timeout, this, [this] { poll_rates_check(); });
  rates_timer_->start();
}

Window::~Window() = default;

void Window::refresh_snapshot() {
  try {
    snapshot_ = app_.snapshot(period_start_, period_end_);
    failure_.clear();
  } catch (const std::exception& error) {
    failure_ = error.what();
  }
  show_snapshot();
}

void Window::poll_rates_check() {
  if (QApplication::activeModalWidget() != nullptr || !json_flag(snapshot_, "refreshing", false)) return;
  try {
    json next = app_.snapshot(period_start_, period_end_);
    if (json_flag(next, "refreshing", false)) return;
    snapshot_ = std::move(next);
    failure_.clear();
  } catch (const std::exception& error) {
    failure_ = error.what();
  }
  show_snapshot();
}

void Window::show_snapshot() {
  const json& profile = json_member(json_member(snapshot_, "settings"), "profile");
  const std::string name = json_text(profile, "name", "");
  business_->setText(name.empty() ? qtui::tr("Локальная база") : qstr(name));
  period_->setText(qstr(format_message("Период: {0} — {1}", day_label(period_start_), day_label(period_end_))));

  const json& tax = json_member(snapshot_, "tax");
  const json& profits = json_member(snapshot_, "profits");
  const json& movements = json_member(snapshot_, "movements");
  const json& balances = json_member(snapshot_, "balances");
  const QString values[] = {amount_label(json_member(tax, "income")),
                            amount_label(json_member(tax, "tax")),
                            amount_label(json_member(profits, "profit")),
                            amount_label(json_member(movements, "bank")),
                            amount_label(json_member(movements, "cash")),
                            amount_label(json_member(balances, "bank")),
                            amount_label(json_member(balances, "cash")),
                            QString::number(json_member(snapshot_, "operations").size()),
                            QString::number(json_member(snapshot_, "employees").size())};
  for (std::size_t i = 0; i < figures_.size(); ++i) figures_[i]->setText(values[i]);

  QStringList problems;
  if (!failure_.empty()) problems << qstr(translate_message(failure_));
  for (const json& error : json_member(snapshot_, "errors")) {
    if (error.is_string()) problems << qstr(translate_message(error.get<std::string>()));
  }
  errors_->setText(problems.join(QLatin1Char('\n')));
  errors_->setVisible(!problems.isEmpty());

  const std::string message = json_text(json_member(snapshot_, "status"), "message", "");
  QString status = qstr(translate_message(message));
  if (json_flag(snapshot_, "refreshing", false)) status = qtui::tr("Проверка ставок…");
  status_->setText(status);
}

}  // namespace soleprop::qtui
