#include "ui/field_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <functional>

#include "translation/translation.h"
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

// A click on the label of a check box toggles the box, as a click on its own text does.
class ToggleOnClick : public QObject {
 public:
  ToggleOnClick(QCheckBox* box, QObject* owner) : QObject(owner), box_(box) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease && box_->isEnabled()) {
      box_->toggle();
      box_->setFocus(Qt::MouseFocusReason);
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QCheckBox* box_;
};

// A check box whose text is wider than its column: the text goes to a label
// beside the box that wraps within the column and toggles the box when clicked.
QWidget* wrapped_check_box(QWidget* area, QCheckBox* box) {
  auto* holder = new QWidget(area);
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  const QString text = box->text();
  box->setParent(holder);
  box->setText(QString());
  box->setAccessibleName(text);
  auto* label = new QLabel(text, holder);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setBuddy(box);
  label->installEventFilter(new ToggleOnClick(box, label));
  row->addWidget(box, 0, Qt::AlignTop);
  row->addWidget(label, 1);
  return holder;
}

// The editor of one field inside `area`, named for the field's key, with its
// value getter; what goes into the dialog's cell is returned (the editor or
// the editor with its label).
QWidget* make_editor(QWidget* area, const Field& field, int column_width, Getter& getter) {
  switch (field.kind) {
    case field_check: {
      auto* box = new QCheckBox(tr(field.label), area);
      box->setObjectName(qstr(field.key));
      box->setChecked(starts_checked(field.value));
      getter = [box] { return json(box->isChecked()); };
      if (box->sizeHint().width() > column_width) return wrapped_check_box(area, box);
      return box;
    }
    case field_choice: {
      auto* box = new QComboBox(area);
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
  layout->addWidget(scroll_area, 1);
  // Every widget and layout has its owner before an editor is made, so an
  // editor that fails leaves nothing behind.
  auto* area = new QWidget;
  scroll_area->setWidget(area);
  auto* grid = new QGridLayout(area);
  grid->setSpacing(12);

  const int count = static_cast<int>(fields.size());
  const int rows = field_rows(count);
  // The room of one column: the dialog's width less its margins, the scroll
  // bar and the spacing between the columns.
  const int columns = field_columns(count);
  const int column_width = (field_dialog_width(count) - 64 - (columns - 1) * grid->spacing()) / columns;
  std::vector<Getter> getters(fields.size());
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

  dialog.resize(field_dialog_width(count), field_dialog_height(count));
  dialog.exec();
  return outcome;
}

}  // namespace soleprop::qtui
