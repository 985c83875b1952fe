/*
 * Fills the settings page with a column of cards for the language, the proprietor, the tax rates,
 * the sales points and the backup. show_settings reads the settings and the snapshot once, picks
 * the year, and passes each card the part it needs. A card is a frame appended to the page layout,
 * usually with a header row that takes its buttons. The buttons open dialogs or write to the
 * application, and they keep their own copies of the year because they run long after the page has
 * been built.
 */
#include "ui/pages/settings_page.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <exception>
#include <set>
#include <string>
#include <vector>

#include "core/application.h"
#include "core/json_readers.h"
#include "core/messages.h"
#include "core/text_functions.h"
#include "translation/translation.h"
#include "ui/main_window.h"
#include "ui/page_table.h"
#include "ui/pages/page_routines.h"
#include "ui/pages/point_dialogs.h"
#include "ui/pages/rates_dialogs.h"
#include "ui/widget_kit.h"

namespace soleprop::qtui {

namespace {

constexpr std::string_view dot = "  ·  ";

// For texts long enough to need several lines. Plain text keeps characters such as "<" visible
// instead of letting Qt read them as markup.
QLabel* wrapped_label(Window& window, std::string_view text, std::string_view object_name) {
  QLabel* label = make_label(&window, text, object_name, true);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

// The frame belongs to the page and the layout to the frame, so the returned pointer is only for
// adding content and must not be deleted.
QVBoxLayout* add_card(Window& window) {
  auto* card = new QFrame(window.page);
  card->setObjectName("card");
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(18, 16, 18, 16);
  layout->setSpacing(8);
  window.page_layout->addWidget(card);
  return layout;
}

// Returns the header row so that callers can append buttons, which end up to the right of the
// title. A card without header buttons can ignore the result.
QHBoxLayout* add_card_header(Window& window, QVBoxLayout* card, std::string_view title) {
  auto* header = new QHBoxLayout();
  header->setSpacing(10);
  // The title takes the free width, so that it wraps only when the buttons leave it none.
  header->addWidget(wrapped_label(window, title, "section"), 1);
  header->addStretch(0);
  card->addLayout(header);
  return header;
}

// Each language is listed under its own name, untranslated, so users can find theirs whatever
// language is active. The code is kept as the item's data and is what gets read back.
struct Language {
  const char* name;
  const char* code;
};
constexpr Language languages[] = {{"Русский", "ru"}, {"Қазақша", "kk"}, {"English", "en"}, {"Oʻzbekcha", "uz"}};

void select_current_language(QComboBox* combo) {
  const int index = combo->findData(qstr(i18n::language_code(i18n::current_language())));
  // findData gives -1 for a code that is not in the list; the combo box then keeps its selection.
  if (index >= 0) combo->setCurrentIndex(index);
}

// The error is handled here and not left to run_guarded, because the combo box already shows the
// rejected choice and has to return to the language still in force before the message opens.
void on_language_activated(Window& window, QComboBox* combo, int index) {
  const std::string code = combo->itemData(index).toString().toStdString();
  try {
    window.set_language(i18n::language_from_code(code));
  } catch (const std::exception& error) {
    select_current_language(combo);
    show_error(&window, error.what());
  }
}

void add_language_card(Window& window) {
  QVBoxLayout* card = add_card(window);
  QHBoxLayout* header = add_card_header(window, card, "Язык интерфейса");
  auto* combo = make_combo(window.page);
  combo->setObjectName("interfaceLanguage");
  combo->setAccessibleName(tr("Язык интерфейса"));
  for (const Language& language : languages) combo->addItem(qstr(language.name), qstr(language.code));
  select_current_language(combo);
  // The activated signal comes only from the user's choice, not from setCurrentIndex, so
  // select_current_language can correct the selection without starting another switch.
  QObject::connect(combo, &QComboBox::activated, combo, [&window, combo](int index) {
    run_guarded(&window, [&window, combo, index] { on_language_activated(window, combo, index); });
  });
  header->addWidget(combo);
}

void add_profile_card(Window& window, const json& profile) {
  QVBoxLayout* card = add_card(window);
  QHBoxLayout* header = add_card_header(window, card, "Реквизиты ИП");
  header->addWidget(make_button(
      &window, "Изменить реквизиты", [&window] { profile_dialog(window); }, true));

  // With neither name filled in, the card asks for the requisites instead of showing an empty
  // line.
  const std::string names = join_dot(profile, "name", "legal_name");
  card->addWidget(names.empty() ? wrapped_label(window, "Заполните реквизиты для налоговых форм.", "")
                                : make_label(&window, names, "", false));
  std::string place = join_dot(profile, "city", "address");
  const std::string iin = json_text(profile, "iin", "");
  // The separator goes in only when something stands before it: city "A", address "B" and number
  // 123 give "A  ·  B  ·  ИИН 123", and without a place the line starts at "ИИН". With nothing to
  // show, no label is added.
  if (!iin.empty()) {
    if (!place.empty()) place += dot;
    place += translate("ИИН") + " " + iin;
  }
  if (!place.empty()) card->addWidget(make_label(&window, place, "muted", false));
}

// Combines the rules in force, the state of the check and the year's overrides. The overrides
// passed in must be those of this year alone, since their presence decides whether the reset
// button appears.
void add_rates_card(Window& window, const std::string& year, const json& rules, const json& status, bool refreshing,
                    const json& overrides) {
  QVBoxLayout* card = add_card(window);
  add_card_header(window, card, format_message("Налоговые ставки за {0}", year));

  const std::string snr = value_text(rules, "snr");
  std::string line;
  // An absent "snr" value is taken as a sign that no rules are available for the period, and the
  // version is then not shown either.
  if (snr.empty()) {
    line = translate("Для выбранного периода требуется пакет налоговых правил.");
  } else {
    line = format_message("ИПН по СНР  {0} %", snr);
    const std::string version = json_text(rules, "version", "");
    if (!version.empty()) line += "   ·   " + format_message("Пакет {0}", version);
  }
  card->addWidget(make_label(&window, line, "", false));

  // The stored status comes from the network: shown as plain text, never as markup.
  const std::string state = refreshing
                                ? translate("Сверяем официальные источники…")
                                : translate_message(json_text(status, "message", "Готово к проверке источников."));
  QLabel* state_label = make_label(&window, state, "muted", false);
  state_label->setTextFormat(Qt::PlainText);
  card->addWidget(state_label);

  QLayout* actions = make_action_row();
  QPushButton* check = make_button(&window, "Проверить интернет-источники", [&window] {
    // The refresh after the command redraws the page from the new state, where the "refreshing"
    // flag decides the status text and this button.
    window.app.write("refresh", json::object());
    window.refresh();
  });
  // While a check is running the button is disabled, so it cannot be used to ask for a second one.
  check->setEnabled(!refreshing);
  actions->addWidget(check);
  actions->addWidget(make_button(&window, "Подробности", [&window] { show_rules_status(window); }));
  actions->addWidget(make_button(&window, "Ручные ставки", [&window, year] { rates_dialog(window, year); }));
  // Without overrides for the year there is nothing to reset, so the button is not created.
  if (overrides.is_object() && !overrides.empty()) {
    actions->addWidget(make_button(&window, "Сбросить ставки", [&window, year] { reset_rates(window, year); }));
  }
  card->addLayout(actions);
}

// Column 0 is both what the user sees and the key that point_dialog looks up, so it must hold the
// stored name, neither translated nor decorated. A row of -1 or a cell without an item does
// nothing.
void open_point_row(Window& window, const std::string& year, QTableWidget* table, int row) {
  if (table == nullptr || row < 0) return;
  const QTableWidgetItem* item = table->item(row, 0);
  if (item == nullptr) return;
  point_dialog(window, year, item->text().toStdString());
}

void add_points_card(Window& window, const std::string& year, const json& points, const json& rates) {
  QVBoxLayout* card = add_card(window);
  QHBoxLayout* header = add_card_header(window, card, "Торговые точки");
  header->addWidget(make_button(&window, "Добавить точку", [&window, year] { point_dialog(window, year, ""); }));

  std::set<std::string> names;  // byte order of the UTF-8 names
  // A point is listed if it has requisites or a rate for the year: points A and B with rates for B
  // and C give the rows A, B, C. The set also removes the duplicate B.
  for (const json* object : {&points, &rates}) {
    if (!object->is_object()) continue;
    for (auto it = object->begin(); it != object->end(); ++it) names.insert(it.key());
  }
  // Leaving here also skips the "Изменить" button, which would have no row to work on.
  if (names.empty()) {
    card->addWidget(wrapped_label(window, "Добавьте точки с отдельными реквизитами или местной ставкой.", "muted"));
    return;
  }
  std::vector<std::vector<std::string>> rows;
  for (const std::string& name : names) {
    // A point known only by its rate has no requisites, so its city and code columns stay blank.
    const json& point = json_member(points, name);
    // The point's own rate as it is stored: the text "3.00" reads 3.00 %, the number 3 reads 3 %.
    const std::string rate = value_text(rates, name);
    rows.push_back({name, json_text(point, "city", ""), json_text(point, "ugd", ""),
                    rate.empty() ? translate("По месту деятельности") : rate + " %"});
  }
  PageTable* table = make_table(
      window, {tr("Точка"), tr("Город или район"), tr("Код УГД"), qstr(format_message("Ставка за {0}", year))}, rows,
      0);
  table->setObjectName("salesPoints");
  table->setAccessibleName(tr("Ставки и реквизиты торговых точек"));
  card->addWidget(table);

  // The guarded pointer turns null when the table is destroyed, so a late click finds row -1 and
  // asks for a selection instead of touching a dead widget.
  QPointer<PageTable> guarded(table);
  header->addWidget(make_button(&window, "Изменить", [&window, year, guarded] {
    const int row = guarded ? guarded->currentRow() : -1;
    if (row < 0) {
      window.show_message("Выберите торговую точку в таблице.");
      return;
    }
    open_point_row(window, year, guarded, row);
  }));
  // The table is also the context object, so Qt drops the connection together with it and the
  // plain pointer in the lambda cannot outlive the table.
  QObject::connect(table, &QTableWidget::cellDoubleClicked, table, [&window, year, table](int row, int) {
    run_guarded(&window, [&] { open_point_row(window, year, table, row); });
  });
}

void add_backup_card(Window& window) {
  QVBoxLayout* card = add_card(window);
  QHBoxLayout* header = add_card_header(window, card, "Резервная копия");
  header->addWidget(make_button(&window, "Сохранить копию", [&window] { window.backup_database(); }));
  card->addWidget(wrapped_label(
      window, "Копия включает операции, начисления, настройки, налоговые правила и загруженные выписки.", "muted"));
}

}  // namespace

std::string selected_year(const Window& window) {
  // A period end of "2025-06-30" gives "2025". Only the length is checked, so the first four
  // characters are used whatever they are.
  if (window.period_end.size() >= 4) return window.period_end.substr(0, 4);
  return today().substr(0, 4);
}

std::string join_dot(const json& object, std::string_view first, std::string_view second) {
  const std::string a = json_text(object, first, "");
  const std::string b = json_text(object, second, "");
  // The separator needs both texts: "A" and "B" give "A  ·  B". With one missing the other is
  // returned alone, and with both missing the result is empty.
  if (!a.empty() && !b.empty()) return a + std::string(dot) + b;
  return a.empty() ? b : a;
}

void show_settings(Window& window) {
  const json settings = page_settings(window);
  const std::string year = selected_year(window);
  const json profile = json_value(settings, "profile", json::object());
  const json points = json_value(settings, "points", json::object());
  // Rates and overrides are narrowed to the selected year here, so the cards look up points and
  // parameters directly; the points themselves do not depend on the year.
  const json rates = json_value(json_value(settings, "point_rates", json::object()), year, json::object());
  const json overrides = json_value(json_value(settings, "overrides", json::object()), year, json::object());
  const json rules = json_value(window.snapshot, "rules", json::object());
  const json status = json_value(window.snapshot, "status", json::object());
  const bool refreshing = json_flag(window.snapshot, "refreshing", false);

  // The cards are appended to the page layout, so the order of these calls is the order on the
  // screen.
  add_language_card(window);
  add_profile_card(window, profile);
  add_rates_card(window, year, rules, status, refreshing, overrides);
  add_points_card(window, year, points, rates);
  add_backup_card(window);
}

}  // namespace soleprop::qtui
