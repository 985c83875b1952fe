/*
 * Small helpers for building windows and dialogs: a wrapping row of buttons, widgets with preset
 * properties, text conversion, dialog sizes, money texts and focus. Clicks on a button from
 * make_button pass through run_guarded, which turns a std::exception into a message box, so an
 * action may simply throw. Texts are UTF-8 and become QString in qstr, with tr translating them
 * first. amount_text gives the bare number on which money_text builds.
 */
#include "ui/widget_kit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QList>
#include <QMessageBox>
#include <QPainter>
#include <QStyleOptionButton>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QWidget>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "platform/process_allocator.h"
#include "translation/translation.h"

namespace soleprop::qtui {

namespace {

// A flow layout: items left to right, a new line when the next one does not fit.
class ActionRow : public QLayout {
 public:
  ActionRow() = default;
  ~ActionRow() override {
    // A layout owns its items but not the widgets in them: deleting an item leaves the widget to
    // its parent.
    while (!items_.isEmpty()) {
      QLayoutItem* item = items_.takeFirst();
      if (item == nullptr) break;
      delete item;
    }
  }

  void addItem(QLayoutItem* item) override { items_.append(item); }
  QLayoutItem* itemAt(int index) const override {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
  }
  QLayoutItem* takeAt(int index) override {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
  }
  int count() const override { return static_cast<int>(items_.size()); }

  QSize sizeHint() const override { return minimumSize(); }
  QSize minimumSize() const override {
    QSize size(0, 0);
    // The row can shrink to its widest item, since the others wrap; the height it then needs comes
    // from heightForWidth.
    for (QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
    return size;
  }
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
  void setGeometry(const QRect& rect) override {
    QLayout::setGeometry(rect);
    arrange(rect, true);
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }

 private:
  int arrange(const QRect& rect, bool place) const {
    const int gap = spacing();
    int x = rect.x();
    int y = rect.y();
    int line_height = 0;
    for (QLayoutItem* item : items_) {
      if (item->isEmpty()) continue;
      const QSize size = item->sizeHint();
      // line_height is 0 until a line has an item, so one wider than the whole row stays on its
      // line instead of leaving an empty one above.
      if (line_height > 0 && x + size.width() > rect.x() + rect.width()) {
        x = rect.x();
        y += line_height + gap;
        line_height = 0;
      }
      if (place) item->setGeometry(QRect(QPoint(x, y), size));
      x += size.width() + gap;
      line_height = std::max(line_height, size.height());
    }
    return y + line_height - rect.y();
  }

  QList<QLayoutItem*> items_;
};

class RingedCheckBox : public QCheckBox {
 public:
  RingedCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override {
    QCheckBox::paintEvent(event);
    if (!hasFocus()) return;
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRectF box = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The focus colour of the style sheet's fields.
    painter.setPen(QPen(QColor(0x5b, 0x9d, 0x83), 2));
    painter.setBrush(Qt::NoBrush);
    // The pen is 2 wide and drawn half on each side of its path; moved in by 1, the ring ends at
    // the edge of the indicator.
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 1, 1);
  }
};

}  // namespace

QString tr(std::string_view text) { return qstr(translate(text)); }

QString qstr(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

void show_error(QWidget* parent, std::string_view message) {
  QMessageBox box(QMessageBox::Warning, tr("Тамерикс"), qstr(translate_message(message)), QMessageBox::Ok, parent);
  // Messages carry statement content (descriptions, file names): never rich text.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void run_guarded(QWidget* parent, const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    show_error(parent, error.what());
  }
  // The action is over and the window waits for the user: what it let go (a
  // statement's table, an import preview) goes back to the system; what the
  // helpers of a long view left, once the window lets its snapshot go.
  platform::give_back_free_memory(false);
}

QLayout* make_action_row() {
  auto* row = new ActionRow;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  return row;
}

QPushButton* make_button(QWidget* window, std::string_view text, std::function<void()> action, bool primary) {
  auto* button = new QPushButton(tr(text));
  button->setProperty("primary", primary);
  button->setCursor(Qt::PointingHandCursor);
  // The button is the context of the connection, which ends with it; `window` is kept as a bare
  // pointer and has to live as long as the button can be clicked.
  QObject::connect(button, &QPushButton::clicked, button,
                   [window, action = std::move(action)] { run_guarded(window, action); });
  return button;
}

QComboBox* make_combo(QWidget* parent) {
  auto* box = new QComboBox(parent);
  // The rows drawn by a styled delegate take the style sheet's room around
  // their texts; the box keeps the delegate as long as it is a drop-down list.
  box->setItemDelegate(new QStyledItemDelegate(box));
  return box;
}

QCheckBox* make_check_box(const QString& text, QWidget* parent) { return new RingedCheckBox(text, parent); }

QLabel* make_label(QWidget* /*window*/, std::string_view text, std::string_view object_name, bool translate) {
  auto* label = new QLabel(translate ? tr(text) : qstr(text));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  if (!object_name.empty()) label->setObjectName(qstr(object_name));
  return label;
}

QSize dialog_room(const QWidget* parent) {
  const QScreen* screen = parent != nullptr ? parent->window()->screen() : QApplication::primaryScreen();
  if (screen == nullptr) return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
  return screen->availableGeometry().size();
}

QSize dialog_size(QSize wanted, QSize room) {
  // The lower bound comes last, so a room smaller than the frame still gives a size of at least 1
  // by 1.
  return wanted.boundedTo(room - window_frame).expandedTo(QSize(1, 1));
}

std::string amount_text(const json& value) {
  if (!value.is_number_integer()) return {};
  bool negative = false;
  std::uint64_t magnitude = 0;
  if (value.is_number_unsigned()) {
    magnitude = value.get<std::uint64_t>();
  } else {
    const auto signed_value = value.get<std::int64_t>();
    negative = signed_value < 0;
    // The magnitude in unsigned arithmetic, so that the smallest value has one too.
    magnitude = negative ? std::uint64_t{0} - static_cast<std::uint64_t>(signed_value)
                         : static_cast<std::uint64_t>(signed_value);
  }
  std::string digits = std::to_string(magnitude);
  // At least three digits leave one before the comma: 5 becomes "005" and then "0,05", while 500
  // loses its "00" and becomes "5".
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  const std::string tiyn = digits.substr(digits.size() - 2);
  digits.resize(digits.size() - 2);
  std::string text = negative ? "-" : "";
  text += digits;
  if (tiyn != "00") text += "," + tiyn;
  return text;
}

std::string money_text(const json& value) {
  std::string text = amount_text(value);
  if (text.empty()) return "—";
  const std::size_t comma = text.find(',');
  const std::size_t end = comma == std::string::npos ? text.size() : comma;
  const std::size_t sign = text.front() == '-' ? 1 : 0;
  // Works from the right so that the positions still to come do not move: "1234567" gets a space
  // at 4, then at 1. Stopping at the sign keeps "-123456" from becoming "- 123 456".
  for (std::size_t at = end; at >= 3 && at - 3 > sign; at -= 3) text.insert(at - 3, 1, ' ');
  return text + " ₸";
}

bool shows_with(const QWidget* widget, const QWidget* ancestor) {
  // A child not yet shown also counts as hidden in Qt; the attribute tells it from one that was
  // hidden by a call and would stay so when its parent appears. The ancestor's own state is not
  // looked at.
  for (const QWidget* shown = widget; shown != nullptr && shown != ancestor; shown = shown->parentWidget())
    if (shown->isHidden() && shown->testAttribute(Qt::WA_WState_ExplicitShowHide)) return false;
  return true;
}

void give_focus(QWidget* widget) {
  if (!widget->window()->isVisible() || !shows_with(widget, widget->window())) return;
  std::vector<QWidget*> waiting;
  // Ends at the latest at the window, which the test above found visible. The collected widgets
  // are shown from the outermost inwards, because a child becomes visible only when its parents
  // are.
  for (QWidget* shown = widget; !shown->isVisible(); shown = shown->parentWidget()) waiting.push_back(shown);
  for (auto it = waiting.rbegin(); it != waiting.rend(); ++it) (*it)->show();
  widget->setFocus(Qt::OtherFocusReason);
}

}  // namespace soleprop::qtui
