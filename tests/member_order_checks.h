#pragma once
// The check that a reader of JSON texts orders the members of an object once,
// when it is complete, instead of adding each member in its place.
#include <gtest/gtest.h>

#include <string>

#include "core/json.h"

namespace soleprop::testing {

// Reads with `read` an object of 20,000 members named "m100001"… whose names
// come in reverse order, and checks that it took a few moves a member (adding
// each in its place would take two hundred million) and that every member is
// found with its value.
template <class Read>
void expect_reversed_members_ordered_once(Read read) {
  constexpr int count = 20000;
  std::string text = "{";
  for (int i = count; i > 0; --i) {
    text += "\"m" + std::to_string(100000 + i) + "\":" + std::to_string(i) + (i > 1 ? "," : "");
  }
  text += "}";
  member_map_moves = 0;
  const json object = read(text);
  EXPECT_LE(member_map_moves, 4u * count);
  ASSERT_EQ(object.size(), static_cast<std::size_t>(count));
  for (int i = 1; i <= count; ++i) ASSERT_EQ(object.at("m" + std::to_string(100000 + i)), i);
}

}  // namespace soleprop::testing
