#pragma once
// Figures of the benchmarks as text that does not depend on the process
// locale, which Qt sets from the environment (a ru_RU locale would print
// "0,125" through printf's %f).
#include <charconv>
#include <string>

namespace soleprop::bench {

// `value` with `decimals` digits after a point.
inline std::string fixed(double value, int decimals = 3) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  return std::string(buffer, result.ptr);
}

}  // namespace soleprop::bench
