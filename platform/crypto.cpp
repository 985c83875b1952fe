#include "platform/crypto.h"

#include <QCryptographicHash>
#include <cerrno>
#include <cstring>
#include <sys/random.h>

namespace soleprop::platform {

Sha256Digest sha256(std::string_view bytes) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  // addData takes a QByteArrayView; feed large inputs in pieces that fit its size type.
  constexpr std::size_t piece = std::size_t{1} << 30;
  for (std::size_t offset = 0; offset < bytes.size(); offset += piece) {
    const std::size_t length = std::min(piece, bytes.size() - offset);
    hash.addData(QByteArrayView(bytes.data() + offset, static_cast<qsizetype>(length)));
  }
  const QByteArray result = hash.result();
  Sha256Digest digest{};
  std::memcpy(digest.data(), result.constData(), digest.size());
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
