#pragma once
// The closed vocabularies of operation kinds and payment channels with their labels.
#include <string_view>

#include "core/json.h"

namespace soleprop {

extern const json kind_labels;
extern const json channel_labels;

bool is_operation_kind(std::string_view kind);
bool is_payment_channel(std::string_view channel);

}  // namespace soleprop
