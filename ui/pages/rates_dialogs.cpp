/*
 * Lets the user override the tax parameters of one year, drop those overrides, and read the result
 * of the last check of the sources. The dialogs read two places: the page settings hold the user's
 * overrides and reasons by year, and the window's snapshot holds the rules in force, their labels
 * and the check status. Changes go out through the "rates" command, after which the window is
 * refreshed before the confirmation appears. The status report is built as plain text apart from
 * its dialog, so it needs only a snapshot.
 */
#include "ui/pages/rates_dialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>
#include <string_view>
#include <vector>

#include "core/application.h"
#include "core/json_readers.h"
#include "core/messages.h"
#include "translation/translation.h"
#include "ui/field_dialog.h"
#include "ui/main_window.h"
#include "ui/pages/page_routines.h"
#include "ui/widget_kit.h"

namespace soleprop::qtui {

namespace {

// The tax parameters in the order the dialog offers them.
constexpr std::string_view rate_keys[] = {
    "mrp",
    "mzp",
    "snr",
    "snr_limit_mrp",
    "bookkeeping_limit_mrp",
    "snr_payroll_threshold_mrp",
    "iit",
    "iit_high",
    "iit_threshold_mrp",
    "deduction_month_mrp",
    "deduction_year_mrp",
    "disability_12_year_mrp",
    "disability_3_year_mrp",
    "opv",
    "opv_max_mzp",
    "opvr",
    "opvr_max_mzp",
    "oppv",
    "so",
    "so_max_mzp",
    "vosms",
    "vosms_max_mzp",
    "oosms",
    "oosms_max_mzp",
    "owner_vosms",
    "owner_vosms_mzp",
    "ep",
    "ep_share_iit",
    "ep_share_opv",
    "ep_share_opvr",
    "ep_share_so",
    "ep_share_vosms",
    "ep_share_oosms",
};

// A linear search over the short table. rates_dialog uses it in its second pass to leave out the
// keys that the first pass has already handled.
bool offered_first(std::string_view key) {
  for (const std::string_view offered : rate_keys) {
    if (offered == key) return true;
  }
  return false;
}

// The field of one rate key: its label with the value in force, the year's override as its text.
void add_rate_field(std::vector<Field>& fields, const json& rules, const json& overrides, const std::string& key,
                    const std::string& label) {
  // A key without a label gets no field, so a parameter in rate_keys appears only if the snapshot
  // names it.
  if (label.empty()) return;
  // The caption shows the value in force and the field holds only the override. With label "X", a
  // value of 4 and no override, the user sees "X  ·  4" above an empty field.
  std::string caption = translate(label);
  const std::string current = value_text(rules, key);
  if (!current.empty()) caption += "  ·  " + current;
  fields.push_back({key, caption, value_text(overrides, key), field_text, {}, nullptr});
}

// A question whose refusing button is the default, so Enter and closing the box refuse.
bool ask(Window& window, std::string_view title, const std::string& text, std::string_view yes, std::string_view no) {
  QMessageBox box(QMessageBox::Question, tr(title), qstr(text), QMessageBox::NoButton, &window);
  // Keeps Qt from guessing the format, so text that looks like markup is shown literally.
  box.setTextFormat(Qt::PlainText);
  QPushButton* accept = box.addButton(tr(yes), QMessageBox::AcceptRole);
  QPushButton* reject = box.addButton(tr(no), QMessageBox::RejectRole);
  box.setDefaultButton(reject);
  box.setEscapeButton(reject);
  box.exec();
  // The comparison needs the accept button itself: the result of exec() is not used, and every
  // other way out of the box counts as a refusal.
  return box.clickedButton() == accept;
}

}  // namespace

// The overrides are stored by year and then by key, but there is a single reason for each year,
// which is why the form opens with one reason field for all its values.
void rates_dialog(Window& window, const std::string& year) {
  const json settings = page_settings(window);
  const json overrides = json_value(json_value(settings, "overrides", json::object()), year, json::object());
  const json reasons = json_value(settings, "rate_reasons", json::object());
  const json labels = json_value(window.snapshot, "rule_labels", json::object());
  const json rules = json_value(window.snapshot, "rules", json::object());

  std::vector<Field> fields = {
      {"reason", "Основание для ручных значений", value_text(reasons, year), field_text, {}, nullptr}};
  // First pass: the known keys in their fixed order, which keeps related parameters together.
  for (const std::string_view key : rate_keys) {
    const std::string name(key);
    add_rate_field(fields, rules, overrides, name, json_text(labels, name, ""));
  }
  // Second pass: labelled keys that are not in the table, so a parameter that arrives with a new
  // package can be edited without a change here. Skipping the offered ones keeps a key from
  // getting two fields, and labels that are not text are passed over.
  if (labels.is_object()) {
    for (auto it = labels.begin(); it != labels.end(); ++it) {
      if (offered_first(it.key()) || !it->is_string()) continue;
      add_rate_field(fields, rules, overrides, it.key(), it->get<std::string>());
    }
  }
  // The form's values are copied because the year has to be added. The year is captured by value
  // and stays the one the dialog was opened for.
  const auto save = [&window, year](const json& values) {
    json payload = values;
    payload["year"] = year;
    window.app.write("rates", payload);
  };
  if (window.edit(format_message("Ручные ставки и показатели за {0}", year), std::move(fields), save)) {
    window.refresh();
    window.show_message("Ручные ставки сохранены.");
  }
}

void reset_rates(Window& window, const std::string& year) {
  if (!ask(window, "Сброс ручных ставок", format_message("Вернуть ставки из действующего пакета за {0} год?", year),
           "Сбросить", "Отмена")) {
    return;
  }
  // Uses the same command as the dialog; the "reset" member takes the place of the values. If
  // write throws, neither the refresh nor the confirmation below is reached.
  window.app.write("rates", json{{"year", year}, {"reset", true}});
  window.refresh();
  window.show_message("Ручные ставки сброшены.");
}

// Each part after the first line is added only when its data is there, so an empty snapshot gives
// just the line saying that no check has been made. The parts bring their own leading line breaks:
// one for a line that continues the block, two for a new block.
std::string rules_status_report(const json& snapshot) {
  const json status = json_value(snapshot, "status", json::object());
  const json rules = json_value(snapshot, "rules", json::object());
  std::string report = translate_message(json_text(status, "message", "Обновления ещё не проверялись."));
  const std::string checked_at = json_text(status, "checked_at", "");
  if (!checked_at.empty()) report += "\n" + format_message("Последняя проверка  {0}", checked_at);
  const std::string version = json_text(rules, "version", "");
  if (!version.empty()) {
    report += "\n" + format_message("Пакет  {0}  ·  {1} — {2}", version, json_text(rules, "valid_from", ""),
                                    json_text(rules, "valid_to", ""));
  }
  // The references taken here and below point into status and rules, which must stay alive as
  // local objects until the report is complete.
  const json& updated = json_member(status, "updated_keys");
  if (updated.is_array() && !updated.empty()) {
    report += "\n" + format_message("Проверено параметров  {0}", static_cast<std::int64_t>(updated.size()));
  }
  const json& errors = json_member(status, "errors");
  if (errors.is_array() && !errors.empty()) {
    report += "\n\n" + translate("Замечания");
    // Problems go through translate_message, while the sources further down are printed exactly as
    // stored. In both lists, entries that are not text are skipped.
    for (const json& error : errors) {
      if (error.is_string()) report += "\n• " + translate_message(error.get<std::string>());
    }
  }
  const json& sources = json_member(rules, "sources");
  if (sources.is_array() && !sources.empty()) {
    report += "\n\n" + translate("Источники пакета");
    for (const json& source : sources) {
      if (source.is_string()) report += "\n" + source.get<std::string>();
    }
  }
  return report;
}

void show_rules_status(Window& window) {
  QDialog dialog(&window);
  dialog.setWindowTitle(tr("Проверка налоговых ставок"));
  dialog.resize(dialog_size({620, 410}, dialog_room(&window)));
  auto* layout = new QVBoxLayout(&dialog);
  // Messages and sources come from the network: a plain-text box shows them literally.
  auto* text = new QPlainTextEdit(&dialog);
  text->setObjectName("rulesStatus");
  text->setReadOnly(true);
  // The text is made once, when the dialog opens; a check that ends while it is open does not
  // change it.
  text->setPlainText(qstr(rules_status_report(window.snapshot)));
  text->setAccessibleName(tr("Последняя проверка и источники"));
  layout->addWidget(text);
  auto* buttons = new QDialogButtonBox(&dialog);
  // The reject role makes the button box emit rejected, which the connection below turns into
  // closing the dialog.
  buttons->addButton(tr("Закрыть"), QDialogButtonBox::RejectRole);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  dialog.exec();
}

}  // namespace soleprop::qtui
