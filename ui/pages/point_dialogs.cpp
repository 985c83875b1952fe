/*
 * Builds the edit forms for a sales point and for the proprietor, and sends what the user entered
 * to the application. Both dialogs follow one path: read the page settings, turn them into a list
 * of Field entries, and let window.edit run the form with a save callback. The callback writes to
 * the application; the window is refreshed and a confirmation shown only when edit returns true.
 * Field keys double as the member names of the saved payload, so they must match the keys read
 * from the settings.
 */
#include "ui/pages/point_dialogs.h"

#include <string>
#include <vector>

#include "core/application.h"
#include "core/json_readers.h"
#include "core/messages.h"
#include "ui/field_dialog.h"
#include "ui/main_window.h"
#include "ui/pages/page_routines.h"

namespace soleprop::qtui {

namespace {

// One table entry of a form. The kind defaults to plain text, so only entries such as the dates
// need to name another one.
struct TextField {
  const char* key;
  const char* label;
  int kind = field_text;
};

// The requisites of a point, stored under its name.
constexpr TextField point_requisites[] = {
    {"ugd", "Код УГД"}, {"city", "Город или район"}, {"address", "Адрес деятельности"}, {"street", "Улица"},
    {"house", "Дом"},   {"unit", "Помещение"},
};

// The proprietor's requisites; the two period buttons go in after the signatory.
constexpr TextField profile_texts[] = {
    {"name", "Наименование ИП"},
    {"legal_name", "ФИО подписанта"},
    {"iin", "ИИН"},
    {"city", "Город или район"},
    {"address", "Адрес деятельности"},
    {"street", "Улица"},
    {"house", "Дом"},
    {"unit", "Помещение"},
    {"ugd", "Код УГД"},
    {"akim_bin", "БИН аппарата акима"},
    {"point", "Название основной точки"},
    {"oked", "ОКЭД"},
    {"owner_birth", "Дата рождения (ГГГГ-ММ-ДД)", field_date},
    {"active_from", "Начало деятельности (ГГГГ-ММ-ДД)", field_date},
    {"opening_date", "Дата начальных остатков (ГГГГ-ММ-ДД)", field_date},
    {"opening_bank", "Счёт на начало даты, ₸"},
    {"opening_cash", "Касса на начало даты, ₸"},
    {"rules_url", "HTTPS-адрес пакета правил"},
};

// A missing member becomes an empty object, so the lookup by name or year that follows finds
// nothing and the form opens with blank fields.
json settings_member(const json& settings, const char* key) { return json_value(settings, key, json::object()); }

json periods_data(const json& profile, const char* key) { return json_value(profile, key, json::object()); }

}  // namespace

void point_dialog(Window& window, const std::string& year, const std::string& name) {
  const json settings = page_settings(window);
  // Requisites are looked up by point name alone, while the rate and its reason are looked up by
  // year and then by name. The same point can thus have a different rate each year but has one set
  // of requisites.
  const json requisites = json_value(settings_member(settings, "points"), name, json::object());
  const json rates = json_value(settings_member(settings, "point_rates"), year, json::object());
  const json reasons = json_value(settings_member(settings, "point_rate_reasons"), year, json::object());

  std::vector<Field> fields = {
      {"point", "Название точки", name, field_text, {}, nullptr},
      {"rate", "Местная ставка, % (пусто — ставка по месту)", value_text(rates, name), field_text, {}, nullptr},
      {"reason", "Основание для местной ставки", value_text(reasons, name), field_text, {}, nullptr},
  };
  for (const TextField& field : point_requisites) {
    fields.push_back({field.key, field.label, value_text(requisites, field.key), field_text, {}, nullptr});
  }
  // The year and the opened name are copied into the callback. The "point" field may be edited, so
  // "previous_point" carries the name the dialog was opened with: renaming A to B sends "B" with
  // previous "A", and a new point sends an empty previous name.
  const auto save = [&window, year, name](const json& values) {
    json payload = values;
    payload["year"] = year;
    payload["previous_point"] = name;
    window.app.write("point_rate", payload);
  };
  const std::string title = name.empty() ? "Добавить точку" : format_message("Реквизиты точки за {0}", year);
  if (window.edit(title, std::move(fields), save)) {
    window.refresh();
    window.show_message("Реквизиты и ставка точки сохранены.");
  }
}

void profile_dialog(Window& window) {
  const json profile = json_value(page_settings(window), "profile", json::object());
  std::vector<Field> fields;
  for (const TextField& field : profile_texts) {
    fields.push_back({field.key, field.label, json_text(profile, field.key, ""), field.kind, {}, nullptr});
  }
  // Position 2 is right after "name" and "legal_name". If entries are added or moved at the start
  // of profile_texts, this offset has to move with them. These two fields carry their periods as
  // json data, and their text stays empty.
  fields.insert(fields.begin() + 2,
                {
                    {"benefits", "Пенсионный статус", "", field_owner_pension, {}, periods_data(profile, "benefits")},
                    {"disability", "Инвалидность", "", field_owner_disability, {}, periods_data(profile, "disability")},
                });
  const auto save = [&window](const json& values) { window.app.write("profile", values); };
  if (window.edit("Реквизиты ИП", std::move(fields), save)) {
    window.refresh();
    window.show_message("Реквизиты сохранены.");
  }
}

}  // namespace soleprop::qtui
