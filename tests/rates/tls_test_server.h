#pragma once
// The local HTTPS server of the tests (tls_server.py), started once per test
// program on first use and ended with it. Only loopback is ever reached.
#include <filesystem>
#include <string>

#include "rates/https_client.h"

namespace soleprop::testing {

class TlsTestServer {
 public:
  // The running server; fails the calling test when it cannot be started.
  static TlsTestServer& get();

  // "https://127.0.0.1:PORT" + path.
  std::string url(const std::string& path) const;
  int port() const { return port_; }
  // Requests that trust the server's certificate authority.
  HttpsOptions options() const;
  const std::filesystem::path& ca_file() const { return ca_file_; }
  // Serves `bytes` as /doc/NAME.
  void put_document(const std::string& name, const std::string& bytes) const;

  ~TlsTestServer();

 private:
  TlsTestServer();
  std::filesystem::path folder_;
  std::filesystem::path ca_file_;
  int pid_ = -1;
  int port_ = 0;
};

}  // namespace soleprop::testing
