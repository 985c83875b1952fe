/*
 * Prepares the surroundings of the rates tests: a static object redirects the runtime folder while
 * the program starts, sample_package() builds a package to serve or store, and MuteListener holds
 * a loopback port on which connections stay unanswered in the queue until close().
 */
#include "rates_fixtures.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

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
  // Differs from the 4325 of the sample official page, so a test can tell which of the two a value
  // came from.
  rates["mrp"] = 4000;
  return json{{"schema", 1},
              {"version", "Тест-1"},
              {"published_on", "2026-02-01"},
              {"periods", json::array({json{{"from", "2026-01-01"},
                                            {"to", "2026-06-30"},
                                            {"rates", rates},
                                            {"sources", json::array({"https://example.kz/act"})}}})}};
}

MuteListener::MuteListener() {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port is still 0 here, so the system picks a free one and getsockname reads it back.
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 4) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("listen");
  }
  port_ = ntohs(address.sin_port);
}

bool MuteListener::connected(std::chrono::milliseconds limit) const {
  pollfd waiting{fd_, POLLIN, 0};
  // Polling does not accept the connection, so the answer stays true until close() takes it from
  // the queue.
  return ::poll(&waiting, 1, static_cast<int>(limit.count())) > 0;
}

void MuteListener::close() {
  if (fd_ < 0) return;
  // Accepting only after a poll that found a connection keeps accept from blocking.
  while (connected(std::chrono::milliseconds(0))) {
    const int connection = ::accept(fd_, nullptr, nullptr);
    if (connection < 0) break;
    ::close(connection);
  }
  ::close(fd_);
  fd_ = -1;
}

}  // namespace soleprop::testing
