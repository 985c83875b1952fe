#pragma once
// Work on the parts of a range at once: the range [0, count) is cut into up
// to `parts` runs of at least `smallest` items, each handed to `work` in the
// caller's interface language, on the caller's thread or on one of three
// helper threads (a run that no helper is free to take is the caller's).
// Every run is done before it returns; the failure of the earliest run that
// failed is then thrown.
#include <cstddef>
#include <exception>
#include <functional>
#include <thread>
#include <utility>

#include "core/json.h"

namespace soleprop {

void in_parts(std::size_t count, std::size_t parts, std::size_t smallest,
              const std::function<void(std::size_t first, std::size_t last)>& work);

// Reads the items [0, count) in parts at once as above, each by `read`; a
// part stops at its first failure. Gives the place of the earliest failure
// with it, or `count` and none: a caller that then takes the items in their
// order throws it there, as if they were read one by one.
std::pair<std::size_t, std::exception_ptr> read_in_parts(std::size_t count, std::size_t smallest,
                                                         const std::function<void(std::size_t item)>& read);

// Runs each of the parts on a thread of its own while the caller waits, in
// the caller's language, and then throws the failure of the earliest part that
// failed (a part no thread could be started for is the caller's). What the
// parts allocate lies apart from the caller's own memory and goes back to the
// system whole once it is let go: the records of a long reading, among which
// the caller's later blocks would otherwise settle and keep it.
void in_threads_apart(std::size_t parts, const std::function<void(std::size_t part)>& work);

// The parts the work of one action is cut into on this machine: the
// processors the process may run on, at most four.
std::size_t working_threads();

// Destroys `value`. The elements of a long array in it (a long view's
// listed records, a dozen blocks each) go in parts at once.
void destroy_in_parts(json&& value);

// Lets values go on a thread of its own while the caller goes on: the blocks
// of a long view's listing take a moment to free. One value at a time: a new
// one, and the end of the disposal, wait for the one before.
class Disposal {
 public:
  Disposal() = default;
  ~Disposal();
  Disposal(const Disposal&) = delete;
  Disposal& operator=(const Disposal&) = delete;

  // Destroys `value` apart (in parts, as above), and then runs `then` on that
  // thread; where no thread can be started, both before it returns.
  void dispose(json&& value, std::function<void()> then);
  // Waits until the value given last is gone and its `then` has run.
  void wait();

 private:
  std::thread thread_;
};

// Runs `fork_process`, which forks the process and gives the child's id (0
// in the child), while no helper holds the helpers' lock, so that the child,
// which has no helper, finds it free; the child's own calls start helpers of
// its own. Gives what `fork_process` gave.
int forked_beside_helpers(const std::function<int()>& fork_process);

// One action of the program (a command, a snapshot, a declaration): the
// helpers its calls start stay while it lasts, and end when the last action
// that holds them ends (a call made outside every action ends them itself),
// so that the memory they took goes back to the system once it is freed.
class ActionThreads {
 public:
  ActionThreads();
  ~ActionThreads();
  ActionThreads(const ActionThreads&) = delete;
  ActionThreads& operator=(const ActionThreads&) = delete;
};

}  // namespace soleprop
