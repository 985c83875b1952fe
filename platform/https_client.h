#pragma once
// One HTTPS GET of a whole document on libcurl: GET only, HTTPS only (also for
// redirects), certificates and host names always verified, gzip and deflate
// offered and decoded, status 200 only, the decoded body limited, proxies
// taken from the environment.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <stop_token>
#include <string>

namespace soleprop::platform {

// Sets up the HTTPS library. The start-up calls it once before any thread
// starts; every request also makes sure it ran, so a request is safe without it.
void init_https();

struct HttpsRequest {
  std::string url;  // an https address, already checked
  std::string user_agent;
  std::filesystem::path ca_file;  // trusted certificates in PEM; empty: the system's store
  std::chrono::milliseconds connect_timeout{12'000};  // name resolution, connection and TLS
  std::chrono::milliseconds silence_timeout{8'000};   // longest time without a byte, in whole seconds
  std::chrono::milliseconds deadline{60'000};         // the whole request, redirects included
  std::size_t body_limit = 2'000'000;
  int max_redirects = 10;
  std::stop_token stop;
};

enum class HttpsOutcome {
  ok,
  not_started,  // the library could not make or set up the request
  no_response,  // no answer: name, connection, TLS, time-out before the status
  untrusted_certificate,   // the server's certificate is not vouched for by a trusted authority
  other_name_certificate,  // the server's certificate is trusted but names another server
  bad_status,   // an answer other than 200
  left_https,   // a redirect to an address that is not plain HTTPS, not followed
  interrupted,  // the body broke off after a 200 answer
  too_large,    // the decoded body exceeds the limit
  stopped,      // the caller's stop request ended it
};

struct HttpsResponse {
  HttpsOutcome outcome = HttpsOutcome::not_started;
  long status = 0;     // the last status received, 0 for none
  int error_code = 0;  // the library's error code of a failed transfer
  std::string body;    // the decoded body of a 200 answer
};

HttpsResponse https_fetch(const HttpsRequest& request);

}  // namespace soleprop::platform
