#include "core/parallel_parts.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <QThread>

#include "translation/translation.h"

namespace soleprop {
namespace {

// One call of in_parts: its parts are taken in turn by the caller and by the
// helpers, each part once.
struct Call {
  std::size_t parts = 0;
  const std::function<void(std::size_t part)>* run = nullptr;
  std::size_t next = 0;     // the next part to take; guarded by the helpers' mutex
  std::size_t running = 0;  // parts taken by helpers and not yet ended; likewise
};

// Helper threads that live while an action of the program does (see
// ActionThreads), or else for one call: each keeps its heap of the allocator,
// so that what the parts of one action allocate and free is reused by its next
// calls. Once the action ends they end too, and with them their heaps: what
// they allocated and the caller frees later goes back to the system with the
// caller's next collection, where a helper that waited for work would keep it.
// A caller runs what no helper took, so that a call made within a part (or
// with every helper busy, or none started) still ends.
class Helpers {
 public:
  static Helpers& shared() { return *instance(); }

  static int forked(const std::function<int()>& fork_process) {
    Helpers* const parent = instance();
    std::unique_lock lock(parent->mutex_);
    const int child = fork_process();
    if (child == 0) {
      // Only the thread that forked goes on in the child: its calls get
      // helpers of their own, with a lock and signals that no helper of the
      // parent's waits on (the parent's are left as they were).
      lock.release();
      instance() = new Helpers;
    }
    return child;
  }

  void run(std::size_t parts, const std::function<void(std::size_t part)>& run) {
    Call call{parts, &run};
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [&] { return !stopping_ || on_helper; });
    start_helpers(std::min(parts - 1, most_helpers));
    calls_.push_back(&call);
    work_.notify_all();
    while (call.next < call.parts) {
      const std::size_t part = call.next++;
      lock.unlock();
      run(part);
      lock.lock();
    }
    calls_.remove(&call);
    ended_.wait(lock, [&] { return call.running == 0; });
    if (holds_ == 0) stop_when_idle(lock);
  }

  void hold() {
    const std::lock_guard lock(mutex_);
    ++holds_;
  }
  void release() {
    std::unique_lock lock(mutex_);
    if (--holds_ == 0) stop_when_idle(lock);
  }

 private:
  static constexpr std::size_t most_helpers = 3;

  static Helpers*& instance() {
    // Never destroyed: a helper may still be ending as the process ends.
    static Helpers* helpers = new Helpers;
    return helpers;
  }

  void start_helpers(std::size_t wanted) {
    while (threads_.size() < wanted) {
      // A thread the system will not start: its parts are the caller's.
      try {
        threads_.emplace_back([this] { help(); });
      } catch (const std::system_error&) {
        return;
      }
    }
  }

  // Ends the helpers once no call runs, unless the caller is one of them
  // (the call that holds it ends them).
  void stop_when_idle(std::unique_lock<std::mutex>& lock) {
    if (on_helper || !calls_.empty() || threads_.empty() || stopping_) return;
    stopping_ = true;
    work_.notify_all();
    std::vector<std::thread> ending = std::move(threads_);
    threads_.clear();
    lock.unlock();
    for (std::thread& thread : ending) thread.join();
    lock.lock();
    stopping_ = false;
    ended_.notify_all();
  }

  void help() {
    on_helper = true;
    std::unique_lock lock(mutex_);
    for (;;) {
      work_.wait(lock, [&] {
        return stopping_ ||
               std::any_of(calls_.begin(), calls_.end(), [](const Call* call) { return call->next < call->parts; });
      });
      if (stopping_) return;
      Call* call = *std::find_if(calls_.begin(), calls_.end(), [](const Call* c) { return c->next < c->parts; });
      const std::size_t part = call->next++;
      ++call->running;
      lock.unlock();
      (*call->run)(part);
      lock.lock();
      --call->running;
      ended_.notify_all();
    }
  }

  static inline thread_local bool on_helper = false;

  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable ended_;
  std::list<Call*> calls_;
  std::vector<std::thread> threads_;
  std::size_t holds_ = 0;
  bool stopping_ = false;
};

}  // namespace

void in_parts(std::size_t count, std::size_t parts, std::size_t smallest,
              const std::function<void(std::size_t first, std::size_t last)>& work) {
  parts = std::clamp<std::size_t>(std::min(parts, count / std::max<std::size_t>(smallest, 1)), 1, 64);
  std::vector<std::exception_ptr> failures(parts);
  // What a run says, it says in the caller's language.
  const int language = i18n::current_language();
  const std::function<void(std::size_t)> run = [&](std::size_t part) {
    const int own = i18n::current_language();
    i18n::set_current_language(language);
    try {
      work(count * part / parts, count * (part + 1) / parts);
    } catch (...) {
      failures[part] = std::current_exception();
    }
    i18n::set_current_language(own);
  };
  if (parts == 1) {
    run(0);
  } else {
    Helpers::shared().run(parts, run);
  }
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

std::pair<std::size_t, std::exception_ptr> read_in_parts(std::size_t count, std::size_t smallest,
                                                         const std::function<void(std::size_t item)>& read) {
  std::mutex guard;
  std::pair<std::size_t, std::exception_ptr> earliest{count, nullptr};
  in_parts(count, working_threads(), smallest, [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) try {
        read(i);
      } catch (...) {
        const std::lock_guard lock(guard);
        if (i < earliest.first) earliest = {i, std::current_exception()};
        return;
      }
  });
  return earliest;
}

void in_threads_apart(std::size_t parts, const std::function<void(std::size_t part)>& work) {
  std::vector<std::exception_ptr> failures(parts);
  const int language = i18n::current_language();
  const auto run = [&](std::size_t part) {
    i18n::set_current_language(language);
    try {
      work(part);
    } catch (...) {
      failures[part] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(parts);
  std::vector<std::size_t> own;
  for (std::size_t part = 0; part < parts; ++part) {
    // A thread the system will not start: its part is the caller's.
    try {
      threads.emplace_back(run, part);
    } catch (const std::system_error&) {
      own.push_back(part);
    }
  }
  for (const std::size_t part : own) run(part);
  for (std::thread& thread : threads) thread.join();
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

// Qt counts the processors of the process's affinity, where the standard
// library counts those of the machine.
std::size_t working_threads() {
  static const std::size_t processors = static_cast<std::size_t>(std::max(QThread::idealThreadCount(), 1));
  return std::min<std::size_t>(processors, 4);
}

int forked_beside_helpers(const std::function<int()>& fork_process) { return Helpers::forked(fork_process); }

ActionThreads::ActionThreads() { Helpers::shared().hold(); }

ActionThreads::~ActionThreads() { Helpers::shared().release(); }

void destroy_in_parts(json&& value) {
  json doomed = std::move(value);
  constexpr std::size_t long_array = 8192;
  const auto destroy_elements = [](json& array) {
    if (!array.is_array() || array.size() < long_array) return;
    json::array_t& elements = array.get_ref<json::array_t&>();
    in_parts(elements.size(), working_threads(), long_array / 4, [&](std::size_t first, std::size_t last) {
      for (std::size_t i = first; i < last; ++i) elements[i] = json();
    });
  };
  destroy_elements(doomed);
  if (doomed.is_object()) {
    for (auto& member : doomed.get_ref<json::object_t&>()) destroy_elements(member.second);
  }
}

Disposal::~Disposal() { wait(); }

void Disposal::wait() {
  if (thread_.joinable()) thread_.join();
}

void Disposal::dispose(json&& value, std::function<void()> then) {
  wait();
  struct Doomed {
    json value;
    std::function<void()> then;
    void let_go() {
      destroy_in_parts(std::move(value));
      // What follows only tells that the value is gone: a failure there has
      // nothing left to undo.
      try {
        if (then) then();
      } catch (...) {
      }
    }
  };
  const auto doomed = std::make_shared<Doomed>(Doomed{std::move(value), std::move(then)});
  try {
    thread_ = std::thread([doomed] { doomed->let_go(); });
  } catch (const std::system_error&) {
    doomed->let_go();
  }
}

}  // namespace soleprop
