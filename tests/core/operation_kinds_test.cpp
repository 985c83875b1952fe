/*
 * Pins the sizes, name order and some labels of the operation kinds and payment channels, and that
 * membership is by exact text.
 */
#include "core/operation_kinds.h"

#include <gtest/gtest.h>

namespace soleprop {
namespace {

TEST(OperationKinds, ClosedVocabulariesInNameOrder) {
  EXPECT_EQ(kind_labels.size(), 13u);
  EXPECT_EQ(channel_labels.size(), 7u);
  EXPECT_EQ(kind_labels.begin().key(), "cost");
  EXPECT_EQ(std::prev(kind_labels.end()).key(), "unknown");
  EXPECT_EQ(channel_labels.begin().key(), "bank");
  EXPECT_EQ(kind_labels["settlement"], "Зачисление от POS");
  EXPECT_EQ(channel_labels["qr"], "Kaspi QR");
  EXPECT_TRUE(is_operation_kind("unknown"));
  EXPECT_TRUE(is_payment_channel("unknown"));
  EXPECT_FALSE(is_operation_kind("Income"));
  // Neither case nor a trailing space is forgiven, so callers must pass the exact key.
  EXPECT_FALSE(is_operation_kind("income "));
  EXPECT_FALSE(is_payment_channel("Bank"));
}

}  // namespace
}  // namespace soleprop
