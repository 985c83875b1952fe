#include "ui/date_edit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStringList>

namespace soleprop::qtui {

namespace {

// The text of a date as the field shows it; the mask keeps its two dots in place.
const QString display_format = QStringLiteral("dd.MM.yyyy");
const QString input_mask = QStringLiteral("99.99.9999");
constexpr int field_length = 10;

// The number written in one part of a typed date, blanks of the mask left out;
// -1 when the part holds no digit, more than `most` digits or anything else.
int part_number(QStringView part, int most) {
  int value = 0;
  int digits = 0;
  for (const QChar c : part) {
    if (c == QLatin1Char(' ')) continue;
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return -1;
    if (++digits > most) return -1;
    value = value * 10 + (c.unicode() - u'0');
  }
  return digits == 0 ? -1 : value;
}

// The part of the date under the cursor: 0 the day, 1 the month, 2 the year.
int part_at(int cursor) { return cursor <= 2 ? 0 : cursor <= 5 ? 1 : 2; }

}  // namespace

DateEdit::DateEdit(QDate date, QWidget* parent) : QDateEdit(date, parent) {
  setDisplayFormat(display_format);
  setCalendarPopup(true);
  // Typing overwrites the digits in place and steps over the dots, so an
  // entry over a date shown keeps the shape of a date.
  lineEdit()->setInputMask(input_mask);
  // The toolkit moves the cursor between the parts of the date and puts the
  // last date back whenever the cursor leaves a part that is not yet a date:
  // the field takes its text whole instead.
  disconnect(lineEdit(), &QLineEdit::cursorPositionChanged, this, nullptr);
  connect(lineEdit(), &QLineEdit::cursorPositionChanged, this, [this] { updateMicroFocus(); });
}

std::optional<QDate> DateEdit::date_of(const QString& text) const {
  const QStringList parts = text.split(QLatin1Char('.'));
  if (parts.size() != 3) return std::nullopt;
  const int day = part_number(parts[0], 2);
  const int month = part_number(parts[1], 2);
  const int year = part_number(parts[2], 4);
  // The year is written whole: two digits could mean either century.
  if (day < 0 || month < 0 || year < 1000) return std::nullopt;
  const QDate date(year, month, day);
  if (!date.isValid() || date < minimumDate() || date > maximumDate()) return std::nullopt;
  return date;
}

std::optional<QDate> DateEdit::typed_date() const { return date_of(lineEdit()->text()); }

QString DateEdit::shown_text() const { return lineEdit()->displayText(); }

void DateEdit::show_text(const QString& text) { lineEdit()->setText(text); }

QValidator::State DateEdit::validate(QString& input, int& /*pos*/) const {
  if (date_of(input)) return QValidator::Acceptable;
  if (input.size() > field_length) return QValidator::Invalid;
  for (const QChar c : input) {
    if (c != QLatin1Char('.') && c != QLatin1Char(' ') && (c < QLatin1Char('0') || c > QLatin1Char('9')))
      return QValidator::Invalid;
  }
  return QValidator::Intermediate;
}

// An entry is never completed into a date the user did not type.
void DateEdit::fixup(QString& /*input*/) const {}

QDateTime DateEdit::dateTimeFromText(const QString& text) const {
  const std::optional<QDate> typed = date_of(text);
  return (typed ? *typed : date()).startOfDay();
}

void DateEdit::stepBy(int steps) {
  const std::optional<QDate> typed = typed_date();
  if (!typed) return;
  const int part = part_at(lineEdit()->cursorPosition());
  const QDate next = part == 0 ? typed->addDays(steps) : part == 1 ? typed->addMonths(steps) : typed->addYears(steps);
  if (!next.isValid() || next < minimumDate() || next > maximumDate()) return;
  setDate(next);
  lineEdit()->setSelection(part * 3, part == 2 ? 4 : 2);
}

QAbstractSpinBox::StepEnabled DateEdit::stepEnabled() const {
  if (isReadOnly() || !typed_date()) return StepNone;
  return StepUpEnabled | StepDownEnabled;
}

void DateEdit::keyPressEvent(QKeyEvent* event) {
  const bool typing = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
                      !event->text().isEmpty() && event->text().front().isPrint();
  if (typing) {
    const QChar typed = event->text().front();
    if (typed.isDigit() && typed.unicode() < 128) {
      // Into the text as a text field takes it, past the toolkit's editing of the date's parts.
      QCoreApplication::sendEvent(lineEdit(), event);
    } else if (QStringView(u"./,-").contains(typed)) {
      end_part();
    }
    // Anything else would only clear a selection: a date holds nothing else.
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
    QCoreApplication::sendEvent(lineEdit(), event);
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    keeping_entry([&] { QDateEdit::keyPressEvent(event); });
    return;
  }
  QDateEdit::keyPressEvent(event);
}

void DateEdit::end_part() {
  QLineEdit* text = lineEdit();
  if (text->hasSelectedText()) text->del();
  const int cursor = text->cursorPosition();
  const int part = part_at(cursor);
  if (part == 2) return;
  const int start = part * 3;
  const int end = start + 2;
  // Typed "3." over "17": the day is 3, not 37.
  if (cursor > start && cursor < end) {
    text->setSelection(cursor, end - cursor);
    text->del();
  }
  if (cursor > start) text->setCursorPosition(end + 1);
}

// Tab leaves the field, as it leaves a text field.
bool DateEdit::focusNextPrevChild(bool next) { return QWidget::focusNextPrevChild(next); }

bool DateEdit::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::LocaleChange:
    case QEvent::StyleChange:
    case QEvent::FontChange:
    case QEvent::EnabledChange: {
      bool handled = false;
      keeping_entry([&] { handled = QDateEdit::event(event); });
      if (event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) lineEdit()->selectAll();
      }
      return handled;
    }
    default:
      return QDateEdit::event(event);
  }
}

template <typename Handler>
void DateEdit::keeping_entry(Handler&& handler) {
  const QString entry = lineEdit()->displayText();
  const bool unfinished = !date_of(entry);
  handler();
  if (unfinished && lineEdit()->displayText() != entry) {
    const QSignalBlocker quiet(lineEdit());
    lineEdit()->setText(entry);
  }
}

}  // namespace soleprop::qtui
