#include "ui/field_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextLayout>
#include <QTextOption>
#include <QFontMetricsF>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>

#include "translation/translation.h"
#include "ui/date_edit.h"
#include "ui/main_window.h"
#include "ui/pages/employee_card.h"
#include "ui/widget_kit.h"

namespace soleprop::qtui {

int field_columns(int field_count) { return field_count < 8 ? 1 : field_count < 21 ? 2 : 3; }

int field_rows(int field_count) {
  const int columns = field_columns(field_count);
  return std::max(1, (field_count + columns - 1) / columns);
}

int field_dialog_width(int field_count) {
  const int columns = field_columns(field_count);
  return columns == 1 ? 480 : columns == 2 ? 690 : 890;
}

int field_dialog_height(int field_count) { return std::clamp(field_rows(field_count) * 65 + 70, 180, 690); }

namespace {

constexpr int text_limit = 10'000;

using Getter = std::function<json()>;

bool starts_checked(const std::string& value) { return value == "true" || value == "on" || value == "1"; }

// The caption beside a check box: it wraps at word boundaries in the room of
// its column, and a click on its text toggles the box as a click on a plain
// check box's caption does; the blank space beside a short line does nothing.
class CheckCaption : public QLabel {
 public:
  // `widest` caps the width the caption asks for: the room its column leaves beside the box.
  CheckCaption(const QString& text, QCheckBox* box, int widest, QWidget* parent)
      : QLabel(text, parent), box_(box), widest_(std::max(1, widest)) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setBuddy(box);
  }

  // One line where it fits, else the caption wrapped in the room of its column.
  QSize sizeHint() const override {
    const QMargins margins = contentsMargins();
    const int line = fontMetrics().horizontalAdvance(text()) + margins.left() + margins.right();
    if (line <= widest_) return {line, heightForWidth(line)};
    return {widest_, heightForWidth(widest_)};
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    pressed_ = event->button() == Qt::LeftButton && on_text(event->position().toPoint());
    if (pressed_) event->accept();
    else QLabel::mousePressEvent(event);
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    const bool toggle = pressed_ && event->button() == Qt::LeftButton && on_text(event->position().toPoint());
    pressed_ = false;
    if (!toggle) {
      QLabel::mouseReleaseEvent(event);
      return;
    }
    event->accept();
    box_->setFocus(Qt::MouseFocusReason);
    box_->click();
  }

 private:
  // Whether the point lies on one of the caption's lines of text as they are
  // drawn, or in the room between such a line and the box. The lines are laid
  // out as a word-wrapped label draws its text, each as wide as its own words,
  // so the blank room after a shorter last line is not part of the text.
  bool on_text(const QPoint& pos) const {
    const QRect area = contentsRect();
    if (pos.x() < 0 || pos.x() >= area.right() + 1 || pos.y() < area.top()) return false;
    QString lines = text();
    lines.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(lines, font());
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    const double leading = QFontMetricsF(font()).leading();
    double top = 0;
    bool hit = false;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(area.width());
      top = std::ceil(top + leading);
      const double bottom = top + line.height();
      const double y = pos.y() - area.top();
      if (!hit && y >= top && y < bottom) hit = pos.x() < area.left() + std::ceil(line.naturalTextWidth());
      top = bottom;
    }
    layout.endLayout();
    return hit;
  }

  QCheckBox* box_;
  int widest_;
  bool pressed_ = false;
};

// A check box with its caption beside it, the box standing on the caption's
// first line where a plain check box puts it. The box carries the caption as
// its accessible name; what goes into the dialog's cell is returned.
QWidget* make_check(QWidget* area, const QString& caption, int column_width, QCheckBox*& box) {
  auto* row = new QWidget(area);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  box = make_check_box(QString(), row);
  box->setAccessibleName(caption);
  QStyleOptionButton option;
  option.initFrom(box);
  option.text = caption;
  QStyle* style = box->style();
  const int spacing = style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, box);
  layout->setSpacing(0);
  // The height of a plain check box of one line: the box is centred in it, and
  // the caption's first line too.
  const int line = box->fontMetrics().height();
  const int height = style->sizeFromContents(QStyle::CT_CheckBox, &option, QSize(0, line), box).height();
  box->setFixedHeight(height);
  const int room = column_width - box->sizeHint().width();
  auto* label = new CheckCaption(caption, box, room, row);
  label->setContentsMargins(spacing, std::max(0, (height - line) / 2), 0, 0);
  layout->addWidget(box, 0, Qt::AlignTop);
  layout->addWidget(label, 1);
  return row;
}

// The editor of one field inside `area`, named for the field's key, with its
// value getter; what goes into the dialog's cell is returned (the editor or
// the editor with its label).
QWidget* make_editor(QWidget* area, const Field& field, int column_width, Getter& getter) {
  switch (field.kind) {
    case field_check: {
      QCheckBox* box = nullptr;
      QWidget* row = make_check(area, tr(field.label), column_width, box);
      box->setObjectName(qstr(field.key));
      box->setChecked(starts_checked(field.value));
      getter = [box] { return json(box->isChecked()); };
      return row;
    }
    case field_choice: {
      auto* box = make_combo(area);
      for (const FieldOption& option : field.options)
        box->addItem(option.translate ? tr(option.label) : qstr(option.label), qstr(option.value));
      const int current = box->findData(qstr(field.value), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
      if (current >= 0) box->setCurrentIndex(current);
      getter = [box] { return json(box->currentData().toString().toStdString()); };
      return box;
    }
    case field_multiline: {
      auto* edit = new QPlainTextEdit(area);
      edit->setPlainText(qstr(field.value));
      edit->setFixedHeight(78);
      getter = [edit] { return json(edit->toPlainText().toStdString()); };
      return edit;
    }
    case field_date: {
      auto* edit = new DateEdit(qstr(field.value), DateEdit::year_first, area);
      getter = [edit] { return json(edit->text().toStdString()); };
      return edit;
    }
    case field_employee_pension:
    case field_owner_pension:
    case field_employee_disability:
    case field_owner_disability:
      return benefit_button(area, field, getter);
    default: {
      auto* edit = new QLineEdit(area);
      edit->setMaxLength(text_limit);
      edit->setText(qstr(field.value));
      edit->setReadOnly(field.kind == field_read_only);
      getter = [edit] { return json(edit->text().toStdString()); };
      return edit;
    }
  }
}

}  // namespace

std::optional<json> Window::edit(std::string title, std::vector<Field> fields,
                                 std::function<void(const json&)> callback) {
  QDialog dialog(this);
  dialog.setModal(true);
  dialog.setWindowTitle(qtui::tr(title));
  dialog.setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(&dialog);
  auto* scroll_area = new QScrollArea;
  scroll_area->setWidgetResizable(true);
  // The fields take the keyboard, not the area around them: the dialog opens
  // in its first field and Tab never stops on the area itself.
  scroll_area->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(scroll_area, 1);
  // Every widget and layout has its owner before an editor is made, so an
  // editor that fails leaves nothing behind.
  auto* area = new QWidget;
  scroll_area->setWidget(area);
  auto* grid = new QGridLayout(area);
  grid->setSpacing(12);

  const int count = static_cast<int>(fields.size());
  const int rows = field_rows(count);
  // No larger than the free area of the screen; the fields scroll within it.
  const QSize size = dialog_size({field_dialog_width(count), field_dialog_height(count)}, dialog_room(this));
  // The room of one column: the dialog's width less its margins, the scroll
  // bar and the spacing between the columns.
  const int columns = field_columns(count);
  const int column_width = (size.width() - 64 - (columns - 1) * grid->spacing()) / columns;
  std::vector<Getter> getters(fields.size());
  QWidget* first_editable = nullptr;
  for (int i = 0; i < count; ++i) {
    const Field& field = fields[static_cast<std::size_t>(i)];
    auto* cell = new QVBoxLayout;
    cell->setSpacing(4);
    grid->addLayout(cell, i % rows, i / rows);
    QWidget* editor = make_editor(area, field, column_width, getters[static_cast<std::size_t>(i)]);
    if (field.kind != field_check) {
      editor->setObjectName(qstr(field.key));
      QLabel* label = make_label(this, field.label, {}, true);
      label->setBuddy(editor);
      editor->setAccessibleName(qtui::tr(field.label));
      cell->addWidget(label);
    }
    cell->addWidget(editor);
    if (first_editable == nullptr && field.kind != field_read_only) {
      first_editable = field.kind == field_check ? editor->findChild<QCheckBox*>() : editor;
    }
    // Every cell starts at the top of its row: captions and check boxes of the columns stand on one line.
    cell->addStretch(1);
  }
  grid->setRowStretch(rows, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Save)->setText(qtui::tr("Сохранить"));
  buttons->button(QDialogButtonBox::Cancel)->setText(qtui::tr("Отмена"));
  layout->addWidget(buttons);

  std::optional<json> outcome;
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, [&dialog] { run_guarded(&dialog, [&] { dialog.reject(); }); });
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    run_guarded(&dialog, [&] {
      try {
        json result = json::object();
        for (std::size_t i = 0; i < fields.size(); ++i) result[fields[i].key] = getters[i] ? getters[i]() : json();
        if (callback) callback(result);
        outcome = std::move(result);
        dialog.accept();
      } catch (const std::exception& error) {
        // The refusal keeps the dialog and every entry as the user left them.
        QMessageBox box(QMessageBox::Warning, qtui::tr("Проверьте данные"), qstr(translate_message(error.what())),
                        QMessageBox::Ok, &dialog);
        box.setTextFormat(Qt::PlainText);
        box.exec();
      }
    });
  });

  dialog.resize(size);
  if (first_editable != nullptr) first_editable->setFocus(Qt::OtherFocusReason);
  dialog.exec();
  return outcome;
}

}  // namespace soleprop::qtui
