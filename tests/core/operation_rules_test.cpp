/*
 * Pins down how an operation from the editor or a statement becomes a full record, and how such
 * records are then dated and named. normalize_operation takes a payload with either null or the
 * imported row; with a row, the row's own amount and line win over the payload's. settlement_day
 * and touches_period read the dates of a record, while KnownPlaces is built from the settings and
 * replaces an address in the point with the name of the place there. Refusals are compared by
 * their full text, so the wording and the order of the checks are both part of what is tested.
 */
#include "core/operation_rules.h"
#include "core/period_operations.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace soleprop {
namespace {

using testing::thrown_text;

// A null row stands for an operation typed in the editor. The record itself is dropped: only the
// text of the runtime_error matters here.
std::string refusal(const json& payload, const json& row = nullptr) {
  return thrown_text<std::runtime_error>([&] { normalize_operation(payload, row); });
}

TEST(OperationRules, EditorPayloadGivesTheFullRecord) {
  const json record = normalize_operation({{"kind", "expense"},
                                           {"amount", "500"},
                                           {"date", "2026-03-05"},
                                           {"point", "  Рынок  "},
                                           {"description", "аренда"},
                                           {"exclude_profit", true},
                                           {"file", "ignored.xlsx"},
                                           {"line", 7},
                                           {"fee", 99},
                                           {"settlement_needs_date", true}},
                                          nullptr);
  // The text "500" is stored in hundredths and, for an expense, below zero: -50000. The point
  // loses its outer spaces, and exclude_profit is kept inverted as affects_profit. The payload's
  // fee of 99 and its settlement_needs_date are not taken without a row, so they come out as 0 and
  // false, while file and line are.
  const json expected = {{"date", "2026-03-05"},
                         {"movement", "2026-03-05"},
                         {"amount", -50000},
                         {"kind", "expense"},
                         {"channel", "bank"},
                         {"account", "bank"},
                         {"point", "Рынок"},
                         {"description", "аренда"},
                         {"document", ""},
                         {"taxable", true},
                         {"affects_profit", false},
                         {"original_date", ""},
                         {"accrual_start", ""},
                         {"accrual_end", ""},
                         {"settlement_date", ""},
                         {"settlement_needs_date", false},
                         {"fee", 0},
                         {"file", "ignored.xlsx"},
                         {"line", 7}};
  EXPECT_EQ(record, expected);
}

TEST(OperationRules, SignFollowsTheKindOfAnEditorAmount) {
  struct Case {
    const char* kind;
    const char* amount;
    const char* account;
    bool keep_signed;
    std::int64_t stored;
    const char* stored_account;
  };
  // The kind sets the sign, whatever was typed: an income of "-500" is stored as 50000. With
  // keep_signed the typed sign stays, so an expense of "500" gives 50000; a cost paid from cash is
  // still negative, and only with account "none" does it keep its plus. "none" itself is stored as
  // an empty account.
  const Case cases[] = {
      {"expense", "500", "", false, -50000, "bank"},  {"expense", "500", "", true, 50000, "bank"},
      {"income", "-500", "", false, 50000, "bank"},   {"fee_refund", "-1", "cash", false, 100, "cash"},
      {"settlement", "-7", "", false, -700, "bank"},  {"cost", "-100", "none", false, -10000, ""},
      {"cost", "100", "cash", false, -10000, "cash"}, {"cost", "100", "cash", true, -10000, "cash"},
      {"cost", "100", "none", true, 10000, ""},
  };
  for (const Case& c : cases) {
    const json record = normalize_operation({{"kind", c.kind},
                                             {"amount", c.amount},
                                             {"account", c.account},
                                             {"keep_signed", c.keep_signed},
                                             {"movement", "2026-01-02"}},
                                            nullptr);
    EXPECT_EQ(record["amount"], c.stored) << c.kind << " " << c.amount;
    EXPECT_EQ(record["account"], c.stored_account) << c.kind << " " << c.amount;
  }
}

TEST(OperationRules, ChannelGivesTheDefaultAccount) {
  const json base = {{"kind", "income"}, {"amount", "1"}, {"date", "2026-01-02"}};
  // update lets the extra members replace those of the base, so each call differs from it only in
  // what it names.
  auto with = [&](json extra) {
    json payload = base;
    payload.update(extra);
    return normalize_operation(payload, nullptr);
  };
  // A QR payment gets no account by default, while cash gets the cash one; an account given in the
  // payload goes before either default.
  EXPECT_EQ(with({{"channel", "qr"}})["account"], "");
  EXPECT_EQ(with({{"channel", "cash"}})["account"], "cash");
  const json plain = with(json::object());
  EXPECT_EQ(plain["channel"], "bank");
  EXPECT_EQ(plain["account"], "bank");
  EXPECT_EQ(with({{"channel", "qr"}, {"account", "cash"}})["account"], "cash");
  EXPECT_EQ(with({{"kind", "unknown"}, {"channel", "unknown"}})["channel"], "unknown");
}

TEST(OperationRules, DatesFallBackOnEachOtherAndPeriodsAreChecked) {
  const json base = {{"kind", "expense"}, {"amount", "1"}};
  auto with = [&](json extra) {
    json payload = base;
    payload.update(extra);
    return payload;
  };
  // Either of date and movement fills the other when it is absent; with both absent there is
  // nothing to fall back on and the operation is refused.
  EXPECT_EQ(normalize_operation(with({{"movement", "2026-02-01"}}), nullptr)["date"], "2026-02-01");
  EXPECT_EQ(normalize_operation(with({{"date", "2026-02-03"}}), nullptr)["movement"], "2026-02-03");
  EXPECT_EQ(refusal(base), "Укажите дату в формате ГГГГ-ММ-ДД.");
  // Dates are not trimmed as the point is: one leading space already breaks the format.
  EXPECT_EQ(refusal(with({{"date", " 2026-02-03"}})), "Укажите дату в формате ГГГГ-ММ-ДД.");
  // The format is right but February has no 30th day, which gives a message of its own.
  EXPECT_EQ(refusal(with({{"date", "2026-02-30"}})), "Укажите действительную дату.");

  // A start without an end takes the operation's date as its end, here 2026-02-03. That is why the
  // start of 2026-03-01 below is refused: it falls after that end.
  const json alone = normalize_operation(with({{"date", "2026-02-03"}, {"accrual_start", "2026-01-01"}}), nullptr);
  EXPECT_EQ(alone["accrual_start"], "2026-01-01");
  EXPECT_EQ(alone["accrual_end"], "2026-02-03");
  EXPECT_EQ(refusal(with({{"date", "2026-02-03"}, {"accrual_start", "2026-03-01"}})),
            "Проверьте даты периода расхода.");
  EXPECT_EQ(refusal(with({{"date", "2026-02-03"}, {"original_date", "2026-13-01"}})), "Укажите действительную дату.");
  EXPECT_EQ(refusal(with({{"date", "2026-02-03"}, {"settlement_date", "01.02.2026"}})),
            "Укажите дату в формате ГГГГ-ММ-ДД.");
}

TEST(OperationRules, RefusalsComeInTheOrderOfTheChecks) {
  const json good = {{"kind", "income"}, {"amount", "10"}, {"date", "2026-01-02"}};
  auto with = [&](json extra) {
    json payload = good;
    payload.update(extra);
    return payload;
  };
  EXPECT_EQ(refusal(with({{"kind", "Income"}})), "Выберите назначение операции.");
  // Kind and date are both wrong, and the kind is the one reported.
  EXPECT_EQ(refusal(with({{"kind", "Income"}, {"date", "bad"}})), "Выберите назначение операции.");
  EXPECT_EQ(refusal(with({{"amount", "0,00"}})), "Укажите ненулевую сумму.");
  // The editor's amount must be text: the number 10 is refused just like a zero.
  EXPECT_EQ(refusal(with({{"amount", 10}})), "Укажите ненулевую сумму.");
  EXPECT_EQ(refusal(with({{"channel", "Bank"}})), "Выберите источник денег.");
  EXPECT_EQ(refusal(with({{"account", "safe"}})), "Выберите счёт или кассу.");
  EXPECT_EQ(refusal(with({{"kind", "transfer"}, {"account", "none"}})), "Укажите, куда поступили деньги.");
  // No account is named here, but the QR channel leaves it empty, and a transfer needs one; the
  // refusal is the same as for "none".
  EXPECT_EQ(refusal(with({{"kind", "transfer"}, {"channel", "qr"}})), "Укажите, куда поступили деньги.");
  EXPECT_EQ(refusal(with({{"description", "\xff"}})), "Некорректная кодировка UTF-8.");
}

TEST(OperationRules, ImportedRowKeepsWhatTheStatementSays) {
  // An imported row holds its amount in hundredths already, with the sign of the statement.
  const json row = {{"date", "2026-03-02"},
                    {"amount", -150000},
                    {"channel", "qr"},
                    {"fee", 1200},
                    {"line", 14},
                    {"settlement_date", "2026-03-01"},
                    {"settlement_needs_date", true}};
  const json kept = normalize_operation({{"kind", "income"}, {"amount", "5"}, {"line", 3}}, row);
  EXPECT_EQ(kept["amount"], -150000);
  EXPECT_EQ(kept["movement"], "2026-03-02");
  EXPECT_EQ(kept["date"], "2026-03-02");
  EXPECT_EQ(kept["channel"], "qr");
  EXPECT_EQ(kept["account"], "");
  EXPECT_EQ(kept["fee"], 1200);
  EXPECT_EQ(kept["line"], 14);
  EXPECT_EQ(kept["settlement_date"], "2026-03-01");
  EXPECT_EQ(kept["settlement_needs_date"], true);

  // An empty settlement_date in the payload clears the row's one, so a member that is present
  // counts even when empty. The channel of the payload likewise replaces the row's, and the
  // account follows it.
  const json cleared = normalize_operation({{"kind", "settlement"}, {"settlement_date", ""}, {"channel", "bank"}}, row);
  EXPECT_EQ(cleared["settlement_date"], "");
  EXPECT_EQ(cleared["channel"], "bank");
  EXPECT_EQ(cleared["account"], "bank");
  EXPECT_EQ(refusal({{"kind", "income"}}, {{"date", "2026-03-02"}, {"amount", 0}}), "Укажите ненулевую сумму.");
}

TEST(OperationRules, SettlementDay) {
  // The flag matters only while the settlement date is empty: then the day is unknown and comes
  // out empty, not as the movement. A given date wins even with the flag set.
  const json waiting = {{"movement", "2026-03-02"}, {"settlement_date", ""}, {"settlement_needs_date", true}};
  EXPECT_EQ(settlement_day(waiting), "");
  EXPECT_EQ(settlement_day({{"movement", "2026-03-02"}}), "2026-03-02");
  EXPECT_EQ(
      settlement_day({{"movement", "2026-03-02"}, {"settlement_date", "2026-03-01"}, {"settlement_needs_date", true}}),
      "2026-03-01");
}

TEST(OperationRules, TouchesPeriodOnlyForPendingBankCopies) {
  // Both dates lie inside the period, yet without bank_choice_needed the answer is false.
  const json dated = {{"movement", "2026-02-01"}, {"date", "2026-02-01"}};
  EXPECT_FALSE(touches_period(dated, "2026-01-01", "2026-12-31"));
  json pending = dated;
  pending["bank_choice_needed"] = true;
  EXPECT_TRUE(touches_period(pending, "2026-01-01", "2026-12-31"));
  EXPECT_FALSE(touches_period(pending, "2026-03-01", "2026-12-31"));

  // The movement and date are before the period, so only the accrual from 15 December to 15
  // January can reach it. A period starting on 16 January, the day after the accrual ends, is no
  // longer touched.
  const json expense = {{"bank_choice_needed", true},
                        {"movement", "2025-12-10"},
                        {"date", "2025-12-10"},
                        {"accrual_start", "2025-12-15"},
                        {"accrual_end", "2026-01-15"}};
  EXPECT_TRUE(touches_period(expense, "2026-01-01", "2026-12-31"));
  EXPECT_FALSE(touches_period(expense, "2026-01-16", "2026-12-31"));
  // The movement is a day before the period; the settlement on 2 January alone brings the record
  // into it.
  json settled = {{"bank_choice_needed", true}, {"movement", "2025-12-31"}, {"settlement_date", "2026-01-02"}};
  EXPECT_TRUE(touches_period(settled, "2026-01-01", "2026-01-31"));
}

// The requisites of a shop in Алматы with two more points: one in the same
// city, one in another city at the same street and house as the first.
json places_settings() {
  // The spaces around the main point's name are there to be trimmed. Кофейня gives its address in
  // separate fields and the others as one text, so both forms are read. The address of Склад is
  // only its city and must not match anything.
  return {{"profile",
           {{"point", " Магазин Абая "}, {"city", "Алматы"}, {"address", "г. Алматы, ул. Абая 1"}, {"ugd", "6001"}}},
          {"points",
           {{"Кофейня", {{"city", "г. Алматы"}, {"street", "пр. Достык"}, {"house", "5"}, {"unit", "12"}}},
            {"Киоск", {{"city", "Астана"}, {"address", "ул. Абая 1"}}},
            {"Склад", {{"city", "Алматы"}, {"address", "Алматы"}}}}}};
}

TEST(KnownPlaces, AnAddressOfThePlacesIsThatPlace) {
  KnownPlaces places(places_settings());
  // Matching goes by the parts of an address, not its text: case, "ул." and "д." may differ, but
  // house 10 is not house 1, and an address that leaves out the premises of Кофейня is not that
  // point.
  const struct {
    const char* point;
    const char* place;  // null: the text stays the point
  } cases[] = {
      // The activity address of the requisites is the main point, under its name as operations keep it.
      {"г. Алматы, ул. Абая 1", "Магазин Абая"},
      {"АЛМАТЫ, АБАЯ, Д. 1", "Магазин Абая"},
      // A point's street, house and premises, with its city or without.
      {"г. Алматы, пр. Достык 5, оф. 12", "Кофейня"},
      {"Достык, д. 5, кв. 12", "Кофейня"},
      {"г. Астана, ул. Абая 1", "Киоск"},
      // Another house, another premises, another city: no known place.
      {"г. Алматы, ул. Абая 10", nullptr},
      {"г. Алматы, пр. Достык 5", nullptr},
      {"г. Шымкент, ул. Абая 1", nullptr},
      // Without its city the address is both the shop's and the kiosk's.
      {"ул. Абая 1", nullptr},
      // A city alone is no address.
      {"Алматы", nullptr},
      // Names are the places themselves.
      {"Кофейня", nullptr},
      {"Магазин Абая", nullptr},
      {"Рынок", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const std::string* place = places.place_at(c.point);
    if (c.place == nullptr) {
      // The streamed text is evaluated only when the check fails, and then place is not null, so
      // it can be read.
      EXPECT_EQ(place, nullptr) << c.point << " → " << *place;
    } else {
      ASSERT_NE(place, nullptr) << c.point;
      EXPECT_EQ(*place, c.place) << c.point;
    }
  }
}

TEST(KnownPlaces, OperationsTakeThePlacesName) {
  json settings = places_settings();
  // Records with no point, with a number as the point, or that are no objects at all are mixed in:
  // they must pass unchanged and not stop the naming of those after them. The last one matches
  // with bare numbers, 5 read as the house and 12 as the premises.
  json operations = {{{"point", "г. Алматы, ул. Абая 1"}, {"amount", 1}},
                     {{"point", "г. Алматы, ул. Абая 1"}, {"amount", 2}},
                     {{"point", "Рынок"}},
                     {{"amount", 3}},
                     {{"point", 5}},
                     "damaged",
                     {{"point", "Достык 5 12"}}};
  json expected = operations;
  expected[0]["point"] = "Магазин Абая";
  expected[1]["point"] = "Магазин Абая";
  expected[6]["point"] = "Кофейня";
  KnownPlaces(settings).name_places(operations);
  EXPECT_EQ(operations, expected);

  // Without a main point's name the activity address is the proprietor's own place, under no name.
  settings["profile"].erase("point");
  // The empty name is a found place, unlike the null of an unknown one, so the address is
  // overwritten with an empty text.
  json own = {{{"point", "Алматы Абая 1"}}};
  KnownPlaces(settings).name_places(own);
  EXPECT_EQ(own, json({{{"point", ""}}}));
  // Two places with other names at one address: the address names neither.
  settings["points"]["Киоск"] = {{"city", "Алматы"}, {"street", "Абая"}, {"house", "1"}};
  // The main point's name is still erased here, so the two names that clash are the empty one and
  // Киоск.
  EXPECT_EQ(KnownPlaces(settings).place_at("г. Алматы, ул. Абая 1"), nullptr);
  // Requisites without addresses know no place by address.
  json bare = {{{"point", "г. Алматы, ул. Абая 1"}}};
  // Points given as a text instead of an object are passed over without a failure.
  KnownPlaces(json{{"profile", {{"point", "Магазин"}}}, {"points", "damaged"}}).name_places(bare);
  EXPECT_EQ(bare[0]["point"], "г. Алматы, ул. Абая 1");
}

// The records of a long reading are named in parts at once: every one of them.
TEST(KnownPlaces, EveryRecordOfALongReadingTakesItsPlacesName) {
  const json settings = places_settings();
  json records = json::array();
  json expected = json::array();
  // Of every three records the second keeps Рынок, and each amount is the record's own index, so a
  // record skipped, named twice over or put in another's place would show in the comparison.
  for (int i = 0; i < 20'000; ++i) {
    const bool address = i % 3 != 1;
    records.push_back({{"point", address ? "г. Алматы, ул. Абая 1" : "Рынок"}, {"amount", i}});
    expected.push_back({{"point", address ? "Магазин Абая" : "Рынок"}, {"amount", i}});
  }
  places_named(settings).apply(records);
  EXPECT_EQ(records, expected);
}

}  // namespace
}  // namespace soleprop
