/*
 * Checks an address given as text, splits it into host, port and path, and fetches it with one
 * HTTPS GET. The request is rebuilt from the checked parts instead of passing on the caller's
 * text, so nothing that parse_https_url did not accept reaches the platform layer. Each outcome
 * other than success ends in a translated failure, so a returned body is a complete answer within
 * the size limit.
 */
#include "rates/https_client.h"

#include "core/messages.h"
#include "core/utf_conversion.h"
#include "platform/https_client.h"
#include "translation/system_messages.h"

namespace soleprop {
namespace {

// One message serves every malformed address. Being noreturn, it lets the checks below go on
// without a return after each refusal.
[[noreturn]] void refuse_address() { fail("Для обновления укажите адрес HTTPS без имени пользователя и пароля."); }

bool is_ascii_alnum(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Units from 0x80 up are let through so that host names in national alphabets work; a percent sign
// is not, so an escaped character cannot hide in a host.
bool host_unit(char16_t c) { return is_ascii_alnum(c) || c == u'-' || c == u'.' || c == u'_' || c >= 0x80; }

// Tests the characters only, not the grammar of the address. A zone such as "%eth0" is refused
// because of its percent sign.
bool ipv6_unit(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') || c == u':' || c == u'.';
}

bool scheme_is_https(std::u16string_view scheme) {
  constexpr std::u16string_view https = u"https";
  if (scheme.size() != https.size()) return false;
  for (std::size_t i = 0; i < https.size(); ++i) {
    // Folds ASCII capitals only: 'H' is 72, and 72 + 32 = 104 is 'h'.
    const char16_t c = scheme[i] >= u'A' && scheme[i] <= u'Z' ? static_cast<char16_t>(scheme[i] + 32) : scheme[i];
    if (c != https[i]) return false;
  }
  return true;
}

std::uint16_t parse_port(std::u16string_view digits) {
  // Five digits at most keep the value within 99999, so the sum below cannot overflow; 70000 gets
  // through here and is refused by the range check.
  if (digits.empty() || digits.size() > 5) refuse_address();
  unsigned value = 0;
  for (const char16_t c : digits) {
    if (c < u'0' || c > u'9') refuse_address();
    value = value * 10 + (c - u'0');
  }
  if (value == 0 || value > 65535) refuse_address();
  return static_cast<std::uint16_t>(value);
}

// Bytes outside the characters an address may carry are percent-encoded.
std::string encoded_path(std::u16string_view path) {
  // The percent sign is allowed so that existing escapes survive: "%20" stays as it is and does
  // not become "%2520".
  static constexpr std::string_view allowed =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~:/?[]@!$&'()*+,;=%";
  std::string result;
  for (const char c : wide_to_utf8(path)) {
    if (allowed.find(c) != std::string_view::npos) {
      result.push_back(c);
    } else {
      static constexpr char digits[] = "0123456789ABCDEF";
      // Made unsigned first, since a negative char would give a negative index. The letter "я" is
      // the bytes D1 8F and becomes "%D1%8F".
      const auto byte = static_cast<unsigned char>(c);
      result += {'%', digits[byte >> 4], digits[byte & 0x0F]};
    }
  }
  return result;
}

}  // namespace

std::atomic<bool> test_hook_requests_without_limits{false};

HttpsAddress parse_https_url(std::string_view url) {
  const std::u16string text = utf8_to_wide(url);
  // Blanks and control characters have no place in an address and could
  // change the request that is sent.
  for (const char16_t c : text) {
    if (c <= 0x20 || c == 0x7F) refuse_address();
  }
  const std::size_t scheme_end = text.find(u"://");
  if (scheme_end == std::u16string::npos || !scheme_is_https(std::u16string_view(text).substr(0, scheme_end))) {
    refuse_address();
  }
  const std::size_t authority_start = scheme_end + 3;
  std::size_t authority_end = text.find_first_of(u"/?#", authority_start);
  if (authority_end == std::u16string::npos) authority_end = text.size();
  const std::u16string_view authority = std::u16string_view(text).substr(authority_start, authority_end - authority_start);
  // Only the authority is searched, so an "@" in the path or query is still accepted.
  if (authority.find(u'@') != std::u16string_view::npos) refuse_address();

  HttpsAddress address;
  std::u16string_view port;
  bool has_port = false;
  // An IPv6 host holds colons itself, so it is taken by its brackets before any colon is read as
  // the start of a port. "[::1]:8443" gives the host "[::1]", brackets kept for the rebuilt
  // address, and the port 8443.
  if (!authority.empty() && authority.front() == u'[') {
    const std::size_t close = authority.find(u']');
    if (close == std::u16string_view::npos || close == 1) refuse_address();
    for (const char16_t c : authority.substr(1, close - 1)) {
      if (!ipv6_unit(c)) refuse_address();
    }
    address.host = std::u16string(authority.substr(0, close + 1));
    const std::u16string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != u':') refuse_address();
      port = rest.substr(1);
      has_port = true;
    }
  } else {
    // Splits at the first colon; a second one lands in the port text, where parse_port refuses it.
    const std::size_t colon = authority.find(u':');
    address.host = std::u16string(authority.substr(0, colon));
    if (colon != std::u16string_view::npos) {
      port = authority.substr(colon + 1);
      has_port = true;
    }
    for (const char16_t c : address.host) {
      if (!host_unit(c)) refuse_address();
    }
  }
  if (address.host.empty()) refuse_address();
  // has_port tells "host:" from "host": the first reaches parse_port with no digits and is
  // refused, the second keeps the default 443.
  if (has_port) address.port = parse_port(port);

  std::u16string path = text.substr(authority_end);
  // The fragment goes before the slash is added, so "#top" becomes "/" and "?x=1" becomes "/?x=1".
  path = path.substr(0, path.find(u'#'));
  if (path.empty() || path.front() != u'/') path.insert(0, u"/");
  address.path = std::move(path);
  return address;
}

std::string https_get(std::string_view url, const HttpsOptions& options) {
  const HttpsAddress address = parse_https_url(url);
  const std::string host = wide_to_utf8(address.host);
  platform::HttpsRequest request;
  request.url = "https://" + host + ":" + std::to_string(address.port) + encoded_path(address.path);
  request.user_agent = "Tamerix/2.0";
  request.ca_file = options.ca_file;
  request.connect_timeout = options.connect_timeout;
  request.silence_timeout = options.silence_timeout;
  request.deadline = options.deadline;
  // Read once for each request, so a change of the hook does not touch one already running. The
  // body limit and the stop token stay in force.
  if (test_hook_requests_without_limits) {
    request.connect_timeout = request.silence_timeout = request.deadline = std::chrono::hours(24);
  }
  request.body_limit = https_body_limit;
  request.stop = options.stop;
  platform::HttpsResponse response = platform::https_fetch(request);
  switch (response.outcome) {
    case platform::HttpsOutcome::ok:
      // A member of a local is not moved implicitly; without the move the whole body would be
      // copied.
      return std::move(response.body);
    case platform::HttpsOutcome::not_started:
      fail("Не удалось подготовить запрос HTTPS.");
    case platform::HttpsOutcome::no_response:
      fail(format_message("Не удалось получить ответ HTTPS от {0} ({1}).", host, response.error_code));
    case platform::HttpsOutcome::untrusted_certificate:
      fail(format_message(i18n::untrusted_certificate_text, host, response.error_code));
    case platform::HttpsOutcome::other_name_certificate:
      fail(format_message(i18n::other_name_certificate_text, host, response.error_code));
    case platform::HttpsOutcome::bad_status:
      fail(format_message("Сервер вернул HTTP {0}.", response.status));
    case platform::HttpsOutcome::left_https:
      fail(format_message(i18n::redirect_left_https_text, response.status));
    case platform::HttpsOutcome::too_large:
      fail("Ответ больше допустимого объёма 2 МБ.");
    case platform::HttpsOutcome::interrupted:
    case platform::HttpsOutcome::stopped:
      break;
  }
  fail("Прервано получение обновления.");
}

}  // namespace soleprop
