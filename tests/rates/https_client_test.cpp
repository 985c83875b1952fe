#include "rates/https_client.h"

#include <gtest/gtest.h>

#include <thread>

#include "rates_fixtures.h"
#include "test_support.h"
#include "tls_test_server.h"
#include "wait_checks.h"

namespace soleprop {
namespace {

using namespace std::chrono_literals;
using testing::MuteListener;
using testing::thrown_text;
using testing::TlsTestServer;

const std::string address_message = "Для обновления укажите адрес HTTPS без имени пользователя и пароля.";

TEST(ParseHttpsUrl, SplitsPlainHttpsAddresses) {
  struct Case {
    const char* url;
    std::u16string host;
    std::u16string path;
    std::uint16_t port;
  };
  const Case cases[] = {
      {"https://www.gov.kz", u"www.gov.kz", u"/", 443},
      {"HTTPS://www.gov.kz/article/17157?lang=ru", u"www.gov.kz", u"/article/17157?lang=ru", 443},
      {"https://www.gov.kz/a#part?x", u"www.gov.kz", u"/a", 443},
      {"https://www.gov.kz?lang=ru#top", u"www.gov.kz", u"/?lang=ru", 443},
      {"https://127.0.0.1:8443/rules.json", u"127.0.0.1", u"/rules.json", 8443},
      {"https://[::1]:9/x", u"[::1]", u"/x", 9},
      {"https://правила.қаз/пакет", u"правила.қаз", u"/пакет", 443},
  };
  for (const Case& c : cases) {
    const HttpsAddress address = parse_https_url(c.url);
    EXPECT_EQ(address.host, c.host) << c.url;
    EXPECT_EQ(address.path, c.path) << c.url;
    EXPECT_EQ(address.port, c.port) << c.url;
  }
  for (const char* url : {"http://www.gov.kz/", "ftp://www.gov.kz/", "www.gov.kz", "https:///path", "https://",
                          "https://user@www.gov.kz/", "https://user:secret@www.gov.kz/", "https://www.gov.kz:0/",
                          "https://www.gov.kz:65536/", "https://www.gov.kz:/", "https://www.gov.kz:8x/",
                          "https://www.gov.kz/a b", "https://www.gov.kz/\r\nX-Header: 1", "https://[::1/",
                          "https://bad<host>/"}) {
    EXPECT_EQ(thrown_text<std::invalid_argument>([&] { parse_https_url(url); }), address_message) << url;
  }
  EXPECT_EQ(thrown_text<std::invalid_argument>([] { parse_https_url("https://a.kz/\xFF"); }),
            "Текст должен быть в UTF-8.");
}

TEST(HttpsGet, BodyHeadersAndStatus) {
  const TlsTestServer& server = TlsTestServer::get();
  EXPECT_EQ(https_get(server.url("/text/5"), server.options()), "aaaaa");
  const std::string headers = https_get(server.url("/echo#ignored"), server.options());
  EXPECT_NE(headers.find("User-Agent: Tamerix/2.0"), std::string::npos) << headers;
  EXPECT_NE(headers.find("Accept-Encoding: gzip, deflate"), std::string::npos) << headers;
  EXPECT_EQ(headers.find("Cookie"), std::string::npos) << headers;
  for (const int status : {404, 500, 204}) {
    EXPECT_EQ(thrown_text<std::invalid_argument>([&] {
                https_get(server.url("/status/" + std::to_string(status)), server.options());
              }),
              "Сервер вернул HTTP " + std::to_string(status) + ".");
  }
}

TEST(HttpsGet, RedirectsOnlyToHttps) {
  const TlsTestServer& server = TlsTestServer::get();
  const std::string port = std::to_string(server.port());
  EXPECT_EQ(https_get(server.url("/redirect?to=/text/3"), server.options()), "aaa");
  EXPECT_EQ(https_get(server.url("/redirect?to=https://127.0.0.1:" + port + "/gzip/4"), server.options()), "zzzz");
  // A redirect that leaves HTTPS, or leads to an address with a user and password, is not followed, and said so.
  for (const std::string& target : {"http://127.0.0.1:" + port + "/text/3", "https://user:pw@127.0.0.1:" + port + "/text/3",
                                    std::string("file:///etc/passwd")}) {
    EXPECT_EQ(thrown_text<std::invalid_argument>([&] { https_get(server.url("/redirect?to=" + target), server.options()); }),
              "Сервер вернул HTTP 302: перенаправление уводит с HTTPS или на адрес с именем пользователя и паролем, "
              "переход не выполнен.")
        << target;
  }
}

TEST(HttpsGet, DecodedBodyLimit) {
  const TlsTestServer& server = TlsTestServer::get();
  EXPECT_EQ(https_get(server.url("/text/2000000"), server.options()).size(), 2'000'000u);
  EXPECT_EQ(https_get(server.url("/gzip/2000000"), server.options()), std::string(2'000'000, 'z'));
  EXPECT_EQ(https_get(server.url("/deflate/7"), server.options()), "ddddddd");
  for (const char* path : {"/text/2000001", "/gzip/2000001", "/gzip/50000000"}) {
    EXPECT_EQ(thrown_text<std::invalid_argument>([&] { https_get(server.url(path), server.options()); }),
              "Ответ больше допустимого объёма 2 МБ.")
        << path;
  }
}

TEST(HttpsGet, CertificateAndHostAreVerified) {
  const TlsTestServer& server = TlsTestServer::get();
  const std::string failure = "Не удалось получить ответ HTTPS от ";
  // The system's store does not know the test authority.
  EXPECT_EQ(thrown_text<std::invalid_argument>([&] { https_get(server.url("/text/1")); }),
            failure + "127.0.0.1 (60): сертификат сервера не подтверждён доверенным центром сертификации.");
  // The certificate names 127.0.0.1, not localhost.
  const std::string localhost = "https://localhost:" + std::to_string(server.port()) + "/text/1";
  EXPECT_EQ(thrown_text<std::invalid_argument>([&] { https_get(localhost, server.options()); }),
            failure + "localhost (60): сертификат сервера выдан для другого имени.");
  // Shown in the interface language, as the check's failures are.
  const testing::LanguageScope english(2);
  EXPECT_EQ(i18n::translate_message("МРП и МЗП: " + failure + "localhost (60): сертификат сервера выдан для другого имени."),
            "Monthly calculation index (MCI) and minimum wage: Could not get an HTTPS response from localhost (60): the "
            "server's certificate was issued for "
            "another name.");
}

// Requests of these options keep no limit of their own within a day.
HttpsOptions without_limits(HttpsOptions options) {
  options.connect_timeout = options.silence_timeout = options.deadline = 24h;
  return options;
}

TEST(HttpsGet, SilentAndSlowServersAreBounded) {
  const TlsTestServer& server = TlsTestServer::get();
  const auto failure = [](const std::string& url, const HttpsOptions& options) {
    return thrown_text<std::invalid_argument>([&] { https_get(url, options); });
  };
  // Each limit in turn is the only one in reach; the watchdog's stop request
  // would end a request that its limit let run, with another message.
  std::stop_source stop;
  const testing::Watchdog watchdog(120s, [&] { stop.request_stop(); });
  HttpsOptions unlimited = without_limits(server.options());
  unlimited.stop = stop.get_token();

  // An answer that never comes after the handshake.
  HttpsOptions options = unlimited;
  options.silence_timeout = 1s;
  EXPECT_EQ(failure(server.url("/silent"), options), "Не удалось получить ответ HTTPS от 127.0.0.1 (28).");

  // A peer that never completes the handshake.
  const MuteListener mute;
  options = unlimited;
  options.connect_timeout = 500ms;
  EXPECT_EQ(failure(mute.url(), options), "Не удалось получить ответ HTTPS от 127.0.0.1 (28).");

  // A body that trickles a byte at a time is ended by the overall deadline.
  options = unlimited;
  options.deadline = 1500ms;
  EXPECT_EQ(failure(server.url("/trickle"), options), "Прервано получение обновления.");
  EXPECT_FALSE(watchdog.fired());

  // Nobody listens.
  int closed_port = 0;
  {
    const MuteListener gone;
    closed_port = gone.port();
  }
  EXPECT_EQ(failure("https://127.0.0.1:" + std::to_string(closed_port) + "/", server.options()),
            "Не удалось получить ответ HTTPS от 127.0.0.1 (7).");
}

// The stop comes once the request runs, and no limit of the request's own is
// in reach: only the stop ends it, or else the watchdog, which drops its
// connection.
TEST(HttpsGet, StopRequestEndsARunningRequest) {
  const TlsTestServer& server = TlsTestServer::get();
  MuteListener mute;
  std::stop_source stop;
  HttpsOptions options = without_limits(server.options());
  options.stop = stop.get_token();
  std::jthread stopper([&] {
    mute.connected(60s);
    stop.request_stop();
  });
  const testing::Watchdog watchdog(120s, [&] { mute.close(); });
  EXPECT_EQ(thrown_text<std::invalid_argument>([&] { https_get(mute.url(), options); }),
            "Прервано получение обновления.");
  EXPECT_FALSE(watchdog.fired());
  EXPECT_EQ(thrown_text<std::invalid_argument>([&] { https_get(server.url("/text/1"), options); }),
            "Прервано получение обновления.");
}

}  // namespace
}  // namespace soleprop
