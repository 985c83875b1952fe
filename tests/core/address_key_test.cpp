/*
 * Checks the key that address texts are reduced to and the comparison of two addresses. Spelling,
 * case, punctuation and marker words must not change the key, while a differing number, letter,
 * street or city must, and a text with no address in it matches nothing.
 */
#include "core/address_key.h"

#include <gtest/gtest.h>

namespace soleprop {
namespace {

TEST(AddressKey, OneAddressHoweverItIsWritten) {
  EXPECT_EQ(address_key("г. Алматы, ул. Абая 1"), "алматы абая 1");
  const char* const same[] = {
      "г. Алматы, ул. Абая 1",  "Г.АЛМАТЫ,УЛ.АБАЯ,Д.1",
      "  Алматы   Абая  1 ",    "город Алматы, улица Абая, дом 1",
      "Алматы, пр-т Абая, д 1", "Алматы қ., Абая көшесі, 1-үй",
      "Алматы; Абая; № 1",      "Алматы, Абая, д. №1",
  };
  for (const char* text : same) EXPECT_EQ(address_key(text), "алматы абая 1") << text;
  // A hyphen before a letter joins it to the number, so "12-А" meets "12а", and "кв. 5" counts as
  // a bare 5.
  EXPECT_EQ(address_key("Самал-2, д. 12-А, кв. 5"), address_key("Самал 2, 12а, 5"));
  EXPECT_EQ(address_key("Пушкина 3"), address_key("ПУШКИНА  3"));
  EXPECT_EQ(address_key("ул. Ёлочная 3"), address_key("Елочная 3"));
}

TEST(AddressKey, NumbersAndNamesMatter) {
  struct Pair {
    const char* a;
    const char* b;
  };
  // Since "кв." is dropped, turning the slash or hyphen between two numbers into a space would
  // make "12/1" equal to "12, кв. 1".
  const Pair different[] = {
      {"ул. Абая 1", "ул. Абая 10"},           {"ул. Абая 1", "ул. Абая 11"},
      {"ул. Абая 1, кв. 1", "ул. Абая 11"},    {"ул. Абая 1", "ул. Абая 1, оф. 5"},
      {"ул. Абая 12/1", "ул. Абая 12, кв. 1"}, {"ул. Абая 12-3", "ул. Абая 12, кв. 3"},
      {"ул. Абая 1а", "ул. Абая 1"},           {"ул. Абая 1 г", "ул. Абая 1"},  // a house's letter, not a city
      {"ул. Абая 1Д", "ул. Абая, д. 1"},       {"г. Алматы, ул. Абая 1", "г. Астана, ул. Абая 1"},
      {"г. Алматы, ул. Абая 1", "ул. Абая 1"}, {"ул. Абая 1", "ул. Абылай хана 1"},
  };
  for (const Pair& pair : different) {
    EXPECT_FALSE(same_address(pair.a, pair.b)) << pair.a << " | " << pair.b;
    EXPECT_FALSE(same_address(pair.b, pair.a)) << pair.b << " | " << pair.a;
  }
  EXPECT_TRUE(same_address("ул. Абая 1", "Абая, 1"));
}

TEST(AddressKey, NoAddressIsNoOnesAddress) {
  for (const char* text : {"", "   ", ", ; .", "ул.", "г., ул."}) EXPECT_EQ(address_key(text), "") << text;
  EXPECT_EQ(address_key("\xD0"), "");  // a cut-off letter: no UTF-8
  // Equal keys are not enough here: both sides give "", yet two missing addresses must not match.
  EXPECT_FALSE(same_address("", ""));
  EXPECT_FALSE(same_address(", ", "ул."));
}

}  // namespace
}  // namespace soleprop
