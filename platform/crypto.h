#pragma once
// SHA-256 digests and random bytes from the system generator.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace soleprop::platform {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Whether the system's SHA-256 provider can be opened.
bool sha256_available();

// The SHA-256 of `bytes`, or nothing when the provider cannot give it; the
// callers name the failure in their own words.
std::optional<Sha256Digest> sha256(std::string_view bytes);

// `count` bytes from the kernel's generator, or nothing when it cannot give them.
std::optional<std::string> random_bytes(std::size_t count);

}  // namespace soleprop::platform
