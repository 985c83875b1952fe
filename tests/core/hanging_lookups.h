#pragma once
// Name lookups that hang, as the system's lookup does while a name server
// never answers: in a test program that links this, every lookup of a host
// under "hang.invalid" waits until the test lets it go. Other names are looked
// up as usual.
#include <chrono>
#include <string>

namespace soleprop::testing {

inline const std::string hanging_host = "rules.hang.invalid";

// Holds every such lookup from its construction until release() or its end
// (for a minute at most), which lets them all fail and waits until they have returned.
class HangingLookups {
 public:
  HangingLookups();
  ~HangingLookups();
  HangingLookups(const HangingLookups&) = delete;
  HangingLookups& operator=(const HangingLookups&) = delete;

  // The lookups waiting now.
  int waiting() const;
  void release();
};

}  // namespace soleprop::testing
