#pragma once
// Texts to the exact integers of the calculations and back: money to tiyn,
// percentages to rate units, "YYYY-MM-DD" to day numbers since 1970-01-01.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/json.h"

namespace soleprop {

std::int64_t parse_decimal(std::string_view text, int n);
std::int64_t parse_money(std::string_view text);
// The money text of a record's member in tiyn: 0 when it is missing, blank or
// not a text.
std::int64_t money(const json& record, std::string_view key);
std::uint64_t parse_percent(const json& value);
void remove_blanks(std::string& text);
std::string fixed_text(std::uint64_t value, int n);
std::int64_t amount(const json& record, std::string_view key, std::int64_t fallback);
// The same reading of a member already found (null: the fallback).
std::int64_t amount_of(const json& member, std::int64_t fallback);
// The size of the operation's "amount", negative when asked (a refund).
std::int64_t signed_amount(const json& operation, bool negative);
const json& member_or_null(const json& record, std::string_view key);
// The member's text without a copy, or the empty text.
const std::string& string_member(const json& record, std::string_view key);

std::int32_t day_number(std::string_view text);
std::int32_t days_from_civil(int year, int month, int day);
std::string date_text(std::int32_t day);
std::string two_digit_text(unsigned value);
int year_number(std::int32_t day);
int month_number(std::int32_t day);
std::int32_t half_year_start(std::int32_t day);
std::int32_t half_year_end(std::int32_t day);
std::pair<std::int32_t, std::int32_t> day_range(std::string_view from, std::string_view to);

}  // namespace soleprop
