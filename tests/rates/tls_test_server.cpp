#include "tls_test_server.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "core/text_functions.h"
#include "platform/crypto.h"
#include "test_support.h"

extern char** environ;

namespace soleprop::testing {

TlsTestServer& TlsTestServer::get() {
  static TlsTestServer server;
  return server;
}

TlsTestServer::TlsTestServer() {
  // Requests to the loopback server never go through a proxy of the environment.
  ::setenv("no_proxy", "127.0.0.1,localhost", 1);
  ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
  const auto bytes = platform::random_bytes(6).value();
  folder_ = std::filesystem::temp_directory_path() / ("tamerix-tls-" + to_hex(std::string_view(bytes)));
  std::filesystem::create_directories(folder_ / "doc");
  ca_file_ = folder_ / "ca.pem";
  const std::string script = std::string(TAMERIX_SOURCE_DIR) + "/tests/rates/tls_server.py";
  const std::string folder = folder_.string();
  char* argv[] = {const_cast<char*>("python3"), const_cast<char*>(script.c_str()), const_cast<char*>(folder.c_str()),
                  nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "python3", nullptr, nullptr, argv, environ) != 0) throw std::runtime_error("no python3");
  pid_ = pid;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists(folder_ / "port")) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("the test server ended at start");
    }
    if (std::chrono::steady_clock::now() > give_up) throw std::runtime_error("the test server did not start");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  port_ = std::stoi(read_file(folder_ / "port"));
}

TlsTestServer::~TlsTestServer() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::string TlsTestServer::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

HttpsOptions TlsTestServer::options() const {
  HttpsOptions options;
  options.ca_file = ca_file_;
  return options;
}

void TlsTestServer::put_document(const std::string& name, const std::string& bytes) const {
  write_file(folder_ / "doc" / (name + ".part"), bytes);
  std::filesystem::rename(folder_ / "doc" / (name + ".part"), folder_ / "doc" / name);
}

}  // namespace soleprop::testing
