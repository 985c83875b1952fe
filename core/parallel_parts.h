#pragma once
// Work on the parts of a range at once: the range [0, count) is cut into up
// to `parts` runs of at least `smallest` items, each handed to `work` in the
// caller's interface language, on the caller's thread or on one of three
// helper threads that the process keeps (a run that no helper is free to take
// is the caller's). Every run is done before it returns; the failure of the
// earliest run that failed is then thrown.
#include <cstddef>
#include <functional>

namespace soleprop {

void in_parts(std::size_t count, std::size_t parts, std::size_t smallest,
              const std::function<void(std::size_t first, std::size_t last)>& work);

// The parts the work of one action is cut into on this machine: its
// processors, at most four.
std::size_t working_threads();

}  // namespace soleprop
