#include "hanging_lookups.h"

#include <dlfcn.h>
#include <netdb.h>

#include <condition_variable>
#include <mutex>
#include <string_view>

namespace soleprop::testing {
namespace {

struct Lookups {
  std::mutex mutex;
  std::condition_variable changed;
  bool holding = false;
  int waiting = 0;
};

// Never destroyed: a lookup thread the library left running may still be here at the end.
Lookups& lookups() {
  static Lookups* shared = new Lookups;
  return *shared;
}

bool hangs(const char* name) {
  if (name == nullptr) return false;
  constexpr std::string_view zone = "hang.invalid";
  const std::string_view host(name);
  return host.size() >= zone.size() && host.substr(host.size() - zone.size()) == zone;
}

}  // namespace

HangingLookups::HangingLookups() {
  const std::lock_guard lock(lookups().mutex);
  lookups().holding = true;
}

HangingLookups::~HangingLookups() {
  release();
  std::unique_lock lock(lookups().mutex);
  lookups().changed.wait_for(lock, std::chrono::seconds(10), [] { return lookups().waiting == 0; });
}

int HangingLookups::waiting() const {
  const std::lock_guard lock(lookups().mutex);
  return lookups().waiting;
}

void HangingLookups::release() {
  const std::lock_guard lock(lookups().mutex);
  lookups().holding = false;
  lookups().changed.notify_all();
}

}  // namespace soleprop::testing

// Takes the place of the C library's lookup for the whole test program, the
// HTTPS library's lookup thread included.
extern "C" int getaddrinfo(const char* __restrict name, const char* __restrict service,
                           const struct addrinfo* __restrict hints, struct addrinfo** __restrict result) {
  using namespace soleprop::testing;
  if (hangs(name)) {
    std::unique_lock lock(lookups().mutex);
    ++lookups().waiting;
    lookups().changed.notify_all();
    // Bounded, so that a test that waits for it fails instead of hanging; far
    // beyond what a test that does not wait for it takes to show so.
    lookups().changed.wait_for(lock, std::chrono::seconds(60), [] { return !lookups().holding; });
    --lookups().waiting;
    lookups().changed.notify_all();
    return EAI_AGAIN;
  }
  using Lookup = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
  static const auto next = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
  return next(name, service, hints, result);
}
