/*
 * Asks for the period and the action of a tax form, builds the declaration and then previews it or
 * writes it to a file. The declaration is built inside the callback handed to the window's edit
 * dialog, which leaves the text, the preview and the chosen answers in local variables of
 * generate. The code after the dialog reads those variables, so it must run only once the dialog
 * has reported success.
 */
#include "ui/pages/declaration_dialog.h"

#include <QMessageBox>
#include <QPushButton>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "core/application.h"
#include "core/json_readers.h"
#include "core/messages.h"
#include "declarations/form_preview.h"
#include "ui/field_dialog.h"
#include "ui/files.h"
#include "ui/main_window.h"
#include "ui/widget_kit.h"

namespace soleprop::qtui {

namespace {

std::vector<FieldOption> period_options(const std::string& form) {
  // Any form other than 910 gets the four quarters. The option values are plain digits because
  // period_number turns the chosen one back into a number.
  if (form == "910") return {{"1", "I полугодие", true}, {"2", "II полугодие", true}};
  return {{"1", "I квартал", true}, {"2", "II квартал", true}, {"3", "III квартал", true}, {"4", "IV квартал", true}};
}

std::vector<FieldOption> action_options() {
  return {{"preview", "Открыть в окне и напечатать", true},
          {"json", "Сохранить JSON для ИСНА", true},
          {"html", "Сохранить HTML", true}};
}

// Accepts the text only when all of it is a number: "2" gives 2, while "", "2x" and a value too
// large for int give 0.
int period_number(const std::string& text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

// Asked before form 910 is exported with rates that carry warnings; only the
// explicit "apply" answer goes on, Enter and closing the box go back.
bool confirm_rate(Window& window, const std::string& message) {
  QMessageBox box(QMessageBox::Question, tr("Подтверждение ставки СНР"), qstr(message), QMessageBox::NoButton, &window);
  // Plain text keeps Qt from reading characters of the message as markup.
  box.setTextFormat(Qt::PlainText);
  QPushButton* apply = box.addButton(tr("Применить общую ставку"), QMessageBox::AcceptRole);
  QPushButton* back = box.addButton(tr("Вернуться"), QMessageBox::RejectRole);
  box.setDefaultButton(back);
  box.setEscapeButton(back);
  box.exec();
  return box.clickedButton() == apply;
}

}  // namespace

std::string declaration_file_name(const std::string& form, int year, const std::string& period,
                                  const std::string& extension) {
  return "FNO-" + form + "-" + std::to_string(year) + "-" + period + extension;
}

void generate(Window& window, const std::string& form, int year, int period) {
  std::vector<Field> fields = {
      {"year", "Отчётный год", std::to_string(year), field_read_only, {}, nullptr},
      {"period", "Отчётный период", std::to_string(period), field_choice, period_options(form), nullptr},
      {"initial", "Первоначальная декларация", "", field_check, {}, nullptr},
      {"action", "Действие", "preview", field_choice, action_options(), nullptr},
  };

  // These outlive the callback, which captures them by reference and overwrites them on each run;
  // the last run decides what is previewed or saved.
  std::string action;
  std::string period_text;
  std::string text;
  FormPreview preview;
  const auto check = [&](const json& values) {
    action = json_text(values, "action", "");
    period_text = json_text(values, "period", "");
    preview = FormPreview{};  // nothing left over from a refused attempt
    // The preview is filled only for the preview action. The two saving actions pass null and
    // differ by export_json.
    FormPreview* target = action == "preview" ? &preview : nullptr;
    const bool initial = json_flag(values, "initial", false);
    const bool export_json = action == "json";
    text = window.app.declaration(form, year, period_number(period_text), export_json, initial, target,
                                  [&window](const std::string& message) { return confirm_rate(window, message); });
  };
  // Without a successful save of the dialog the function ends here, so nothing is shown or
  // written.
  if (!window.edit(format_message("Форма {0}.00", form), std::move(fields), check)) return;

  const std::string title = format_message("Форма {0}.00 · {1}", form, year);
  if (action == "preview") {
    window.preview_report(title, text, &preview);
    return;
  }
  const bool as_json = action == "json";
  const std::string extension = as_json ? ".json" : ".html";
  // The extension carries its own dot, so ".json" gives the filter "*.json" and also completes the
  // suggested file name.
  const std::vector<FieldOption> filters = {{"*" + extension, as_json ? "Файл JSON" : "Документ HTML", true}};
  const std::optional<std::filesystem::path> target =
      save_file_dialog(&window, declaration_file_name(form, year, period_text, extension), filters);
  // Cancelling the file dialog drops the built text without a message.
  if (!target) return;
  window.write_file(*target, text);
  window.show_message(format_message("Форма {0}.00 сохранена.", form));
}

}  // namespace soleprop::qtui
