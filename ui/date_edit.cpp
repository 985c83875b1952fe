#include "ui/date_edit.h"

#include <QAction>
#include <QCalendarWidget>
#include <QFrame>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStringList>
#include <QValidator>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "core/text_functions.h"
#include "ui/widget_kit.h"

namespace soleprop::qtui {

namespace {

// The longest date text: two digits of the day and of the month, four of the year, two separators.
constexpr int field_length = 10;

bool is_digit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// What a user may type between the parts of a date; the field writes its own separator.
bool is_separator(QChar c) { return QStringView(u"./,-").contains(c); }

// The number written in one part of a typed date; -1 when the part holds no
// digit, more than `most` digits or anything else.
int part_number(QStringView part, int most) {
  if (part.isEmpty() || part.size() > most) return -1;
  int value = 0;
  for (const QChar c : part) {
    if (!is_digit(c)) return -1;
    value = value * 10 + (c.unicode() - u'0');
  }
  return value;
}

// Digits and the field's separator, no more than a date holds; a paste of anything else is refused.
class DateCharacters : public QValidator {
 public:
  DateCharacters(QChar separator, QObject* parent) : QValidator(parent), separator_(separator) {}
  State validate(QString& input, int& /*pos*/) const override {
    if (input.size() > field_length) return Invalid;
    for (const QChar c : input)
      if (!is_digit(c) && c != separator_) return Invalid;
    return Acceptable;
  }

 private:
  QChar separator_;
};

// A small calendar leaf, in the ink of the captions.
QIcon calendar_icon() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor ink(0x52, 0x69, 0x5c);
  painter.setPen(QPen(ink, 2.5));
  painter.setBrush(Qt::white);
  painter.drawRoundedRect(QRectF(4, 6, 24, 22), 3, 3);
  painter.fillRect(QRectF(4, 6, 24, 6), ink);
  painter.drawLine(QPointF(10, 3), QPointF(10, 9));
  painter.drawLine(QPointF(22, 3), QPointF(22, 9));
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < 3; ++column) painter.fillRect(QRectF(8 + column * 6, 15 + row * 6, 4, 4), ink);
  painter.end();
  return QIcon(pixmap);
}

}  // namespace

DateEdit::DateEdit(QDate date, QWidget* parent) : DateEdit(QString(), day_first, parent) { setDate(date); }

DateEdit::DateEdit(const QString& text, Order order, QWidget* parent)
    : QLineEdit(text, parent), order_(order), separator_(order == day_first ? QLatin1Char('.') : QLatin1Char('-')) {
  setValidator(new DateCharacters(separator_, this));
  calendar_ = addAction(calendar_icon(), QLineEdit::TrailingPosition);
  calendar_->setObjectName(QStringLiteral("calendar"));
  calendar_->setText(qtui::tr("Выбрать дату в календаре"));
  calendar_->setToolTip(calendar_->text());
  connect(calendar_, &QAction::triggered, this, [this] { open_calendar(); });
  // Whatever the user does to the text (a key, Delete, Backspace, a paste, an undo) begins an edit.
  connect(this, &QLineEdit::textEdited, this, [this] { fresh_ = false; });
}

QString DateEdit::displayFormat() const {
  return order_ == day_first ? QStringLiteral("dd.MM.yyyy") : QStringLiteral("yyyy-MM-dd");
}

std::optional<QDate> DateEdit::typed_date() const {
  const QStringList parts = text().split(separator_);
  if (parts.size() != 3) return std::nullopt;
  const int first = order_ == day_first ? 0 : 2;
  const int day = part_number(parts[first], 2);
  const int month = part_number(parts[1], 2);
  const int year = part_number(parts[2 - first], 4);
  // The year is written whole: two digits could mean either century.
  if (day < 0 || month < 0 || year < 1000) return std::nullopt;
  const QDate date(year, month, day);
  if (!date.isValid()) return std::nullopt;
  return date;
}

bool DateEdit::holds_whole_date() const {
  // "2026-06-3" is a date already, but its day may still be going on.
  const qsizetype last = text().size() - text().lastIndexOf(separator_) - 1;
  return typed_date() && last == (order_ == day_first ? 4 : 2);
}

QDate DateEdit::date() const { return typed_date().value_or(QDate()); }

void DateEdit::setDate(QDate date) {
  setText(date.isValid() ? date.toString(displayFormat()) : QString());
  fresh_ = true;
}

QSize DateEdit::sizeHint() const {
  // The line edit's own hint is room for seventeen letters; the field needs a date and a blank.
  QSize hint = QLineEdit::sizeHint();
  const QFontMetrics metrics = fontMetrics();
  const int date_room = metrics.horizontalAdvance(QStringLiteral("00.00.0000 "));
  hint.setWidth(hint.width() - 17 * metrics.horizontalAdvance(QLatin1Char('x')) + date_room);
  return hint;
}

QSize DateEdit::minimumSizeHint() const { return {sizeHint().width(), QLineEdit::minimumSizeHint().height()}; }

bool DateEdit::event(QEvent* event) {
  const bool handled = QLineEdit::event(event);
  // A least width set on the field grows to what a whole date needs in the font and style it gets.
  const QEvent::Type type = event->type();
  if (type == QEvent::Polish || type == QEvent::FontChange || type == QEvent::StyleChange) {
    const int needed = minimumSizeHint().width();
    if (minimumWidth() > 0 && minimumWidth() < needed) setMinimumWidth(needed);
  }
  return handled;
}

void DateEdit::focusInEvent(QFocusEvent* event) {
  // The window made active again, or a menu or the calendar closed, leaves an
  // edit going on.
  const Qt::FocusReason reason = event->reason();
  if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) fresh_ = true;
  QLineEdit::focusInEvent(event);
}

void DateEdit::mousePressEvent(QMouseEvent* event) {
  fresh_ = true;
  QLineEdit::mousePressEvent(event);
}

void DateEdit::keyPressEvent(QKeyEvent* event) {
  if (isReadOnly()) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  const int key = event->key();
  if (key == Qt::Key_F4 || (key == Qt::Key_Down && modifiers == Qt::AltModifier)) {
    open_calendar();
    event->accept();
    return;
  }
  if ((key == Qt::Key_Up || key == Qt::Key_Down) && modifiers == Qt::NoModifier) {
    step(key == Qt::Key_Up ? 1 : -1);
    event->accept();
    return;
  }
  const bool typing = !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
                      !event->text().isEmpty() && event->text().front().isPrint();
  if (!typing) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  event->accept();
  QChar typed = event->text().front();
  if (is_separator(typed)) typed = separator_;
  // Anything else would only clear a selection: a date holds nothing else.
  else if (!is_digit(typed)) return;
  // A whole date written out, or as much as a date can hold, that the user
  // has not begun to edit: what is typed into it without a selection is a new
  // entry in its place. Once an edit has begun, the key goes in at the cursor.
  if (fresh_ && !hasSelectedText() && (holds_whole_date() || text().size() >= field_length)) clear();
  fresh_ = false;
  insert(QString(typed));
}

void DateEdit::wheelEvent(QWheelEvent* event) {
  // Over a field without the focus the wheel scrolls the dialog or the page as usual.
  if (!hasFocus() || isReadOnly()) {
    event->ignore();
    return;
  }
  event->accept();
  wheel_delta_ += event->angleDelta().y();
  const int steps = wheel_delta_ / QWheelEvent::DefaultDeltasPerStep;
  wheel_delta_ -= steps * QWheelEvent::DefaultDeltasPerStep;
  if (steps != 0) step(steps);
}

void DateEdit::step(int steps) {
  const std::optional<QDate> typed = typed_date();
  if (!typed) return;
  const int cursor = cursorPosition();
  const int part = static_cast<int>(text().left(cursor).count(separator_));
  const bool day = part == (order_ == day_first ? 0 : 2);
  const bool year = part == (order_ == day_first ? 2 : 0);
  const QDate next = day ? typed->addDays(steps) : year ? typed->addYears(steps) : typed->addMonths(steps);
  if (!next.isValid() || next.year() < 1000 || next.year() > 9999) return;
  setDate(next);
  // The part stepped stays selected, for the next step or for typing over it.
  const QStringList parts = text().split(separator_);
  int start = 0;
  for (int i = 0; i < part; ++i) start += static_cast<int>(parts[i].size()) + 1;
  setSelection(start, static_cast<int>(parts[part].size()));
}

void DateEdit::open_calendar() {
  if (isReadOnly() || !isEnabled()) return;
  auto* popup = new QFrame(this, Qt::Popup);
  popup->setAttribute(Qt::WA_DeleteOnClose);
  popup->setObjectName(QStringLiteral("calendarPopup"));
  popup->setFrameShape(QFrame::StyledPanel);
  popup->setLocale(locale());
  auto* layout = new QVBoxLayout(popup);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* calendar = new QCalendarWidget(popup);
  calendar->setLocale(locale());
  const QDate shown = typed_date().value_or(QDate::fromString(qstr(today()), Qt::ISODate));
  calendar->setSelectedDate(shown);
  layout->addWidget(calendar);
  const auto pick = [this, popup](QDate picked) {
    setDate(picked);
    popup->close();
    setFocus(Qt::PopupFocusReason);
  };
  connect(calendar, &QCalendarWidget::clicked, popup, pick);
  connect(calendar, &QCalendarWidget::activated, popup, pick);
  popup->adjustSize();
  // Under the field, or above it where the screen ends below; inside the screen's free area.
  QPoint at = mapToGlobal(QPoint(0, height()));
  if (const QScreen* shown_on = screen()) {
    const QRect area = shown_on->availableGeometry();
    if (at.y() + popup->height() > area.bottom() + 1) at.setY(mapToGlobal(QPoint(0, 0)).y() - popup->height());
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - popup->width())));
    at.setY(std::max(at.y(), area.top()));
  }
  popup->move(at);
  popup->show();
  calendar->setFocus(Qt::PopupFocusReason);
}

}  // namespace soleprop::qtui
