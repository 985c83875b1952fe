/*
 * Edits the "periods" array of a JSON object that holds either pension or disability periods; one
 * flag selects the fields, labels and check used for each kind. edit_benefit_periods copies the
 * object behind the context and opens the dialog of a single period if there are none yet, or the
 * list dialog otherwise. Those dialogs change only the copy, which replaces the original, with the
 * button's caption updated, after the user saves. Each entered period or annual limit passes
 * through its check first, and an exception from it is shown as a warning while the dialog stays
 * open.
 */
#include "ui/pages/benefit_periods_editor.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <exception>

#include "core/json_readers.h"
#include "core/messages.h"
#include "core/text_functions.h"
#include "tax/money_parsing.h"
#include "tax/period_checks.h"
#include "ui/date_edit.h"
#include "ui/field_dialog.h"
#include "ui/widget_kit.h"

namespace soleprop::qtui {

namespace {

constexpr std::string_view period_separator = "  \u00b7  ";

// A warning over a dialog of this editor; the dialog stays open.
void warn(QWidget* parent, std::string_view title, const std::exception& error) {
  // Plain text keeps Qt from reading angle brackets in an error message as markup.
  QMessageBox box(QMessageBox::Warning, tr(title), qstr(translate_message(error.what())), QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

// Runs `save` for the dialog's Save; a refusal is shown under `title` and keeps the dialog open.
void connect_save(QDialog* dialog, QDialogButtonBox* buttons, std::string_view title, std::function<void()> save) {
  // The button box only emits accepted and doesn't close the dialog, so accept() here is what ends
  // it, and it is reached only when `save` returned without throwing. Using the dialog as context
  // object ends the connection along with it.
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [dialog, title, save = std::move(save)] {
    run_guarded(dialog, [&] {
      try {
        save();
      } catch (const std::exception& error) {
        warn(dialog, title, error);
        return;
      }
      dialog->accept();
    });
  });
}

// Callers store the returned object, not the one they passed in. An exception from the check goes
// on to the caller.
json normalised(const json& periods, bool employee, bool disability) {
  return disability ? check_disability(periods, employee) : check_pension(periods, employee);
}

// A "periods" value that isn't an array counts as zero periods, so the index tests made against
// this count also cover an object that has no list yet.
std::size_t period_count(const json& periods) {
  const json& list = json_member(periods, "periods");
  return list.is_array() ? list.size() : 0;
}

// The dialog of one period with its widgets, built once per call of benefit_period_dialog.
class PeriodDialog {
 public:
  // Builds the widgets for both kinds of period and then hides the rows that don't apply.
  // `periods` is held by reference and must outlive the dialog; it changes only on a successful
  // save.
  PeriodDialog(QWidget* parent, json& periods, int index, bool employee, bool disability)
      : periods_(periods), index_(index), employee_(employee), disability_(disability), dialog_(parent) {
    // A negative index means a new period: the empty object makes the widgets below start from
    // their defaults. Another index must exist in the list, which benefit_period_dialog tests
    // beforehand.
    const json period = index < 0 ? json::object() : periods.at("periods").at(static_cast<std::size_t>(index));
    dialog_.setWindowTitle(disability ? tr("Период инвалидности")
                                      : tr(index < 0 ? "Добавить период льготы" : "Изменить период льготы"));
    dialog_.setMinimumWidth(460);
    auto* layout = new QVBoxLayout(&dialog_);
    form_ = new QFormLayout;
    layout->addLayout(form_);

    kind_ = make_combo(&dialog_);
    if (disability) {
      kind_->setObjectName("disabilityGroup");
      kind_->setPlaceholderText(tr("Выберите группу"));
      for (int group = 1; group <= 3; ++group) kind_->addItem(tr(disability_group_label(group)), group);
      // A new period reads as group 0, which is not among the items 1 to 3. findData then gives
      // -1, so nothing is selected and the placeholder asks for a group.
      kind_->setCurrentIndex(kind_->findData(static_cast<int>(json_integer(period, "group", 0))));
      form_->addRow(tr("Группа инвалидности"), kind_);
    } else {
      kind_->setObjectName("benefitKind");
      for (const FieldOption& option : pension_kinds()) kind_->addItem(tr(option.label), qstr(option.value));
      // Here an unknown or absent kind falls back to the first item instead of an empty selection.
      kind_->setCurrentIndex(std::max(0, kind_->findData(qstr(json_text(period, "kind", "")))));
      form_->addRow(tr("Статус"), kind_);
    }

    from_ = add_date_row(period, "from", "Действует с");
    to_ = add_date_row(period, "to", "Последний день включительно");
    age_from_ = add_date_row(period, "age_from", "Общий пенсионный возраст наступает");
    age_from_->setPlaceholderText(tr("ГГГГ-ММ-ДД, если известно"));

    permanent_ = add_check(period, "disabilityPermanent", "Инвалидность установлена бессрочно", "permanent");
    opv_requested_ = add_check(period, "disabilityOpvRequested", "Уплачивать ОПВ по заявлению", "opv_requested");
    deduction_ = disability ? add_check(period, "disabilitySocial", "Применять социальный вычет по заявлению и справке",
                                        "social")
                            : add_check(period, "pensionBasic", "Применять базовый вычет по заявлению работника", "basic");
    // Rows are hidden, not left out, so the other methods can use these boxes without null tests.
    // A hidden deduction box still holds the value loaded from the period, and saving writes that
    // value back.
    form_->setRowVisible(permanent_, disability);
    form_->setRowVisible(deduction_, employee);

    QObject::connect(kind_, &QComboBox::currentIndexChanged, &dialog_,
                     [this] { run_guarded(&dialog_, [this] { update_period_rows(); }); });
    QObject::connect(permanent_, &QCheckBox::toggled, &dialog_,
                     [this] { run_guarded(&dialog_, [this] { update_period_rows(); }); });
    // The starting values were set before the signals were connected, so the rows need this one
    // direct call.
    update_period_rows();

    connect_save(&dialog_, add_save_cancel(&dialog_, layout), "Проверьте период", [this] { save_benefit_period(); });
  }

  // Returns true only after save_benefit_period has succeeded, because accept() is reached only
  // through connect_save.
  bool run() { return dialog_.exec() == QDialog::Accepted; }

 private:
  QLineEdit* add_date_row(const json& period, const char* key, std::string_view label) {
    auto* edit = new DateEdit(qstr(json_text(period, key, "")), DateEdit::year_first, &dialog_);
    edit->setObjectName(key);
    edit->setPlaceholderText(tr("ГГГГ-ММ-ДД"));
    form_->addRow(tr(label), edit);
    return edit;
  }

  QCheckBox* add_check(const json& period, const char* name, std::string_view text, const char* key) {
    auto* box = make_check_box(tr(text), &dialog_);
    box->setObjectName(name);
    box->setChecked(json_flag(period, key, false));
    form_->addRow(box);
    return box;
  }

  // The combo's data is a number for disability and a text for pension. The conversions cope with
  // both and with no selection: a pension kind gives group 0, and a missing choice gives an empty
  // text and 0.
  void update_period_rows() {
    const QVariant data = kind_->currentData();
    form_->setRowVisible(age_from_, !disability_ && data.toString() == "pension_service");
    const int group = data.toInt();
    // Group 2 with the permanent box ticked shows the row; group 3, or an unticked box, hides it.
    form_->setRowVisible(opv_requested_, disability_ && (group == 1 || group == 2) && permanent_->isChecked());
    if (disability_) {
      to_->setPlaceholderText(tr(permanent_->isChecked() ? "При прекращении льготы" : "ГГГГ-ММ-ДД"));
    } else {
      to_->setPlaceholderText(tr("Без даты окончания"));
    }
  }

  // Builds the changed object in `work` and assigns it to the caller's object only after the check
  // has returned. A refused entry therefore leaves no trace, and pressing Save again doesn't add
  // the period twice.
  void save_benefit_period() {
    json work = periods_;
    if (!work.is_object()) work = json::object();
    // The entry starts afresh and replaces an edited period whole, so a new key needs a widget or
    // explicit copying here to survive an edit.
    json entry = {{"from", from_->text().toStdString()}, {"to", to_->text().toStdString()}};
    if (disability_) {
      entry["group"] = kind_->currentIndex() < 0 ? 0 : kind_->currentData().toInt();
      entry["permanent"] = permanent_->isChecked();
      entry["social"] = deduction_->isChecked();
      // A tick made before the group or the permanent box was changed stays in the hidden box, so
      // visibility is tested too. Otherwise the key is left out, not written as false.
      if (form_->isRowVisible(opv_requested_) && opv_requested_->isChecked()) entry["opv_requested"] = true;
    } else {
      entry["kind"] = kind_->currentData().toString().toStdString();
      entry["age_from"] = age_from_->text().toStdString();
      entry["basic"] = deduction_->isChecked();
    }
    // operator[] adds a null when the key is missing, and the next line turns that into an array.
    json& list = work["periods"];
    if (!list.is_array()) list = json::array();
    if (index_ < 0) {
      list.push_back(std::move(entry));
    } else {
      list.at(static_cast<std::size_t>(index_)) = std::move(entry);
    }
    periods_ = normalised(work, employee_, disability_);
  }

  json& periods_;
  int index_;
  bool employee_;
  bool disability_;
  QDialog dialog_;
  // The widgets and layouts belong to dialog_ through Qt's parent ownership, so these pointers are
  // not deleted here.
  QFormLayout* form_ = nullptr;
  QComboBox* kind_ = nullptr;
  QLineEdit* from_ = nullptr;
  QLineEdit* to_ = nullptr;
  QLineEdit* age_from_ = nullptr;
  QCheckBox* permanent_ = nullptr;
  QCheckBox* opv_requested_ = nullptr;
  QCheckBox* deduction_ = nullptr;
};

// The list of a person's periods, working on a copy of the button's object.
class PeriodListDialog {
 public:
  // Adding, changing and deleting periods, and the annual limits too, all work on copy_, so Cancel
  // drops every one of these changes together.
  explicit PeriodListDialog(const BenefitEditorContext& context)
      : context_(context), copy_(*context.periods), dialog_(context.button->window()) {
    dialog_.setWindowTitle(tr(context.disability ? "Инвалидность" : "Пенсионный статус"));
    dialog_.setMinimumWidth(520);
    auto* layout = new QVBoxLayout(&dialog_);
    layout->addWidget(make_label(&dialog_, "Периоды по подтверждающим документам"));
    list_ = make_combo(&dialog_);
    list_->setObjectName(context.disability ? "disabilityPeriods" : "benefitPeriods");
    layout->addWidget(list_);

    auto* row = new QHBoxLayout;
    row->addWidget(make_button(&dialog_, "Добавить период", [this] {
      // The count before adding is the index of the new last entry: 2 periods give index 2. An
      // empty list shows one placeholder item, which gives 1, and fill_period_combo brings that
      // back to 0.
      const int shown = list_->count();
      if (benefit_period_dialog(&dialog_, copy_, -1, context_.employee, context_.disability)) fill_period_combo(shown);
    }));
    edit_ = make_button(&dialog_, "Изменить период", [this] {
      const int i = list_->currentIndex();
      // The placeholder of an empty list has index 0 too, so the index is compared with the real
      // number of periods.
      if (i < 0 || static_cast<std::size_t>(i) >= period_count(copy_)) return;
      if (benefit_period_dialog(&dialog_, copy_, i, context_.employee, context_.disability)) fill_period_combo(i);
    });
    delete_ = make_button(&dialog_, "Удалить период", [this] {
      const int i = list_->currentIndex();
      if (i < 0 || static_cast<std::size_t>(i) >= period_count(copy_)) return;
      json& periods = copy_["periods"];
      periods.erase(periods.begin() + i);
      // Keeping the index selects the period that followed the deleted one, or the new last one if
      // the end was deleted.
      fill_period_combo(i);
    });
    edit_->setObjectName("editPeriod");
    delete_->setObjectName("deletePeriod");
    // Relies on the add button being the first item of the row; a widget put before it would take
    // the name instead.
    row->itemAt(0)->widget()->setObjectName("addPeriod");
    row->addWidget(edit_);
    row->addWidget(delete_);
    row->addStretch(1);
    layout->addLayout(row);

    // The limits are offered only for an employee's disability. Saving them changes copy_, and
    // they reach the caller only when the list is saved as well.
    if (context.employee && context.disability) {
      QPushButton* limits = make_button(&dialog_, "Годовой вычет у этого работодателя…",
                                        [this] { edit_annual_limits(&dialog_, copy_); });
      limits->setObjectName("annualLimits");
      limits->setToolTip(tr("Укажите доступную сумму, если часть вычета применяет другой работодатель."));
      layout->addWidget(limits, 0, Qt::AlignLeft);
    }
    QDialogButtonBox* buttons = add_save_cancel(&dialog_, layout);
    // Accepts without a further check, since periods added or changed here already passed one in
    // their own dialog.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog_, [this] { dialog_.accept(); });
    // Must follow the creation of the edit and delete buttons, because filling the list also
    // enables or disables them.
    fill_period_combo(0);
  }

  // The changed copy when the user saved the list.
  std::optional<json> run() {
    if (dialog_.exec() != QDialog::Accepted) return std::nullopt;
    return copy_;
  }

 private:
  // Rebuilds the whole list from copy_, so it has to be called after each change of the periods.
  void fill_period_combo(int index) {
    list_->clear();
    const std::size_t count = period_count(copy_);
    for (std::size_t i = 0; i < count; ++i) {
      list_->addItem(qstr(benefit_period_summary(copy_["periods"][i], context_.disability)));
    }
    if (count == 0) {
      list_->addItem(tr(context_.disability ? "Инвалидность не указана" : "Пенсия не указана"));
    } else {
      // With 3 periods, deleting index 2 leaves 2, and the wanted index 2 is clamped to 1. The
      // empty list is handled in the other branch because the upper bound would be -1 there.
      list_->setCurrentIndex(std::clamp(index, 0, static_cast<int>(count) - 1));
    }
    edit_->setEnabled(count > 0);
    delete_->setEnabled(count > 0);
  }

  BenefitEditorContext context_;
  json copy_;
  QDialog dialog_;
  QComboBox* list_ = nullptr;
  QPushButton* edit_ = nullptr;
  QPushButton* delete_ = nullptr;
};

}  // namespace

// The order matters: the first kind is the one preselected for a new period. The vector is built
// once, so the returned reference stays valid.
const std::vector<FieldOption>& pension_kinds() {
  static const std::vector<FieldOption> kinds{{"pension_age", "Пенсия по общеустановленному возрасту", true},
                                              {"pension_service", "Пенсия за выслугу лет", true}};
  return kinds;
}

// Numbers outside 1 to 3 give an empty label, which callers reading stored data test for before
// they translate it.
std::string_view disability_group_label(std::int64_t group) {
  switch (group) {
    case 1:
      return "I группа";
    case 2:
      return "II группа";
    case 3:
      return "III группа";
    default:
      return {};
  }
}

// No period shows a prompt, a single one its short name with the full summary as tooltip, and
// several their number, such as "Периоды пенсии · 3". The tooltip is cleared in the other cases so
// that an earlier period's summary doesn't linger.
void update_benefit_caption(const BenefitEditorContext& context) {
  const std::size_t count = period_count(*context.periods);
  QPushButton* button = context.button;
  if (count == 0) {
    button->setText(tr(context.disability ? "Указать группу…" : "Указать пенсию…"));
    button->setToolTip({});
  } else if (count == 1) {
    const json& period = (*context.periods)["periods"][0];
    if (context.disability) {
      const std::string_view label = disability_group_label(json_integer(period, "group", 0));
      button->setText(label.empty() ? QString() : tr(label));
    } else {
      // Every kind other than pension_age gets the length-of-service caption, so a third kind
      // would need its own case here.
      button->setText(tr(json_text(period, "kind", "") == "pension_age" ? "По возрасту" : "За выслугу лет"));
    }
    button->setToolTip(qstr(benefit_period_summary(period, context.disability)));
  } else {
    const long long n = static_cast<long long>(count);
    button->setText(qstr(context.disability ? format_message("Периоды инвалидности · {0}", n)
                                            : format_message("Периоды пенсии · {0}", n)));
    button->setToolTip({});
  }
}

void edit_benefit_periods(const BenefitEditorContext& context) {
  json copy = *context.periods;
  // With nothing to list, the dialog for a new period opens directly, and saving it finishes the
  // whole edit.
  if (period_count(copy) == 0) {
    if (benefit_period_dialog(context.button->window(), copy, -1, context.employee, context.disability)) {
      *context.periods = std::move(copy);
      update_benefit_caption(context);
    }
    return;
  }
  PeriodListDialog list(context);
  if (std::optional<json> saved = list.run()) {
    *context.periods = std::move(*saved);
    update_benefit_caption(context);
  }
}

// A negative index adds a period. One past the end returns false without opening a dialog, which
// callers treat like a cancel.
bool benefit_period_dialog(QWidget* parent, json& periods, int index, bool employee, bool disability) {
  if (index >= 0 && static_cast<std::size_t>(index) >= period_count(periods)) return false;
  PeriodDialog dialog(parent, periods, index, employee, disability);
  return dialog.run();
}

// Makes one line such as "Пенсия за выслугу лет  ·  2026-01-01 — 2026-06-30"; without an end date,
// the last part is a separator and the word for unlimited.
std::string benefit_period_summary(const json& period, bool disability) {
  std::string text;
  if (disability) {
    const std::string_view label = disability_group_label(json_integer(period, "group", 0));
    if (!label.empty()) text = translate(label);
  } else {
    // Starts with the raw kind, so a value missing from pension_kinds is still shown,
    // untranslated.
    text = json_text(period, "kind", "");
    for (const FieldOption& option : pension_kinds()) {
      if (option.value == text) text = translate(option.label);
    }
  }
  text += period_separator;
  text += json_text(period, "from", "");
  const std::string to = json_text(period, "to", "");
  if (!to.empty()) {
    text += " \u2014 ";
    text += to;
  } else {
    text += period_separator;
    text += translate("бессрочно");
  }
  return text;
}

// Changes `disability` directly on Save. The list dialog passes its own copy, so there the change
// can still be cancelled.
void edit_annual_limits(QWidget* parent, json& disability) {
  QDialog dialog(parent);
  dialog.setWindowTitle(tr("Годовой вычет у этого работодателя"));
  dialog.setMinimumWidth(460);
  auto* layout = new QVBoxLayout(&dialog);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  auto* year = new QLineEdit(qstr(today().substr(0, 4)), &dialog);
  year->setObjectName("disabilityLimitYear");
  year->setMaxLength(4);
  auto* amount = new QLineEdit(&dialog);
  amount->setObjectName("disabilityLimitAmount");
  amount->setPlaceholderText(tr("По закону, если поле пустое"));
  form->addRow(tr("Год"), year);
  form->addRow(tr("Сумма по заявлению или справке, ₸"), amount);

  json limits = json_value(disability, "annual_limits", json::object());
  if (!limits.is_object()) limits = json::object();
  // Looks up the typed year as a key, so a partly typed "202" finds no entry. Each change of the
  // year sets the amount again, replacing what was typed there.
  const auto show_limit_amount = [&] {
    amount->setText(qstr(amount_text(json_value(limits, year->text().toStdString(), json()))));
  };
  show_limit_amount();
  QObject::connect(year, &QLineEdit::textChanged, &dialog, [&] { run_guarded(&dialog, show_limit_amount); });

  const auto check_limit_year = [&] {
    const std::string year_text = year->text().toStdString();
    // Comparing texts gives the numeric order only because the length and digit tests come first:
    // "2025" sorts before "2026" and is refused.
    if (year_text.size() != 4 || !all_digits(year_text) || year_text < "2026") {
      throw std::runtime_error(translate("Укажите год с 2026."));
    }
    const std::string amount_value = trim(amount->text().toStdString());
    json changed = limits;
    // An empty amount removes the year's own limit instead of storing zero; a typed 0 is stored as
    // a limit.
    if (amount_value.empty()) {
      changed.erase(year_text);
    } else {
      changed[year_text] = parse_money(amount_value);
    }
    json work = disability.is_object() ? disability : json::object();
    work["annual_limits"] = changed;
    // Parsing and checking may throw, so both objects are assigned only afterwards, and a refusal
    // keeps the earlier limits. The flag is true because this dialog is offered only for
    // employees.
    disability = check_disability(work, true);
    limits = std::move(changed);
  };
  connect_save(&dialog, add_save_cancel(&dialog, layout), "Проверьте сумму вычета", check_limit_year);
  // The callbacks refer to locals of this function, which stay alive because exec() returns only
  // when the dialog is closed.
  dialog.exec();
}

// Connects Cancel but leaves Save to the caller, which must either use connect_save or accept the
// dialog itself; otherwise the button does nothing.
QDialogButtonBox* add_save_cancel(QDialog* dialog, QBoxLayout* layout) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, dialog);
  buttons->button(QDialogButtonBox::Save)->setText(tr("Сохранить"));
  buttons->button(QDialogButtonBox::Cancel)->setText(tr("Отмена"));
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  layout->addWidget(buttons);
  return buttons;
}

}  // namespace soleprop::qtui
