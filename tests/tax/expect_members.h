#pragma once
// Comparing a calculated record with the members a test expects of it.
#include <gtest/gtest.h>

#include "core/json.h"

namespace soleprop::testing {

// Every member of `expected` is in `actual` with the same value; other members are not looked at.
inline void expect_members(const json& actual, const json& expected) {
  for (auto it = expected.begin(); it != expected.end(); ++it) {
    EXPECT_EQ(actual.value(it.key(), json()), it.value()) << it.key();
  }
}

}  // namespace soleprop::testing
