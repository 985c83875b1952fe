/*
 * Packs each name into one word, bits_: the address of a shared string in the table, or the
 * address of a heap string with the low bit set to mark it as owned. Constructors ask the table
 * first and allocate only on a miss, which lets the header's equality treat a shared and an owned
 * name as different without comparing text. Copying duplicates an owned string but merely repeats
 * a shared address; moving hands the word over and leaves the source as the shared empty name.
 */
#include "core/member_name.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace soleprop {
namespace {

// The member names of the program's records, settings, rules and documents.
// A name missing here still works, kept as the member's own text.
constexpr std::string_view program_names[] = {
  "account", "accrual_end", "accrual_start", "action", "active_from", "added", "address", "adjustments",
  "adoption_number", "affects_profit", "age_from", "akim_bin", "all", "amount", "annual_income", "annual_limits",
  "application_01", "application_05", "application_06", "apply", "approved", "as_written", "assessed_on", "astana",
  "balance", "balances", "bank", "bank_choice_needed", "bank_copy_info", "bank_repeat", "base", "base_error", "basic",
  "basic_deduction", "benefit_split", "benefits", "birth", "birth_date", "bookkeeping_limit_mrp", "brand", "business",
  "by_point", "cancel", "caption", "card", "cash", "channel", "channels", "checked_at", "citizenship", "city",
  "closing_balance", "commission", "commit", "completed", "cost", "cost_of_goods", "country", "credit", "currency",
  "current", "date", "date1904", "debit", "declaration_type", "declin", "deduction", "deduction_month_mrp",
  "deduction_year_mrp", "depreciation", "description", "difference", "disability", "disability_12_year_mrp",
  "disability_3_year_mrp", "disability_group", "document", "done", "duplicate", "effective_base", "eligible_amount",
  "eligible_income", "eligible_payroll", "employee", "employee_iin", "employee_name", "employees", "employer", "en",
  "end", "entries", "ep", "ep_share_iit", "ep_share_oosms", "ep_share_opv", "ep_share_opvr", "ep_share_so",
  "ep_share_vosms", "error", "errors", "exclude_profit", "exclude_tax", "exempt", "exemptions", "expense", "expenses",
  "expenses_by_kind", "expenses_total", "external_id", "extra", "extra_deduction", "fail", "fee", "fee_refund",
  "file", "fno200", "fno910", "foreign_worker", "form_income", "form_reduction", "form_taxable", "from", "gross",
  "group", "group_number", "head", "header", "hero", "house", "html", "https", "id", "iin", "iit", "iit_high",
  "iit_threshold_mrp", "import_headings", "import_page", "import_preview", "import_source", "include", "income",
  "incoming", "index", "inflow", "info", "initial", "installment", "interface", "is_actual", "json", "keep_signed",
  "key", "kind", "kinds", "kk", "kyzylorda", "kz", "kzt", "lang", "language", "left", "legal_name", "line", "loan",
  "local_applied", "local_rates", "location", "main", "manual", "manual_keys", "matches", "message", "method",
  "month", "movement", "movements", "mrp", "muted", "mzp", "name", "name_kk", "nav", "net", "non_taxable", "none",
  "occupational", "oked", "on", "oosms", "oosms_base", "oosms_max_mzp", "opening_balance", "opening_bank",
  "opening_cash", "opening_date", "operation", "operation_filter", "operation_page", "operations", "oppv",
  "oppv_base", "opv", "opv_base", "opv_max_mzp", "opv_requested", "opvr", "opvr_base", "opvr_max_mzp", "original",
  "original_date", "other_pos", "outflow", "outgoing", "overrides", "owner", "owner_birth", "owner_move",
  "owner_vosms", "owner_vosms_mzp", "package", "page", "paid", "paid_date", "paid_disability_group",
  "paid_pension_category", "payment_date", "payroll", "payroll_error", "payroll_method", "payroll_payment", "pending",
  "pending_bank_copy", "pension_age", "pension_category", "pension_service", "period", "periods", "permanent",
  "point", "point_rate", "point_rate_reasons", "point_rates", "points", "pos", "preview", "previous_month",
  "previous_point", "primary", "prior_deductions", "prior_social", "prior_taxable", "profile", "profit", "profits",
  "public", "published_on", "purpose", "qr", "qyzylorda", "rate", "rate_reasons", "rate_warnings", "rates", "reason",
  "reduction", "refresh", "refreshing", "refund", "refund_amount", "refund_warnings", "refunded", "regime_warnings",
  "regular", "reject", "reset", "rest", "revenue", "review", "revision_uid_200", "revision_uid_910", "right", "row",
  "rows", "ru", "rule_labels", "rules", "rules_url", "rus", "salary", "sale", "sales_channel", "schema", "script",
  "section", "select_bank_copy", "settings", "settled", "settlement", "settlement_date", "settlement_needs_date",
  "sha256", "share", "sheet", "si", "sidebar", "snr", "snr_limit_mrp", "snr_payroll_threshold_mrp", "so", "so_base",
  "so_max_mzp", "social", "social_code", "social_deduction", "social_limit", "social_remaining", "source", "sources",
  "ss", "start", "state", "status", "store", "street", "style", "subtitle", "succeeded", "success", "successful",
  "suspended", "table", "tamerix_backup_rules", "tamerix_bank_keys", "tax", "tax_payment", "taxable", "text_content",
  "threshold_month", "timestamp", "title", "to", "total", "total_cost", "transfer", "type", "ugd", "unified", "unit",
  "unknown", "unmatched", "unpaid", "unsuccess", "updated_keys", "uz", "valid_from", "valid_to", "value", "version",
  "viewport", "voluntary_opv", "voluntary_opvr", "vosms", "vosms_base", "vosms_max_mzp", "warning", "warnings",
  "wide", "year",
};

// The table: every name once, the empty name among them, in the order of their
// texts, found through an open hash. Filled on first use and never changed or
// freed afterwards, so any thread may read it.
class NameTable {
 public:
  // The order of steps matters: sorting and removing duplicates move the strings, so their
  // addresses go into the slots only once texts_ is final. Growing texts_ later could leave
  // dangling pointers here and in the MemberName objects that share a text.
  NameTable() : texts_(std::begin(program_names), std::end(program_names)) {
    // The empty text sorts before any other, so empty() can return the front element.
    texts_.emplace_back();
    // In the order of the texts, so that shared names compare by their places.
    std::sort(texts_.begin(), texts_.end());
    texts_.erase(std::unique(texts_.begin(), texts_.end()), texts_.end());
    slots_.fill(nullptr);
    for (const std::string& text : texts_) {
      // The slot count is a power of two, so the mask keeps the hash in range: 2048 slots give the
      // mask 2047, and a probe past slot 2047 wraps to 0.
      std::size_t at = hash(text) & (slots_.size() - 1);
      while (slots_[at] != nullptr) {
        if (*slots_[at] == text) break;
        at = (at + 1) & (slots_.size() - 1);
      }
      slots_[at] = &text;
    }
  }

  const std::string* find(std::string_view text) const noexcept {
    if (text.size() > longest) return nullptr;
    // Linear probing from the hashed slot. Insertion takes the first free slot, so meeting an
    // empty one proves the text absent; it also ends the loop, so the slots must outnumber the
    // names.
    for (std::size_t at = hash(text) & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
      const std::string* slot = slots_[at];
      if (slot == nullptr) return nullptr;
      if (slot->size() == text.size() && std::memcmp(slot->data(), text.data(), text.size()) == 0) return slot;
    }
  }

  const std::string& empty() const noexcept { return texts_.front(); }

 private:
  // Longer texts are turned away before hashing. A longer entry in program_names would sit in the
  // table yet stay unfound, so raise this limit with it.
  static constexpr std::size_t longest = 48;

  // The length and the first and last eight bytes say enough of a member name.
  static std::size_t hash(std::string_view text) noexcept {
    // Up to seven bytes fit beside the length in 64 bits: "id" gives 2, then 0x269, then 0x26964.
    // From eight bytes on, the two reads overlap if the text is shorter than 16; the different
    // multipliers keep equal reads from cancelling in the xor. Names alike in length and at both
    // ends collide, and probing tells them apart.
    std::uint64_t value = text.size();
    if (text.size() >= 8) {
      std::uint64_t first = 0;
      std::uint64_t last = 0;
      std::memcpy(&first, text.data(), 8);
      std::memcpy(&last, text.data() + text.size() - 8, 8);
      value ^= first * 0x9E3779B97F4A7C15ull ^ last * 0xC2B2AE3D27D4EB4Full;
    } else {
      for (const char c : text) value = (value << 8) | static_cast<unsigned char>(c);
      value *= 0x9E3779B97F4A7C15ull;
    }
    // Multiplication carries bits upward only, while the slot is chosen by the low eleven, so the
    // high bits are folded down.
    return static_cast<std::size_t>(value ^ (value >> 29));
  }

  std::vector<std::string> texts_;
  std::array<const std::string*, 2048> slots_{};
};

const NameTable& table() {
  // Never destroyed: records that outlive the others at exit may still name it.
  static const NameTable* const names = new NameTable();
  return *names;
}

}  // namespace

const std::string* shared_member_name(std::string_view text) noexcept { return table().find(text); }

// Default and moved-from names take this word, so making or emptying one allocates no text of its
// own.
std::uintptr_t MemberName::empty_bits() noexcept { return bits_of(&table().empty()); }

MemberName::MemberName() noexcept : bits_(empty_bits()) {}

// The low bit is free to mark ownership because strings from new lie at even addresses.
MemberName::MemberName(std::string_view text) {
  const std::string* shared = shared_member_name(text);
  bits_ = shared != nullptr ? bits_of(shared) : owning(new std::string(text));
}

// The lookup comes before the move: on a hit the caller's string keeps its text, on a miss it is
// moved into the owned one.
MemberName::MemberName(std::string&& text) {
  const std::string* shared = shared_member_name(text);
  bits_ = shared != nullptr ? bits_of(shared) : owning(new std::string(std::move(text)));
}

// An owned string is deleted by its name's destructor, so copying its address instead would free
// it twice.
MemberName::MemberName(const MemberName& other)
    : bits_(other.owned() ? owning(new std::string(*other.own())) : other.bits_) {}

MemberName& MemberName::operator=(const MemberName& other) {
  // The copy is made before the old text is released, so a failed allocation leaves this name as
  // it was.
  if (this != &other) *this = MemberName(other);
  return *this;
}

MemberName& MemberName::operator=(MemberName&& other) noexcept {
  if (this != &other) {
    if (owned()) delete own();
    bits_ = other.bits_;
    // The source must give up the word, or both destructors would delete the same string.
    other.bits_ = empty_bits();
  }
  return *this;
}

}  // namespace soleprop
