/*
 * Checks the decisions taken from the words of a statement row: the kind of operation, its
 * direction, the payment channel, the meaning of a status and the sales date that a payout covers.
 * The functions are called directly with text, and for the kind with a signed amount, so no table
 * or book is needed. Many cases differ in one word or in the sign alone, because the order in
 * which keywords are tried decides the result.
 */
#include "import/row_classification.h"

#include <gtest/gtest.h>

#include "import/statement_text.h"

namespace soleprop {
namespace {

// The same words can mean different things by sign: a service fee is a fee at -500 and a
// fee_refund at 500. A fee that is only mentioned must not win, so "Перевод без комиссии" stays
// unknown and revenue with the fee included is income when positive.
TEST(RowClassification, KindFromKeywordsAndSign) {
  const struct {
    std::u16string_view text;
    std::int64_t amount;
    std::string kind;
  } cases[] = {
      {u"Комиссия за обслуживание счета", -500, "fee"},
      {u"Комиссия за обслуживание счета", 500, "fee_refund"},
      {u"Перевод без комиссии", -1000, "unknown"},
      {u"Комиссия банка не взимается; оплата от покупателя", 1000, "income"},
      {u"Возврат комиссии", 500, "fee_refund"},
      {u"Удержание комиссии", -500, "fee"},
      {u"Оплата услуг по обработке данных", -500, "fee"},
      {u"Выплата эквайринг за 15.01.2025", 100000, "settlement"},
      {u"Продажа с Kaspi.kz за 14.01.2025", 100000, "settlement"},
      {u"Инкассация выручки", 5000, "transfer"},
      {u"Инкассация выручки", -5000, "transfer"},
      {u"Изъятие ИП", -5000, "owner_move"},
      {u"Погашение основного долга", -5000, "loan"},
      {u"Оплата от покупателя", 5000, "income"},
      {u"Оплата от покупателя", -5000, "unknown"},
      {u"Оплата покупателя", 5000, "unknown"},
      {u"Возврат покупателю", -5000, "refund"},
      {u"Аренда офиса", -5000, "expense"},
      {u"Аренда офиса", 5000, "unknown"},
      {u"Выручка, комиссия включена", 5000, "income"},
      {u"Выручка, комиссия включена", -5000, "fee"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(operation_kind(c.amount, c.text), c.kind) << file_text_to_utf8(c.text) << " " << c.amount;
  }
}

TEST(RowClassification, DirectionAndChannel) {
  EXPECT_EQ(direction_of(u"Кредит"), 1);
  // The bare word gives a direction, but within a longer phrase "Кредит" may name a loan or a
  // card, so it gives none.
  EXPECT_EQ(direction_of(u"Кредит по карте"), 0);
  EXPECT_EQ(direction_of(u"Поступление"), 1);
  EXPECT_EQ(direction_of(u" ДЕБЕТ "), -1);
  EXPECT_EQ(direction_of(u"Списание со счёта"), -1);
  // With words for both directions in the text, the incoming one wins.
  EXPECT_EQ(direction_of(u"Зачисление и списание"), 1);
  EXPECT_EQ(direction_of(u""), 0);

  // Some words contain others: "Безналичный" holds the stem of "Наличные" yet must give card, and
  // "Cashback" must not count as "Cash". Text without a known method gives bank, but empty text
  // gives unknown.
  const struct {
    std::u16string_view text;
    std::string channel;
  } channels[] = {
      {u"Безналичный расчёт", "card"}, {u"Наличные", "cash"},  {u"Kaspi QR", "qr"},
      {u"Kaspi Red", "installment"},   {u"Kaspi Gold", "card"}, {u"POS другого банка", "other_pos"},
      {u"Перевод", "bank"},            {u"", "unknown"},        {u"Cash", "cash"},
      {u"Cashback", "unknown"},        {u"Кредит на Покупки", "installment"},
  };
  for (const auto& c : channels) EXPECT_EQ(payment_channel(c.text), c.channel) << file_text_to_utf8(c.text);
}

TEST(RowClassification, Statuses) {
  EXPECT_TRUE(is_completed_status(u"оплачено"));
  // A file without a status column gives empty text, which must not hold its rows back.
  EXPECT_TRUE(is_completed_status(u""));
  EXPECT_TRUE(is_completed_status(u"refunded"));
  EXPECT_FALSE(is_completed_status(u"оплачено частично"));
  EXPECT_TRUE(is_unconfirmed_status(u"ожидает оплаты"));
  EXPECT_TRUE(is_unconfirmed_status(u"payment failed"));
  // A partial refund is not unconfirmed, so such a row is kept; the next check shows that it
  // counts as refund text.
  EXPECT_FALSE(is_unconfirmed_status(u"частично возвращен"));
  EXPECT_TRUE(is_refund_text(u"частично возвращен"));
  EXPECT_FALSE(is_refund_text(u"продажа"));
}

// A contract or invoice date must not pass for the sales date. Two different dates, or an
// impossible one such as 31.02.2025, leave the date empty and ask for it, while the same date
// twice counts as one. No date at all asks for nothing.
TEST(RowClassification, SettlementDateOfAPayout) {
  const struct {
    std::u16string_view description;
    std::string date;
    bool needs_date;
  } cases[] = {
      {u"Выплата эквайринг за 15.01.2025", "2025-01-15", false},
      {u"Выплата за 14.01.2025 по договору № 5 от 01.12.2024", "2025-01-14", false},
      {u"Оплата по договору № 5 от 01.12.2024", "", true},
      {u"Выплата 14.01.2025 и 15.01.2025", "", true},
      {u"Выплата 14.01.2025 и 14.01.2025", "2025-01-14", false},
      {u"Выплата эквайринг", "", false},
      {u"Выплата 31.02.2025", "", true},
      {u"Продажи от 10.01.2025, счет № 7 от 09.01.2025", "2025-01-10", false},
      {u"Выплата по дате продажи 12.01.2025", "2025-01-12", false},
  };
  for (const auto& c : cases) {
    const SettlementDate result = settlement_date_of(c.description);
    EXPECT_EQ(result.settlement_date, c.date) << file_text_to_utf8(c.description);
    EXPECT_EQ(result.settlement_needs_date, c.needs_date) << file_text_to_utf8(c.description);
  }
}

}  // namespace
}  // namespace soleprop
