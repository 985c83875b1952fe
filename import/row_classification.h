#pragma once
// What a statement row is, read from its texts by fixed keyword lists in Russian,
// Kazakh and English: the kind of movement, its direction, the payment channel of
// a sale, whether a status means the sale happened, and the sale date a payout settles.
#include <cstdint>
#include <string>
#include <string_view>

namespace soleprop {

// Kaspi's web domain as a settlement description writes it once normalised.
extern const std::u16string_view bank_web_domain;

// "fee", "fee_refund", "settlement", "transfer", "owner_move", "loan", "income",
// "refund", "expense" or "unknown". The text is normalised here.
std::string operation_kind(std::int64_t amount, std::u16string_view text);
// +1 money in, -1 money out, 0 when the text does not tell.
int direction_of(std::u16string_view text);
// "other_pos", "cash", "installment", "qr", "card", "bank" or "unknown".
std::string payment_channel(std::u16string_view text);
// These three take text that is already normalised.
bool is_completed_status(std::u16string_view status);
bool is_unconfirmed_status(std::u16string_view text);
bool is_refund_text(std::u16string_view text);

struct SettlementDate {
  std::string settlement_date;  // "YYYY-MM-DD" or empty
  bool settlement_needs_date = false;
};
// The sale date that a payout's description names (the description as in the file).
SettlementDate settlement_date_of(std::u16string_view description);

}  // namespace soleprop
