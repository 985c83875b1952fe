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
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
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

constexpr int caption_flags = Qt::TextShowMnemonic;
constexpr int wrapped_flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic | Qt::TextWordWrap;

// A check box whose caption wraps at word boundaries within the width it is
// given, the box standing on the caption's first line as it stands beside a
// caption of one line; a click anywhere on the caption toggles the box. A
// caption that fits is drawn as any check box draws it.
class WrappingCheckBox : public QCheckBox {
 public:
  // `widest` caps the width the box asks for: the room of its column.
  WrappingCheckBox(const QString& text, int widest, QWidget* parent) : QCheckBox(text, parent), widest_(widest) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }

  QSize sizeHint() const override {
    const QSize natural = QCheckBox::sizeHint();
    if (natural.width() <= widest_) return natural;
    return {widest_, heightForWidth(widest_)};
  }

  // As narrow as the widest word of the caption, so that no word is ever cut;
  // the height at a given width is the layout's to ask (heightForWidth).
  QSize minimumSizeHint() const override {
    const QSize natural = QCheckBox::sizeHint();
    int word = 0;
    for (const QString& piece : text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
      word = std::max(word, fontMetrics().size(caption_flags, piece).width());
    const Layout one_line = layout(natural.width());
    return {std::min(natural.width(), one_line.caption.left() + word + one_line.trailing), natural.height()};
  }

  bool hasHeightForWidth() const override { return true; }

  int heightForWidth(int width) const override {
    const QSize natural = QCheckBox::sizeHint();
    if (width >= natural.width()) return natural.height();
    const QRect lines = layout(width).lines;
    return natural.height() - fontMetrics().height() +
           fontMetrics().boundingRect(QRect(0, 0, lines.width(), 1 << 20), wrapped_flags, text()).height();
  }

 protected:
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

  void paintEvent(QPaintEvent* event) override {
    if (width() >= QCheckBox::sizeHint().width()) {
      QCheckBox::paintEvent(event);
      return;
    }
    const Layout places = layout(width());
    QStylePainter painter(this);
    QStyleOptionButton option = places.option;
    option.rect = places.indicator;
    painter.drawPrimitive(QStyle::PE_IndicatorCheckBox, option);
    const QRect lines = places.lines.adjusted(0, 0, 0, height() - places.lines.bottom() - 1);
    painter.drawItemText(lines, wrapped_flags, palette(), isEnabled(), text(), QPalette::WindowText);
    if (hasFocus()) {
      QStyleOptionFocusRect focus;
      focus.initFrom(this);
      focus.rect = painter.boundingRect(lines, wrapped_flags, text()).adjusted(-1, -1, 1, 1);
      painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
  }

 private:
  struct Layout {
    QStyleOptionButton option;
    QRect indicator;  // the box, on the first line
    QRect caption;    // where the style puts a caption of one line
    QRect lines;      // the first line of the wrapped caption, as wide as the caption may be
    int trailing = 0; // the room the style leaves after a caption of one line
  };

  // Where the style puts the box and the caption in a check box `width` wide,
  // its first line standing where a caption of one line would stand.
  Layout layout(int width) const {
    Layout places;
    initStyleOption(&places.option);
    const QSize natural = QCheckBox::sizeHint();
    places.option.rect = QRect(QPoint(0, 0), natural);
    places.caption = style()->subElementRect(QStyle::SE_CheckBoxContents, &places.option, this);
    places.trailing =
        std::max(0, natural.width() - places.caption.left() - fontMetrics().size(caption_flags, text()).width());
    places.option.rect.setWidth(width);
    places.indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &places.option, this);
    const int top = places.caption.top() + (places.caption.height() - fontMetrics().height()) / 2;
    places.lines = QRect(places.caption.left(), top, std::max(1, width - places.caption.left() - places.trailing),
                         fontMetrics().height());
    return places;
  }

  int widest_;
};

// The editor of one field inside `area`, named for the field's key, with its
// value getter; what goes into the dialog's cell is returned (the editor or
// the editor with its label).
QWidget* make_editor(QWidget* area, const Field& field, int column_width, Getter& getter) {
  switch (field.kind) {
    case field_check: {
      auto* box = new WrappingCheckBox(tr(field.label), column_width, area);
      box->setObjectName(qstr(field.key));
      box->setChecked(starts_checked(field.value));
      getter = [box] { return json(box->isChecked()); };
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
  // No larger than the free area of the screen; the fields scroll within it.
  const QSize size = dialog_size({field_dialog_width(count), field_dialog_height(count)}, dialog_room(this));
  // The room of one column: the dialog's width less its margins, the scroll
  // bar and the spacing between the columns.
  const int columns = field_columns(count);
  const int column_width = (size.width() - 64 - (columns - 1) * grid->spacing()) / columns;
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
  dialog.exec();
  return outcome;
}

}  // namespace soleprop::qtui
