#include "core/parallel_parts.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "translation/translation.h"

namespace soleprop {

void in_parts(std::size_t count, std::size_t parts, std::size_t smallest,
              const std::function<void(std::size_t first, std::size_t last)>& work) {
  parts = std::clamp<std::size_t>(std::min(parts, count / std::max<std::size_t>(smallest, 1)), 1, 64);
  std::vector<std::exception_ptr> failures(parts);
  // What a run says, it says in the caller's language.
  const int language = i18n::current_language();
  const auto run = [&](std::size_t part) {
    i18n::set_current_language(language);
    try {
      work(count * part / parts, count * (part + 1) / parts);
    } catch (...) {
      failures[part] = std::current_exception();
    }
  };
  std::vector<std::thread> helpers;
  helpers.reserve(parts - 1);
  for (std::size_t part = 1; part < parts; ++part) {
    // A thread the system will not start: its run is the caller's.
    try {
      helpers.emplace_back(run, part);
    } catch (const std::system_error&) {
      run(part);
    }
  }
  run(0);
  for (std::thread& helper : helpers) helper.join();
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

std::size_t working_threads() { return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4); }

}  // namespace soleprop
