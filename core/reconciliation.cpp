#include "core/reconciliation.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <tuple>

#include "core/json_readers.h"
#include "core/operation_rules.h"
#include "core/parallel_parts.h"
#include "core/record_failure.h"
#include "core/text_functions.h"
#include "translation/translation.h"

namespace soleprop {
namespace {

// What the reconciliation reads of the operations, in three arrays by place,
// so that adding them up streams only what every sale needs: what each
// operation is, its two sums, and the texts of only those that start a run of
// sales of one day and point or are credits. They point into the operations,
// which stay as they are while they are reconciled.
enum Read : std::uint8_t { other, repeat, sale, refund, credit };
constexpr std::uint8_t same_run = 0x80;  // a sale of the day and point of the sale before it in its run of places
constexpr std::uint8_t run_first = 0x40;  // the first sale of its run of places
constexpr std::uint8_t marks = same_run | run_first;
struct Sums {
  std::int64_t amount;  // as stored
  std::int64_t fee;     // a sale's "fee" as stored, a credit's "id"
};
struct Texts {
  const std::string* day;  // a sale's "movement", a credit's day of settlement (null when it is neither text)
  const std::string* point;
};

// Whether `text` is `word`, compared in place.
bool is(const std::string& text, std::string_view word) {
  return text.size() == word.size() && std::memcmp(text.data(), word.data(), word.size()) == 0;
}

bool is_pos_sale(const std::string& source, const std::string& channel, const std::string& kind) {
  return is(source, "pos") && (is(channel, "qr") || is(channel, "card") || is(channel, "installment")) &&
         (is(kind, "income") || is(kind, "refund"));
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
  const std::int64_t difference = checked_add(group.pos, -group.bank);
  // The members go in the order of their names, each at the end.
  json row = json::object();
  json::object_t& members = row.get_ref<json::object_t&>();
  members.emplace("bank", group.bank);
  members.emplace("date", date);
  members.emplace("difference", difference);
  members.emplace("point", point);
  members.emplace("pos", group.pos);
  members.emplace("state", state);
  matches.push_back(std::move(row));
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
  // The few members of each operation are read on several threads at once,
  // each into its place; they are then added in the order of
  // the places, as if read one by one, so that a sum out of range and a
  // record that cannot be read fail where they failed.
  const std::size_t count = operations.size();
  // Left unset here: each place is written when it is read, the page of each
  // first touched by the thread that reads it.
  const std::unique_ptr<std::uint8_t[]> reads_of(new std::uint8_t[count]);
  const std::unique_ptr<Sums[]> sums(new Sums[count]);
  const std::unique_ptr<Texts[]> texts(new Texts[count]);
  // More runs than threads: a thread that another program slows down holds up
  // a smaller part of the work. A run allocates nothing (but the day of a
  // credit whose text is longer than a date's), so that it does not wait on
  // the allocator of a helper that has just started.
  const std::size_t threads = working_threads();
  in_parts(count, threads == 1 ? 1 : threads * 4, 4096, [&](std::size_t first, std::size_t last) {
    const std::string* last_day = nullptr;
    const std::string* last_point = nullptr;
    for (std::size_t place = first; place < last; ++place) {
      std::uint8_t& read = reads_of[place];
      read = other;
      if (reads && !reads(place)) continue;
      const json& operation = operations[place];
      if (json_flag(operation, "bank_repeat", false)) {
        read = repeat;
        continue;
      }
      const std::string& kind = json_text_ref(operation, "kind");
      if (!is(kind, "income") && !is(kind, "refund") && !is(kind, "settlement")) continue;
      const std::string& source = json_text_ref(operation, "source");
      const std::string& point = json_text_ref(operation, "point");
      if (is_pos_sale(source, json_text_ref(operation, "channel"), kind)) {
        const std::string& day = json_text_ref(operation, "movement");
        read = is(kind, "refund") ? refund : sale;
        sums[place] = {json_integer(operation, "amount", 0), json_integer(operation, "fee", 0)};
        if (last_day == nullptr) {
          read |= run_first;
          texts[place] = {&day, &point};
        } else if (*last_day == day && *last_point == point) {
          read |= same_run;
        } else {
          texts[place] = {&day, &point};
        }
        last_day = &day;
        last_point = &point;
      } else if (is(source, "bank") && is(kind, "settlement")) {
        read = credit;
        sums[place] = {json_integer(operation, "amount", 0), json_integer(operation, "id", 0)};
        // The day it settles on is one of its texts.
        const std::string day = settlement_day(operation);
        texts[place] = {nullptr, &point};
        for (const std::string* text :
             {&json_text_ref(operation, "settlement_date"), &json_text_ref(operation, "movement")}) {
          if (*text == day) texts[place].day = text;
        }
      }
    }
  });

  std::map<std::string, PointGroups> days;
  // Sales come in runs of one day and point: the last group found serves the next sale of its run.
  const Texts* last_sale = nullptr;
  ReconcileGroup* last_group = nullptr;
  for (std::size_t place = 0; place < count; ++place) {
    const std::uint8_t read = reads_of[place];
    switch (read & ~marks) {
      case other:
        break;
      case repeat:
        repeats = true;
        break;
      case sale:
      case refund: {
        // A sale that starts a run differs from the sale before it, unless that
        // one was in the run of places before.
        if ((read & same_run) == 0) {
          const Texts& keys = texts[place];
          if ((read & run_first) == 0 || last_group == nullptr || *last_sale->day != *keys.day ||
              *last_sale->point != *keys.point) {
            last_group = &days[*keys.day][*keys.point];
          }
          last_sale = &keys;
        }
        ReconcileGroup& group = *last_group;
        const std::int64_t sign = (read & ~marks) == refund ? -1 : 1;
        group.has_sales = true;
        const auto size_of = [&](std::int64_t stored) {
          return read_record(RecordKind::operation, operations[place], [&] { return sign * checked_abs(stored); });
        };
        group.pos = checked_add(group.pos, size_of(sums[place].amount));
        group.fee = checked_add(group.fee, size_of(sums[place].fee));
        break;
      }
      case credit: {
        const Texts& keys = texts[place];
        ReconcileGroup& group = days[keys.day != nullptr ? *keys.day : settlement_day(operations[place])][*keys.point];
        group.bank = checked_add(group.bank, sums[place].amount);
        group.bank_ids.push_back(sums[place].fee);
        break;
      }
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
    json fee = json::object();
    json::object_t& members = fee.get_ref<json::object_t&>();
    members.emplace("amount", difference);
    members.emplace("date", json_text_ref(row, "date"));
    members.emplace("kind", difference < 0 ? "fee_refund" : "fee");
    members.emplace("point", json_text_ref(row, "point"));
    operations.push_back(std::move(fee));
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
