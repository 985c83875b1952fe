#pragma once
// The positional fields "{0}", "{1}"... of a message pattern and their values.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace soleprop {

// Fills the positional fields of an already translated pattern. Values go in
// literally: braces inside a value stay as they are. "{{" and "}}" stand for
// single braces. A field without a value is left as written.
std::string fill_message(std::string_view pattern, std::initializer_list<std::string> values);
std::string fill_message(std::string_view pattern, const std::vector<std::string>& values);

}  // namespace soleprop
