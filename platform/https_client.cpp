#include "platform/https_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace soleprop::platform {
namespace {

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct UrlDeleter {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
struct MultiDeleter {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};

struct Transfer {
  CURL* handle = nullptr;
  const HttpsRequest* request = nullptr;
  std::string body;
  long status = 0;
  bool status_known = false;
  bool refused_status = false;
  bool too_large = false;

  void reset() {
    body.clear();
    status = 0;
    status_known = false;
    refused_status = false;
    too_large = false;
  }
};

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The status is checked before any byte of the body is counted. The body of a
// redirect is read and dropped: the library tells where it leads only once
// that answer has been read to its end.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (!transfer.status_known) {
    curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &transfer.status);
    transfer.status_known = true;
  }
  if (is_redirect(transfer.status)) return size * count;
  if (transfer.status != 200) {
    transfer.refused_status = true;
    return 0;
  }
  const std::size_t length = size * count;
  if (length > transfer.request->body_limit - transfer.body.size()) {
    transfer.too_large = true;
    return 0;
  }
  transfer.body.append(data, length);
  return length;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->request->stop.stop_requested() ? 1 : 0;
}

// A redirect is followed only to a plain HTTPS address.
bool may_follow(const char* location) {
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, location, 0) != CURLUE_OK) return false;
  char* part = nullptr;
  if (curl_url_get(url.get(), CURLUPART_SCHEME, &part, 0) != CURLUE_OK) return false;
  const bool https = std::string_view(part) == "https";
  curl_free(part);
  for (const CURLUPart credential : {CURLUPART_USER, CURLUPART_PASSWORD}) {
    part = nullptr;
    if (curl_url_get(url.get(), credential, &part, 0) == CURLUE_OK) {
      curl_free(part);
      return false;
    }
  }
  return https;
}

bool set_up(CURL* handle, const HttpsRequest& request, Transfer& transfer) {
  const long silence_seconds = std::max<long>(1, static_cast<long>((request.silence_timeout.count() + 999) / 1000));
  bool ok = true;
  const auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(handle, option, value) == CURLE_OK; };
  set(CURLOPT_NOSIGNAL, 1L);
  // A transfer that ends while the name of its host is still being looked up
  // leaves the lookup to finish on its own thread instead of waiting for it:
  // the system's lookup cannot be cancelled and may take many seconds.
  set(CURLOPT_QUICK_EXIT, 1L);
  set(CURLOPT_PROTOCOLS_STR, "https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_HTTPGET, 1L);
  set(CURLOPT_USERAGENT, request.user_agent.c_str());
  set(CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (!request.ca_file.empty()) set(CURLOPT_CAINFO, request.ca_file.c_str());
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  set(CURLOPT_LOW_SPEED_LIMIT, 1L);
  set(CURLOPT_LOW_SPEED_TIME, silence_seconds);
  set(CURLOPT_WRITEFUNCTION, &on_body);
  set(CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
  set(CURLOPT_NOPROGRESS, 0L);
  set(CURLOPT_XFERINFOFUNCTION, &on_progress);
  set(CURLOPT_XFERINFODATA, static_cast<void*>(&transfer));
  return ok;
}

// Why a transfer got no answer: the server's certificate, when the TLS
// library refused it, or anything else. A certificate whose chain was
// verified and yet refused names another server: the library's own check of
// the name marks the result !X509_V_OK (1), OpenSSL's check of it
// X509_V_ERR_HOSTNAME_MISMATCH (62); every other mark is OpenSSL's refusal of
// the chain (an unknown authority 20, a self-signed certificate 18, an expired
// one 10, and the like).
HttpsOutcome refusal_of(CURL* handle, CURLcode result) {
  if (result != CURLE_PEER_FAILED_VERIFICATION) return HttpsOutcome::no_response;
  long verified = -1;
  if (curl_easy_getinfo(handle, CURLINFO_SSL_VERIFYRESULT, &verified) != CURLE_OK) return HttpsOutcome::no_response;
  constexpr long chain_verified = 0;
  constexpr long name_refused_by_library = 1;
  constexpr long name_refused_by_openssl = 62;
  return verified == chain_verified || verified == name_refused_by_library || verified == name_refused_by_openssl
             ? HttpsOutcome::other_name_certificate
             : HttpsOutcome::untrusted_certificate;
}

HttpsResponse failed(HttpsOutcome outcome, long status, int code) {
  HttpsResponse response;
  response.outcome = outcome;
  response.status = status;
  response.error_code = code;
  return response;
}

// One transfer of the handle, as curl_easy_perform does it, that also ends at
// once on a stop request, whatever the transfer waits on: the name lookup, the
// connection or the server.
CURLcode perform(CURL* handle, const std::stop_token& stop) {
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!multi || curl_multi_add_handle(multi.get(), handle) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
  CURLcode result = CURLE_ABORTED_BY_CALLBACK;
  {
    // Wakes the wait below; gone before the multi handle is.
    const std::stop_callback wake(stop, [&multi] { curl_multi_wakeup(multi.get()); });
    int running = 1;
    while (!stop.stop_requested()) {
      if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
      if (running == 0) {
        int left = 0;
        const CURLMsg* message = curl_multi_info_read(multi.get(), &left);
        result = message != nullptr && message->msg == CURLMSG_DONE ? message->data.result : CURLE_FAILED_INIT;
        break;
      }
      if (curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
    }
  }
  curl_multi_remove_handle(multi.get(), handle);
  return result;
}

}  // namespace

void init_https() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpsResponse https_fetch(const HttpsRequest& request) {
  init_https();
  std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
  if (!handle) return failed(HttpsOutcome::not_started, 0, 0);
  Transfer transfer;
  transfer.handle = handle.get();
  transfer.request = &request;
  if (!set_up(handle.get(), request, transfer)) return failed(HttpsOutcome::not_started, 0, 0);

  const auto deadline = std::chrono::steady_clock::now() + request.deadline;
  std::string url = request.url;
  for (int hop = 0;; ++hop) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return failed(HttpsOutcome::no_response, 0, CURLE_OPERATION_TIMEDOUT);
    if (curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str()) != CURLE_OK ||
        curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(left.count())) != CURLE_OK) {
      return failed(HttpsOutcome::not_started, 0, 0);
    }
    transfer.reset();
    const CURLcode result = perform(handle.get(), request.stop);
    long status = 0;
    curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);

    if (request.stop.stop_requested()) return failed(HttpsOutcome::stopped, status, result);
    if (transfer.too_large) return failed(HttpsOutcome::too_large, status, result);
    if (is_redirect(status)) {
      char* location = nullptr;
      curl_easy_getinfo(handle.get(), CURLINFO_REDIRECT_URL, &location);
      if (location == nullptr) return failed(HttpsOutcome::bad_status, status, result);
      if (!may_follow(location)) return failed(HttpsOutcome::left_https, status, result);
      if (hop >= request.max_redirects) return failed(HttpsOutcome::no_response, status, CURLE_TOO_MANY_REDIRECTS);
      url = location;
      continue;
    }
    if (result != CURLE_OK && !transfer.refused_status) {
      if (status == 200) return failed(HttpsOutcome::interrupted, status, result);
      if (status == 0) return failed(refusal_of(handle.get(), result), status, result);
    }
    if (status != 200) return failed(HttpsOutcome::bad_status, status, result);
    HttpsResponse response;
    response.outcome = HttpsOutcome::ok;
    response.status = status;
    response.body = std::move(transfer.body);
    return response;
  }
}

}  // namespace soleprop::platform
