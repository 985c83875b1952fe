#pragma once
// The program's only network access: one HTTPS GET of a whole document, for the
// rules package and the official pages. Every failure is std::invalid_argument
// with the translated message.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>

namespace soleprop {

struct HttpsAddress {
  std::u16string host;
  std::u16string path;  // path and query, "/" at least, no fragment
  std::uint16_t port = 443;
};

// A plain HTTPS address: scheme https, a host, no user name or password.
HttpsAddress parse_https_url(std::string_view url);

// What a caller may change about a request. The defaults are the program's own.
struct HttpsOptions {
  // Trusted certificates in PEM instead of the system's store (tests only).
  std::filesystem::path ca_file;
  // Ends the whole request, however the server behaves.
  std::chrono::milliseconds deadline{60'000};
  // Name resolution plus connection, and the longest silence while receiving.
  std::chrono::milliseconds connect_timeout{12'000};
  std::chrono::milliseconds silence_timeout{8'000};
  // A stop request ends a running request with "Прервано получение обновления.".
  std::stop_token stop;
};

inline constexpr std::size_t https_body_limit = 2'000'000;

std::string https_get(std::string_view url, const HttpsOptions& options = {});

// Test hook: while set, no request keeps a limit of its own within a day,
// whatever its options say, so that a test's server can hold it until the test
// lets it go: only a stop request ends it before.
extern std::atomic<bool> test_hook_requests_without_limits;

}  // namespace soleprop
