#pragma once
// The date fields of the period bar. A date is typed whole, as "dd.MM.yyyy":
// what is typed stays as typed, over any date shown before it, and is the
// field's date once it is one. An entry that is no date (unfinished, a day the
// month lacks) stays on screen as typed for the page to refuse, never turned
// into a nearby date. The arrow keys and the wheel step the part of the date
// under the cursor; the calendar popup picks a date.
#include <QDate>
#include <QDateEdit>
#include <optional>

namespace soleprop::qtui {

class DateEdit : public QDateEdit {
 public:
  DateEdit(QDate date, QWidget* parent);

  // The date the field shows; empty while its text is no date.
  std::optional<QDate> typed_date() const;
  // The text as it stands, an unfinished entry included.
  QString shown_text() const;
  // Puts a text in the field as if typed there (a date, or an entry to keep).
  void show_text(const QString& text);

 protected:
  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;
  QDateTime dateTimeFromText(const QString& text) const override;
  void stepBy(int steps) override;
  StepEnabled stepEnabled() const override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  bool event(QEvent* event) override;

 private:
  std::optional<QDate> date_of(const QString& text) const;
  // A separator typed in the day or the month: what is left of that part is
  // cleared and the cursor moves on to the next part.
  void end_part();
  // Runs a handler of the toolkit's date field that puts the last date back
  // in place of an entry that is no date, and keeps the entry on screen.
  template <typename Handler>
  void keeping_entry(Handler&& handler);
};

}  // namespace soleprop::qtui
