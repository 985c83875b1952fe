#include "core/reconciliation.h"

#include <limits>
#include <stdexcept>
#include <tuple>

#include "core/json_readers.h"
#include "core/operation_rules.h"
#include "core/record_failure.h"
#include "core/text_functions.h"
#include "translation/translation.h"

namespace soleprop {
namespace {

bool is_pos_sale(const std::string& source, const std::string& channel, const std::string& kind) {
  return source == "pos" && (channel == "qr" || channel == "card" || channel == "installment") &&
         (kind == "income" || kind == "refund");
}

void add_group(ReconcileGroup& total, const ReconcileGroup& group) {
  total.has_sales = total.has_sales || group.has_sales;
  total.pos = checked_add(total.pos, group.pos);
  total.fee = checked_add(total.fee, group.fee);
  total.bank = checked_add(total.bank, group.bank);
  total.bank_ids.insert(total.bank_ids.end(), group.bank_ids.begin(), group.bank_ids.end());
}

// The groups of one day that are left once the settled named points are out.
// Unassigned sales or credits join the named ones when the day leaves no
// doubt where they belong.
void reconcile_rest(const std::string& date, const PointGroups& rest, json& matches, json& unmatched) {
  const auto unnamed = rest.find(std::string());
  if (unnamed != rest.end() && rest.size() > 1) {
    bool any_bank = false;
    bool any_sales = false;
    for (const auto& [point, group] : rest) {
      if (point.empty()) continue;
      any_bank = any_bank || !group.bank_ids.empty();
      any_sales = any_sales || group.has_sales;
    }
    const ReconcileGroup& loose = unnamed->second;
    if (rest.size() == 2 || (!any_bank && !loose.bank_ids.empty()) || (!any_sales && loose.has_sales)) {
      ReconcileGroup merged;
      for (const auto& [point, group] : rest) add_group(merged, group);
      const std::string point = rest.size() == 2 ? std::next(rest.begin())->first : std::string();
      reconcile_row(date, point, merged, matches, unmatched);
      return;
    }
  }
  for (const auto& [point, group] : rest) reconcile_row(date, point, group, matches, unmatched);
}

}  // namespace

bool is_settled(const ReconcileGroup& group) {
  if (!group.has_sales || group.bank_ids.empty()) return false;
  return group.bank == group.pos || (group.fee != 0 && checked_add(group.bank, group.fee) == group.pos);
}

void reconcile_row(const std::string& date, const std::string& point, const ReconcileGroup& group, json& matches,
                   json& unmatched) {
  const bool settled = is_settled(group);
  const char* state = nullptr;
  if (settled) {
    state = group.bank == group.pos ? "Сверено" : "Сверено с удержанием";
  } else {
    for (const std::int64_t id : group.bank_ids) unmatched.push_back(id);
    state = group.bank_ids.empty() ? "Ожидается зачисление" : "Проверить сумму";
  }
  if (group.bank == std::numeric_limits<std::int64_t>::min()) {
    throw std::runtime_error(translate("Сумма слишком велика."));
  }
  matches.push_back({{"bank", group.bank},
                     {"date", date},
                     {"difference", checked_add(group.pos, -group.bank)},
                     {"point", point},
                     {"pos", group.pos},
                     {"state", state}});
}

void settle_complete_groups(const std::string& date, PointGroups& groups, json& matches, json& unmatched) {
  for (auto it = groups.begin(); it != groups.end();) {
    if (!it->first.empty() && is_settled(it->second)) {
      reconcile_row(date, it->first, it->second, matches, unmatched);
      it = groups.erase(it);
    } else {
      ++it;
    }
  }
}

std::pair<json, json> reconcile(const json& operations) {
  bool repeats = false;
  return reconcile_noting_repeats(operations, repeats);
}

std::pair<json, json> reconcile_noting_repeats(const json& operations, bool& repeats,
                                               const std::function<bool(std::size_t)>& reads) {
  std::map<std::string, PointGroups> days;
  // Sales come in runs of one day and point: the last group found serves the next sale of its run.
  const std::string* last_day = nullptr;
  const std::string* last_point = nullptr;
  ReconcileGroup* last_group = nullptr;
  for (std::size_t place = 0; place < operations.size(); ++place) {
    if (reads && !reads(place)) continue;
    const json& operation = operations[place];
    if (json_flag(operation, "bank_repeat", false)) {
      repeats = true;
      continue;
    }
    const std::string& kind = json_text_ref(operation, "kind");
    if (kind != "income" && kind != "refund" && kind != "settlement") continue;
    const std::string& source = json_text_ref(operation, "source");
    const std::string& point = json_text_ref(operation, "point");
    if (is_pos_sale(source, json_text_ref(operation, "channel"), kind)) {
      const std::string& day = json_text_ref(operation, "movement");
      if (last_group == nullptr || *last_day != day || *last_point != point) {
        last_group = &days[day][point];
        last_day = &day;
        last_point = &point;
      }
      ReconcileGroup& group = *last_group;
      const std::int64_t sign = kind == "refund" ? -1 : 1;
      group.has_sales = true;
      const auto size_of = [&](const char* key) {
        return read_record(RecordKind::operation, operation,
                           [&] { return sign * checked_abs(json_integer(operation, key, 0)); });
      };
      group.pos = checked_add(group.pos, size_of("amount"));
      group.fee = checked_add(group.fee, size_of("fee"));
    } else if (source == "bank" && kind == "settlement") {
      ReconcileGroup& group = days[settlement_day(operation)][point];
      group.bank = checked_add(group.bank, json_integer(operation, "amount", 0));
      group.bank_ids.push_back(json_integer(operation, "id", 0));
    }
  }
  json matches = json::array();
  json unmatched = json::array();
  for (auto& [date, groups] : days) {
    settle_complete_groups(date, groups, matches, unmatched);
    reconcile_rest(date, groups, matches, unmatched);
  }
  return {std::move(matches), std::move(unmatched)};
}

WorkingOperations::WorkingOperations(json stored, const std::function<bool(const std::string&)>& whole_day,
                                     const std::function<bool(std::int64_t)>& whole_day_of,
                                     const std::function<bool(std::size_t)>& reads) {
  if (!stored.is_array()) stored = json::array();
  // The reconciliation leaves the bank repeats out itself, and says whether there are any.
  bool repeats = false;
  std::tie(matches, unmatched) = reconcile_noting_repeats(stored, repeats, reads);
  if (whole_day) {
    json kept = json::array();
    for (json& row : matches) {
      if (whole_day(json_text_ref(row, "date"))) kept.push_back(std::move(row));
    }
    matches = std::move(kept);
    json credits = json::array();
    for (const json& id : unmatched) {
      if (whole_day_of(id.get<std::int64_t>())) credits.push_back(id);
    }
    unmatched = std::move(credits);
  }
  if (repeats) {
    // The others are moved out, and back in their places when released.
    operations = json::array();
    for (std::size_t i = 0; i < stored.size(); ++i) {
      if (json_flag(stored[i], "bank_repeat", false)) continue;
      operations.push_back(std::move(stored[i]));
      moved_.push_back(i);
    }
    stored_ = std::move(stored);
  } else {
    operations = std::move(stored);
  }
  for (const json& row : matches) {
    if (json_text_ref(row, "state") != "Сверено с удержанием") continue;
    const std::int64_t difference = json_integer(row, "difference", 0);
    operations.push_back({{"amount", difference},
                          {"date", json_text(row, "date", "")},
                          {"kind", difference < 0 ? "fee_refund" : "fee"},
                          {"point", json_text(row, "point", "")}});
    ++fees_;
  }
}

json WorkingOperations::release_stored() {
  if (!stored_.is_null()) {
    for (std::size_t k = 0; k < moved_.size(); ++k) stored_[moved_[k]] = std::move(operations[k]);
    return std::move(stored_);
  }
  for (; fees_ > 0; --fees_) operations.erase(operations.size() - 1);
  return std::move(operations);
}

}  // namespace soleprop
