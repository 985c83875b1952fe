#include "platform/crypto.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/random.h>

namespace soleprop::platform {

namespace {

// The digest is fetched once and each thread keeps one context: the book
// hashes every row of a statement, and OpenSSL's one-shot call fetches and
// allocates anew each time.
const EVP_MD* sha256_algorithm() {
  static EVP_MD* const algorithm = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return algorithm;
}

struct ContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

bool sha256_available() { return sha256_algorithm() != nullptr; }

std::optional<Sha256Digest> sha256(std::string_view bytes) {
  thread_local const std::unique_ptr<EVP_MD_CTX, ContextDeleter> context(EVP_MD_CTX_new());
  Sha256Digest digest{};
  unsigned int length = 0;
  if (sha256_algorithm() == nullptr || context == nullptr ||
      EVP_DigestInit_ex(context.get(), sha256_algorithm(), nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != digest.size()) {
    return std::nullopt;
  }
  return digest;
}

std::optional<std::string> random_bytes(std::size_t count) {
  std::string result(count, '\0');
  std::size_t filled = 0;
  while (filled < count) {
    const ssize_t got = getrandom(result.data() + filled, count - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    filled += static_cast<std::size_t>(got);
  }
  return result;
}

}  // namespace soleprop::platform
