#pragma once
// A set of texts kept by the caller, each known by its number, looked up by a
// hash seeded at random for the process (xml::name_hash): a file cannot choose
// texts that fall on one place, so that however many it lists, each costs a
// look-up in proportion to its own length. The caller keeps the texts; the
// index keeps only their numbers and hashes, for at most 2^32 - 1 of them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "import/xml_namespaces.h"

namespace soleprop {

template <typename Char>
class TextIndex {
 public:
  using Text = std::basic_string_view<Char>;

  // The number of the text equal to `text`, among those added; `text_of(n)` gives text n.
  template <typename TextOf>
  std::optional<std::uint32_t> find(Text text, const TextOf& text_of) const {
    if (slots_.empty()) return std::nullopt;
    const std::uint64_t slot = slots_[slot_of(text, hash_bits(text), text_of)];
    if (slot == 0) return std::nullopt;
    return number_in(slot);
  }

  // Adds the text as the next number (how many came before) unless an equal one is
  // there: then gives that one's number and adds nothing. The caller keeps
  // the text it added where text_of finds it.
  template <typename TextOf>
  std::optional<std::uint32_t> add(Text text, const TextOf& text_of) {
    if (2 * (count_ + 1) > slots_.size()) grow();
    const std::uint32_t hash = hash_bits(text);
    std::uint64_t& slot = slots_[slot_of(text, hash, text_of)];
    if (slot != 0) return number_in(slot);
    slot = std::uint64_t{hash} << 32 | (count_ + 1);
    ++count_;
    return std::nullopt;
  }

 private:
  static std::uint32_t hash_bits(Text text) { return static_cast<std::uint32_t>(xml::name_hash(text)); }
  static std::uint32_t number_in(std::uint64_t slot) { return static_cast<std::uint32_t>(slot) - 1; }

  // The slot of the text, or the empty one where it would go. The slots keep
  // the texts' hashes: only a text of the same hash is compared, and the
  // caller's texts are not touched for the others.
  template <typename TextOf>
  std::size_t slot_of(Text text, std::uint32_t hash, const TextOf& text_of) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
      const std::uint64_t entry = slots_[slot];
      if (entry == 0 || (entry >> 32 == hash && text_of(number_in(entry)) == text)) return slot;
    }
  }

  void grow() {
    std::vector<std::uint64_t> grown(std::max<std::size_t>(16, 2 * slots_.size()), 0);
    const std::size_t mask = grown.size() - 1;
    for (const std::uint64_t entry : slots_) {
      if (entry == 0) continue;
      std::size_t slot = (entry >> 32) & mask;
      while (grown[slot] != 0) slot = (slot + 1) & mask;
      grown[slot] = entry;
    }
    slots_ = std::move(grown);
  }

  // A text's hash (32 bits) and number + 1 (0 for an empty slot), at most half full.
  std::vector<std::uint64_t> slots_;
  std::uint32_t count_ = 0;
};

}  // namespace soleprop
