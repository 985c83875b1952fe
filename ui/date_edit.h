#pragma once
// A date field: a line edit for a date typed whole, day first ("dd.MM.yyyy",
// the period bar) or year first ("yyyy-MM-dd", the dialogs). What is typed
// stays as typed. A field that holds a whole date is typed over by the first
// key after it takes the focus, a click or a date put in it, wherever the
// cursor stands, unless part of it is selected; once the user has changed the
// text (a digit deleted, one typed), a key goes in at the cursor as in any
// line edit, so that one digit of a date can be mended. An entry that is no
// date (unfinished, a day the month lacks)
// stays on screen for the page or the dialog to refuse, never turned into a
// nearby date. Up and Down, and the wheel while the field has the focus, step
// the part of the date under the cursor; the calendar button beside the text
// (or Alt+Down, F4) picks a date.
#include <QDate>
#include <QLineEdit>
#include <optional>

class QAction;

namespace soleprop::qtui {

class DateEdit : public QLineEdit {
 public:
  enum Order { day_first, year_first };

  // A day-first field showing the date.
  DateEdit(QDate date, QWidget* parent);
  // A field of either order starting from a text as stored (empty, or anything).
  DateEdit(const QString& text, Order order, QWidget* parent);

  // The date the field shows; empty while its text is no date.
  std::optional<QDate> typed_date() const;
  // The date the field shows; an invalid date while its text is none.
  QDate date() const;
  // Shows the date in the field's order.
  void setDate(QDate date);
  // "dd.MM.yyyy" or "yyyy-MM-dd".
  QString displayFormat() const;
  // The text as it stands, an unfinished entry included.
  QString shown_text() const { return text(); }
  // Puts a text in the field as if typed there (a date, or an entry to keep).
  void show_text(const QString& shown) {
    setText(shown);
    fresh_ = true;
  }
  // The action beside the text that opens the calendar.
  QAction* calendar_action() const { return calendar_; }

  // Wide enough for a whole date beside the calendar button.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  // Whether the text is a date with its last part written out in full.
  bool holds_whole_date() const;
  // Steps the part of the date under the cursor; nothing while the text is no date.
  void step(int steps);
  void open_calendar();

  Order order_;
  QChar separator_;
  QAction* calendar_ = nullptr;
  int wheel_delta_ = 0;
  // No key has changed the text since the field took the focus, was clicked or was given a date.
  bool fresh_ = true;
};

}  // namespace soleprop::qtui
