// Page 0: the profit or loss of the period, what it is made of, the money
// that moved, four shortcuts and the six newest operations.
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidgetItem>
#include <QVBoxLayout>
#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/json_readers.h"
#include "core/parallel_parts.h"
#include "tax/money_arithmetic.h"
#include "translation/translation.h"
#include "ui/main_window.h"
#include "ui/operation_editor.h"
#include "ui/page_table.h"
#include "ui/pages/payroll_page.h"
#include "ui/widget_kit.h"

namespace soleprop::qtui {
namespace {

constexpr int recent_rows = 6;
// Bars are filled in thousandths of the largest figure.
constexpr int bar_range = 1000;

// The frame is a child of the window's page, so it is deleted with that page. The stretch is the
// card's share of the row's width: 5, 4 and 4 divide it into thirteenths, apart from the spacing.
void add_value_card(Window& window, QHBoxLayout* row, const char* object_name, const char* title, const json& value,
                    const char* caption, int stretch) {
  auto* card = new QFrame(window.page);
  card->setObjectName(QString::fromLatin1(object_name));
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(15, 12, 15, 12);
  layout->addWidget(make_label(&window, title));
  layout->addWidget(make_label(&window, money_text(value), "bigValue"));
  layout->addWidget(make_label(&window, caption, "caption"));
  row->addWidget(card, stretch);
}

// The label takes all the stretch, which pushes the amount to the right edge. The line has no
// parent until addLayout hands it to the card.
void add_amount_row(Window& window, QVBoxLayout* card, const char* label, const json& value) {
  auto* line = new QHBoxLayout();
  line->addWidget(make_label(&window, label), 1);
  line->addWidget(make_label(&window, money_text(value)), 0);
  card->addLayout(line);
}

// The size of an amount without its sign; the most negative amount has no signed opposite.
std::uint64_t magnitude(std::int64_t value) {
  // The subtraction is done unsigned, where it wraps by definition: -5 gives 5, and the most
  // negative amount gives 2^63, which a signed negation could not hold.
  return value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

// An integer amount as a signed value; an unsigned one beyond the signed range is not an amount.
std::int64_t integer_of(const json& value) {
  // Callers check is_number_integer first; it accepts both signed and unsigned storage, and
  // without this test a huge unsigned number would turn negative in the conversion.
  return value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX) ? 0
                                                                                              : value.get<std::int64_t>();
}

// ⌊|value| × 1000 / largest⌋ without overflow for any 64-bit amount; 0 for a value that is not an integer.
int bar_value(const json& value, std::uint64_t largest) {
  if (!value.is_number_integer()) return 0;
  // The largest must be above 0 and no smaller than the value's magnitude, which keeps the
  // quotient within 0 to 1000. The sign is dropped, so -250 against 1000 fills the bar to 250 just
  // as 250 does.
  return static_cast<int>(mul_div(magnitude(integer_of(value)), bar_range, largest).quotient);
}

const json& empty_array() {
  // Static, because callers keep the returned reference after the function ends.
  static const json empty = json::array();
  return empty;
}

}  // namespace

// The snapshot is read first and the widgets are added afterwards, from top to bottom: the warning
// line and the caption of the profit card already depend on whether an operation waits for review.
// The page and its layout must exist before the call.
void Window::overview() {
  // References into the snapshot: a large book's operations are never copied.
  const auto array_of = [this](const char* key) -> const json& {
    const json& member = json_member(snapshot, key);
    // A member of any other type reads as an empty array, so the loops and size checks below need
    // no test of their own.
    return member.is_array() ? member : empty_array();
  };
  const json& profits = json_member(snapshot, "profits");
  const json& profit = json_member(profits, "profit");
  const json& warnings = json_member(profits, "warnings");
  const json& errors = array_of("errors");
  const json& kinds = json_member(snapshot, "kinds");
  const json& movements = json_member(snapshot, "movements");
  const json& balances = json_member(snapshot, "balances");

  // A set, since every operation looked at may be searched for here. Entries that are not integers
  // are skipped, as waits does with an operation's id.
  std::unordered_set<std::int64_t> unmatched;
  for (const json& id : array_of("unmatched")) {
    if (id.is_number_integer()) unmatched.insert(integer_of(id));
  }

  // The latest operations moved within the period, and whether any of those
  // moved within it waits for review: past the latest, a long view's
  // operations are looked through in parts at once.
  const json& operations = array_of("operations");
  // Both ends of the period count. The dates are compared as text, which gives calendar order only
  // while they are all written year first with padded months and days. An excluded bank copy is
  // neither listed nor reviewed.
  const auto moved_within = [this](const json& operation) {
    if (json_flag(operation, "bank_repeat", false)) return false;
    const std::string& movement = json_text_ref(operation, "movement");
    return movement >= period_start && movement <= period_end;
  };
  const auto waits = [&unmatched](const json& operation) {
    const json& id = json_member(operation, "id");
    return json_text_ref(operation, "kind") == "unknown" ||
           (id.is_number_integer() && unmatched.contains(integer_of(id)));
  };
  bool review = false;
  std::vector<std::vector<std::string>> rows;
  // Counts the operations passed, not the rows made, and outlives the loop so that the search
  // below resumes at the first one not yet seen.
  std::size_t looked = 0;
  // Takes rows from the front, so "latest" relies on the snapshot listing the newest operations
  // first.
  for (; looked < operations.size() && static_cast<int>(rows.size()) < recent_rows; ++looked) {
    const json& operation = operations[looked];
    if (!moved_within(operation)) continue;
    review = review || waits(operation);
    const std::string label = json_text(kinds, json_text_ref(operation, "kind"), "");
    rows.push_back({json_text_ref(operation, "movement"), json_text(operation, "description", "—"),
                    label.empty() ? "" : translate(label), money_text(json_member(operation, "amount"))});
  }
  if (!review) {
    // Atomic because parts may run on several threads. It only ever goes from false to true, so
    // their order does not matter, and the other parts stop at their next check.
    std::atomic<bool> found{false};
    // The parts are counted from 0 over the remainder, hence the added offset: with 40 of 10,040
    // passed, 10,000 remain, and index 0 of a part means operation 40.
    in_parts(operations.size() - looked, working_threads(), 4096, [&](std::size_t first, std::size_t last) {
      for (std::size_t i = looked + first; i < looked + last && !found; ++i) {
        if (moved_within(operations[i]) && waits(operations[i])) found = true;
      }
    });
    // Reading the flag here, and lending the parts references to local variables, relies on
    // in_parts returning only after they have all ended.
    review = found;
  }

  const bool has_errors = !errors.empty();
  const bool has_warnings = warnings.is_array() && !warnings.empty();
  std::string warning;
  // One line is shown at most: the first error, else the first warning, else the review notice.
  // The first entry must be a string, as get throws on another type.
  if (has_errors) {
    warning = errors.front().get<std::string>();
  } else if (has_warnings) {
    warning = warnings.front().get<std::string>();
  } else if (review) {
    warning = "Есть операции на проверке. Прибыль и налог предварительные.";
  }
  if (!warning.empty()) page_layout->addWidget(make_label(this, warning, "warning"));

  auto* cards = new QHBoxLayout();
  cards->setSpacing(12);
  page_layout->addLayout(cards);
  // Only an integer below zero is a loss; zero or a missing profit keeps the profit card.
  const bool loss = profit.is_number_integer() && integer_of(profit) < 0;
  // Any of the three reasons makes the figures preliminary, including one the warning line left
  // out in favour of another.
  const bool final_figures = !review && !has_errors && !has_warnings;
  add_value_card(*this, cards, loss ? "lossCard" : "profitCard", loss ? "Убыток" : "Чистая прибыль", profit,
                 final_figures ? "За выбранные даты" : "Предварительный расчёт", 5);
  add_value_card(*this, cards, "card", "Доходы", json_member(profits, "income"), "После возвратов", 4);
  add_value_card(*this, cards, "card", "Все расходы", json_member(profits, "expenses_total"),
                 "С зарплатой, налогом и взносами", 4);

  auto* second = new QHBoxLayout();
  second->setSpacing(12);
  page_layout->addLayout(second);

  auto* breakdown = new QFrame(page);
  breakdown->setObjectName(QStringLiteral("card"));
  auto* parts = new QVBoxLayout(breakdown);
  parts->setContentsMargins(15, 13, 15, 13);
  parts->setSpacing(5);
  parts->addWidget(make_label(this, "Из чего сложилась прибыль", "section"));
  // The order is the order on the page, and the loop below gives the first entry's bar the name
  // "revenue", so income has to stay first.
  const std::pair<const char*, const char*> lines[] = {{"Выручка и прочий доход", "income"},
                                                       {"Расходы бизнеса", "expenses"},
                                                       {"Зарплата и начисления", "payroll"},
                                                       {"Платежи ИП за себя", "owner"},
                                                       {"Налог с дохода", "tax"}};
  // Starting at 1 keeps the divisor of the bars above zero when every figure is zero or missing.
  std::uint64_t largest = 1;
  // A pass of its own, since all bars share one scale: with an income of 800,000 as the largest,
  // its bar is full at 1000 and expenses of 300,000 reach 375.
  for (const auto& [label, key] : lines) {
    const json& value = json_member(profits, key);
    if (value.is_number_integer()) largest = std::max(largest, magnitude(integer_of(value)));
  }
  for (std::size_t i = 0; i < std::size(lines); ++i) {
    const json& value = json_member(profits, lines[i].second);
    add_amount_row(*this, parts, lines[i].first, value);
    auto* bar = new QProgressBar(breakdown);
    if (i == 0) bar->setObjectName(QStringLiteral("revenue"));
    bar->setTextVisible(false);
    bar->setMaximumHeight(7);
    bar->setRange(0, bar_range);
    bar->setValue(bar_value(value, largest));
    parts->addWidget(bar);
    if (i + 1 < std::size(lines)) parts->addSpacing(4);
  }
  second->addWidget(breakdown, 56);

  auto* money = new QFrame(page);
  money->setObjectName(QStringLiteral("card"));
  auto* flows = new QVBoxLayout(money);
  flows->setContentsMargins(15, 13, 15, 13);
  flows->setSpacing(6);
  flows->addWidget(make_label(this, "Движение денег", "section"));
  add_amount_row(*this, flows, "Расчётный счёт", json_member(movements, "bank"));
  add_amount_row(*this, flows, "Наличные", json_member(movements, "cash"));
  flows->addWidget(make_label(this, "Изменение за выбранные даты", "caption"));
  const json& bank_balance = json_member(balances, "bank");
  const json& cash_balance = json_member(balances, "cash");
  // One known balance is enough to show both rows; with neither, the section ends at the period's
  // change.
  if (!bank_balance.is_null() || !cash_balance.is_null()) {
    flows->addSpacing(8);
    add_amount_row(*this, flows, "Остаток на счёте", bank_balance);
    add_amount_row(*this, flows, "Остаток наличных", cash_balance);
  }
  // Takes up the spare height, so the button stays at the bottom when the card beside it is
  // taller.
  flows->addStretch(1);
  flows->addWidget(make_button(this, "Сверить операции", [this] { show_page(2); }), 0, Qt::AlignLeft);
  second->addWidget(money, 44);

  QLayout* actions = make_action_row();
  // The empty object has no id, which makes edit_operation treat it as a new operation.
  actions->addWidget(make_button(this, "Добавить операцию", [this] { edit_operation(*this, json::object()); }, true));
  actions->addWidget(make_button(this, "Загрузить Kaspi", [this] { show_page(1); }));
  actions->addWidget(make_button(this, "Начислить зарплату", [this] { choose_employee(*this); }));
  actions->addWidget(make_button(this, "Подготовить формы", [this] { show_page(4); }));
  page_layout->addLayout(actions);

  page_layout->addWidget(make_label(this, "Последние операции", "section"));
  // Empty also when the book has operations but none of them moved within the period. This returns
  // from the whole method, so anything added after the table would be missing then.
  if (rows.empty()) {
    page_layout->addWidget(make_label(this, "Загрузите выписки Kaspi или добавьте операцию.", "muted"));
    return;
  }
  // The final 1 makes the description the wide column, which receives the spare width.
  PageTable* table =
      make_table(*this, {qtui::tr("Дата"), qtui::tr("Операция"), qtui::tr("Назначение"), qtui::tr("Сумма")}, rows, 1);
  // Aligning a cell changes the table's data and asks for a new fit, but requests made before the
  // pending one runs are merged into it.
  for (int row = 0; row < table->rowCount(); ++row) {
    if (QTableWidgetItem* item = table->item(row, 3)) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
  page_layout->addWidget(table);
}

}  // namespace soleprop::qtui
