/*
 * Draws the journal and the table that reconciles POS credits, both from the window's snapshot.
 * Operations are narrowed by period and filter, cut to one page by page_span and turned into text
 * cells, with a parallel list of ids. Opening a row goes through that list: the id is looked up
 * again in the current snapshot and a copy of the record is handed to the editor. The filter and
 * the page number live in the view state, so they survive a rebuild.
 */
#include "ui/journal_page.h"

#include <QComboBox>
#include <QLabel>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <limits>
#include <string>
#include <unordered_set>

#include "core/json_readers.h"
#include "core/messages.h"
#include "ui/field_dialog.h"
#include "ui/import_page.h"
#include "ui/main_window.h"
#include "ui/operation_editor.h"
#include "ui/page_table.h"
#include "ui/section_card.h"
#include "ui/widget_kit.h"

namespace soleprop::qtui {
namespace {

using IdSet = std::unordered_set<std::int64_t>;

// Collects the ids into a set, so that the filter and the cells can test each operation without
// scanning the list. Entries that are not integers are skipped.
IdSet unmatched_ids(const json& unmatched) {
  IdSet ids;
  ids.reserve(unmatched.size());
  for (const json& id : unmatched) {
    if (id.is_number_unsigned()) {
      // A larger value does not fit the signed type and would turn into a different id in the
      // cast, so it is dropped.
      if (const auto value = id.get<std::uint64_t>(); value <= std::numeric_limits<std::int64_t>::max())
        ids.insert(static_cast<std::int64_t>(value));
    } else if (id.is_number_integer()) {
      ids.insert(id.get<std::int64_t>());
    }
  }
  return ids;
}

// A member of the snapshot. A window opened on a book it could not read has
// no snapshot yet, and its journal lists nothing.
const json& snapshot_member(const Window& window, const char* key) {
  // Static, because the function returns a reference that must outlive the call.
  static const json nothing = json::array();
  return window.snapshot.empty() ? nothing : window.snapshot.at(key);
}

// The order of the tests matters. A pending choice always asks for review, while an excluded
// repeat is left out even when its kind is "unknown" or its id is unmatched.
bool to_review(const json& op, const IdSet& unmatched) {
  if (json_flag(op, "bank_choice_needed", false)) return true;
  if (json_flag(op, "bank_repeat", false)) return false;
  return json_text_ref(op, "kind") == "unknown" || unmatched.contains(json_integer(op, "id", 0));
}

// The operations of the period that the filter keeps, in the snapshot's order.
std::vector<const json*> listed_operations(const Window& window, const IdSet& unmatched, const std::string& filter) {
  // The pointers lead into the snapshot and hold only until it is replaced; they are used while
  // the page is built and not kept by the handlers.
  std::vector<const json*> listed;
  for (const json& op : snapshot_member(window, "operations")) {
    // Either date is enough. A sale dated 31 January whose money moved on 1 February is listed in
    // both months.
    if (!in_period(json_text_ref(op, "movement"), window.period_start, window.period_end) &&
        !in_period(json_text_ref(op, "date"), window.period_start, window.period_end))
      continue;
    // Besides "all" and "review", a filter value is compared with the operation's account, as with
    // "bank" and "cash".
    if (filter == "all" || (filter == "review" ? to_review(op, unmatched) : json_text_ref(op, "account") == filter))
      listed.push_back(&op);
  }
  return listed;
}

// Returns the cells in the order of the headings in add_journal_section; change both together. The
// file name is joined to the description, or stands alone when there is none.
std::vector<std::string> journal_cells(const json& op, const json& kinds, const json& channels,
                                       const IdSet& unmatched) {
  std::string description = json_text(op, "description", "");
  if (const std::string& file = json_text_ref(op, "file"); !file.empty())
    description += description.empty() ? file : "  •  " + file;
  std::string channel = label_for(channels, json_text_ref(op, "channel"));
  if (const std::string& point = json_text_ref(op, "point"); !point.empty()) channel += " · " + point;
  std::string kind = label_for(kinds, json_text_ref(op, "kind"));
  // At most one of these two bank notes is added, the repeat first; the note for an unmatched id
  // can follow either.
  if (json_flag(op, "bank_repeat", false))
    kind += " · " + translate("повтор, исключён");
  else if (json_flag(op, "bank_choice_needed", false))
    kind += " · " + translate("подтвердите экземпляр");
  if (unmatched.contains(json_integer(op, "id", 0))) kind += " · " + translate("на проверке");
  return {json_text(op, "movement", ""), json_text(op, "date", ""), std::move(description), std::move(channel),
          std::move(kind), money_text(json_value(op, "amount", 0))};
}

void set_operation_filter(Window& window, const QComboBox* combo) {
  window.view_state["operation_filter"] = combo->currentData().toString().toStdString();
  // The old page number belonged to another list, so the new one starts from its first page.
  window.view_state["operation_page"] = 0;
  window.rebuild_page();
}

void add_journal_section(Window& window) {
  // Computed once and shared by the filter and the cells, so both judge an operation by the same
  // set.
  const IdSet unmatched = unmatched_ids(snapshot_member(window, "unmatched"));
  const json& kinds = snapshot_member(window, "kinds");
  const json& channels = snapshot_member(window, "channels");
  const std::string filter = json_text(window.view_state, "operation_filter", "all");
  const std::vector<const json*> listed = listed_operations(window, unmatched, filter);
  const std::size_t n = listed.size();
  const PageSpan span = page_span(n, window.view_state, "operation_page");

  QVBoxLayout* section = window.section("Журнал");
  auto* top = new QHBoxLayout;
  QComboBox* combo = window.combo({{"all", "Все операции", true},
                                   {"review", "На проверке", true},
                                   {"bank", "Расчётный счёт", true},
                                   {"cash", "Касса", true}},
                                  filter);
  combo->setObjectName("operationFilter");
  combo->setAccessibleName(tr("Фильтр операций"));
  combo->setMinimumWidth(200);
  QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [&window, combo](int) {
    run_guarded(&window, [&window, combo] { set_operation_filter(window, combo); });
  });
  top->addWidget(combo);
  top->addStretch(1);
  QPushButton* add = make_button(&window, "Добавить операцию…", [&window] { edit_operation(window, json::object()); }, true);
  add->setObjectName("operationAdd");
  top->addWidget(add);
  section->addLayout(top);

  section->addWidget(make_label(&window,
                                n == 0 ? translate("За выбранный период операций нет.")
                                       : format_message("Операции {0}–{1} из {2}", span.start + 1, span.end, n),
                                "muted", false));

  // ids[r] belongs to table row r, since both vectors are filled in one loop. The handlers copy
  // the ids, not the pointers, because a save can replace the snapshot while the page is still on
  // screen.
  std::vector<std::int64_t> ids;
  std::vector<std::vector<std::string>> cells;
  ids.reserve(span.end - span.start);
  cells.reserve(span.end - span.start);
  for (std::size_t i = span.start; i < span.end; ++i) {
    ids.push_back(json_integer(*listed[i], "id", 0));
    cells.push_back(journal_cells(*listed[i], kinds, channels, unmatched));
  }
  PageTable* table = make_table(window,
                                {tr("Движение"), tr("Признание"), tr("Операция"), tr("Канал и точка"), tr("Назначение"),
                                 tr("Сумма")},
                                cells, 2);
  table->setObjectName("journalTable");
  table->setAccessibleName(tr("Журнал операций"));

  auto* actions = new QHBoxLayout;
  // currentRow() may be -1 here; edit_journal_row ignores such a row.
  QPushButton* edit = make_button(&window, "Изменить операцию…",
                                  [&window, table, ids] { edit_journal_row(window, ids, table->currentRow()); });
  edit->setObjectName("operationEdit");
  edit->setEnabled(false);
  actions->addWidget(edit);
  add_paging_buttons(window, actions, "operation_page", span, n);
  actions->addStretch(1);
  section->addLayout(actions);
  section->addWidget(table);

  QObject::connect(table, &QTableWidget::currentCellChanged, edit, [&window, edit](int row, int, int, int) {
    run_guarded(&window, [edit, row] { enable_edit_button(edit, row); });
  });
  QObject::connect(table, &QTableWidget::cellDoubleClicked, table, [&window, ids](int row, int) {
    run_guarded(&window, [&window, &ids, row] { edit_journal_row(window, ids, row); });
  });
  // Enter on a row opens it as a double click does.
  on_row_keys(table, [&window, ids](int row) {
    run_guarded(&window, [&window, &ids, row] { edit_journal_row(window, ids, row); });
  });
}

// Lists all matches of the snapshot; neither the journal's filter nor the chosen period is applied
// here.
void add_reconciliation_section(Window& window) {
  const json& matches = snapshot_member(window, "matches");
  QVBoxLayout* section = window.section("Сверка зачислений POS");
  if (matches.empty()) {
    section->addWidget(make_label(&window, "Зачисления появятся после загрузки выписки и отчёта POS.", "muted"));
    return;
  }
  std::vector<std::vector<std::string>> cells;
  cells.reserve(matches.size());
  for (const json& match : matches)
    cells.push_back({json_text(match, "date", ""), json_text(match, "point", ""), money_text(json_value(match, "pos", 0)),
                     money_text(json_value(match, "bank", 0)), money_text(json_value(match, "difference", 0)),
                     translate(json_text_ref(match, "state"))});
  PageTable* table = make_table(window,
                                {tr("Дата продажи"), tr("Точка"), tr("В отчёте POS"), tr("В счёте"), tr("Разница"),
                                 tr("Результат")},
                                cells, 5);
  table->setObjectName("reconciliationTable");
  table->setAccessibleName(tr("Сверка зачислений POS"));
  section->addWidget(table);
}

}  // namespace

// Compares the dates as text, with both ends included. This works for the year-month-day form,
// where text order is date order: 2024-01-31 lies within 2024-01-01 to 2024-01-31. An empty date
// is in no period.
bool in_period(std::string_view date, std::string_view from, std::string_view to) {
  return !date.empty() && from <= date && date <= to;
}

// Scans from the start and returns the first match. A miss gives end() of the same array, so the
// caller must compare with that array's end and keep it alive.
json::const_iterator find_operation(const json& operations, std::int64_t id) {
  for (auto it = operations.begin(); it != operations.end(); ++it)
    if (json_integer(*it, "id", 0) == id) return it;
  return operations.end();
}

void edit_journal_row(Window& window, const std::vector<std::int64_t>& ids, int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= ids.size()) return;
  // Searched in the snapshot as it is now, not as it was when the table was drawn; if the id is no
  // longer there, nothing opens.
  const json& operations = snapshot_member(window, "operations");
  const auto found = find_operation(operations, ids[static_cast<std::size_t>(row)]);
  if (found == operations.end()) return;
  // A copy: saving takes a new snapshot while the dialog still reads the record.
  const json operation = *found;
  edit_operation(window, operation);
}

void show_operations(Window& window) {
  add_journal_section(window);
  add_reconciliation_section(window);
}

}  // namespace soleprop::qtui
