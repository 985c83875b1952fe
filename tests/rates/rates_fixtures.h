#pragma once
// Shared fixtures of the rates tests.
#include <chrono>
#include <string>

#include "core/json.h"

namespace soleprop::testing {

// A valid package of another version than the built-in one: one period of the
// first half of 2026 whose rates are the built-in ones with "mrp" 4000.
json sample_package();

// A listening socket on the loopback address that takes connections and never
// says a word: a request to it waits in its TLS handshake until a limit of its
// own or a stop request ends it, or close() drops its connection.
class MuteListener {
 public:
  MuteListener();
  ~MuteListener() { close(); }
  MuteListener(const MuteListener&) = delete;
  MuteListener& operator=(const MuteListener&) = delete;

  int port() const { return port_; }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }
  // Whether a connection has come, waiting up to `limit` for one.
  bool connected(std::chrono::milliseconds limit) const;
  // Drops the connections that came, then stops listening.
  void close();

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace soleprop::testing
