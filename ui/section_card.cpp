/*
 * Turns label tables into choices for drop-down fields and builds the cards and combo boxes of a
 * page. kind_options and channel_options take their labels from the window's snapshot, or from
 * built-in tables while it is empty, and label_options puts them in a fixed order; Window::combo
 * makes a box from such a list.
 */
#include "ui/section_card.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "core/json_readers.h"
#include "core/operation_kinds.h"
#include "translation/translation.h"
#include "ui/main_window.h"
#include "ui/widget_kit.h"

namespace soleprop::qtui {

namespace {

const std::vector<std::string>& kind_order() {
  static const std::vector<std::string> order = {"income",   "expense",         "refund",      "fee",  "fee_refund",
                                                 "settlement", "transfer",      "owner_move",  "payroll_payment",
                                                 "tax_payment", "loan",         "cost",        "unknown"};
  return order;
}

const std::vector<std::string>& channel_order() {
  static const std::vector<std::string> order = {"bank", "cash", "qr", "card", "installment", "other_pos", "unknown"};
  return order;
}

}  // namespace

std::string label_for(const json& labels, std::string_view key) {
  return translate(json_text(labels, key, std::string(key)));
}

// Keys missing from the labels are skipped and keys missing from `preferred` go to the end, so a
// new kind still appears before it is given a place. Labels for cash, wire and bank in the channel
// order come out as bank, cash, wire. Anything but an object gives no choices.
std::vector<FieldOption> label_options(const json& labels, const std::vector<std::string>& preferred) {
  std::vector<FieldOption> options;
  if (!labels.is_object()) return options;
  for (const std::string& key : preferred)
    if (labels.contains(key)) options.push_back({key, label_for(labels, key), true});
  for (const auto& [key, value] : labels.items())
    if (std::find(preferred.begin(), preferred.end(), key) == preferred.end())
      options.push_back({key, label_for(labels, key), true});
  return options;
}

// Before the first snapshot (the window opened on a book it could not read)
// the choices are the program's own tables, which the snapshot copies.
std::vector<FieldOption> kind_options(Window& window) {
  return label_options(window.snapshot.empty() ? kind_labels : window.snapshot.at("kinds"), kind_order());
}

std::vector<FieldOption> channel_options(Window& window) {
  return label_options(window.snapshot.empty() ? channel_labels : window.snapshot.at("channels"), channel_order());
}

std::string check_text(bool on) { return on ? "true" : ""; }

std::string default_point(Window& window) {
  // An empty object stands in for a missing level, so an empty snapshot or an absent profile ends
  // in "".
  return json_text(json_value(json_value(window.snapshot, "settings", json::object()), "profile", json::object()),
                   "point", "");
}

QVBoxLayout* Window::section(std::string title) {
  auto* card = new QFrame(page);
  card->setObjectName(QStringLiteral("card"));
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(16, 14, 16, 16);
  layout->setSpacing(9);
  layout->addWidget(make_label(this, title, "sectionTitle", true));
  page_layout->addWidget(card, 0);
  return layout;
}

QComboBox* Window::combo(const std::vector<FieldOption>& options, std::string_view current) {
  auto* box = make_combo(page);
  for (const FieldOption& option : options) {
    box->addItem(qtui::tr(option.label), qstr(option.value));
    // With no match the box stays on its first item, which Qt selects when it is added to an empty
    // box.
    if (option.value == current) box->setCurrentIndex(box->count() - 1);
  }
  return box;
}

}  // namespace soleprop::qtui
