#include "rates_fixtures.h"

#include <cstdlib>
#include <filesystem>

#include "rates/builtin_rules.h"
#include "test_support.h"

namespace soleprop::testing {
namespace {

// The writers' lock of this test program lives in a folder of its own, so that
// holding it here never delays another test program on the same machine.
struct PrivateRuntimeFolder {
  TemporaryFolder folder;
  PrivateRuntimeFolder() { ::setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1); }
};
const PrivateRuntimeFolder private_runtime_folder;

}  // namespace

json sample_package() {
  json rates = default_rates;
  rates["mrp"] = 4000;
  return json{{"schema", 1},
              {"version", "Тест-1"},
              {"published_on", "2026-02-01"},
              {"periods", json::array({json{{"from", "2026-01-01"},
                                            {"to", "2026-06-30"},
                                            {"rates", rates},
                                            {"sources", json::array({"https://example.kz/act"})}}})}};
}

}  // namespace soleprop::testing
