/*
 * Tracks which namespace each prefix means while elements open and close, and detects a name
 * repeated within one element. Scopes are a stack of declarations beside a hash table whose slots
 * point at the declaration in force for each prefix. Opening an element pushes declarations that
 * may hide earlier ones; closing it pops them and puts the hidden ones back. The duplicate test is
 * separate: it is cleared with the element's name count, then fed the names one by one.
 */
#include "import/xml_namespaces.h"

#include <QHashFunctions>
#include <QStringView>

#include <algorithm>
#include <bit>

namespace soleprop::xml {

std::size_t process_seed() {
  static const std::size_t seed = QHashSeed::globalSeed();
  return seed;
}

std::size_t name_hash(std::string_view bytes, std::size_t seed) {
  return qHash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())), seed);
}

std::size_t name_hash(std::u16string_view text, std::size_t seed) {
  return qHash(QStringView(text.data(), static_cast<qsizetype>(text.size())), seed);
}

std::optional<Binding> NamespaceScopes::find(std::string_view prefix) const {
  if (prefix == "xml") {
    static const std::size_t xml_hash = name_hash(xml_namespace);
    return Binding{xml_namespace, xml_hash};
  }
  const std::size_t slot = slot_of(prefix, name_hash(prefix));
  if (slot == none || slots_[slot] == 0) return std::nullopt;
  // A default namespace undeclared by an empty URI still gives a binding here, one with an empty
  // URI, not nullopt.
  const Declared& declared = declared_[slots_[slot] - 1];
  return Binding{std::u16string_view(uris_).substr(declared.uri_at, declared.uri_length), declared.uri_hash};
}

void NamespaceScopes::declare(std::string_view prefix, std::u16string_view uri) {
  const std::size_t hash = name_hash(prefix);
  const std::size_t slot = slot_of(prefix, hash);
  const std::size_t hidden = slot == none || slots_[slot] == 0 ? none : slots_[slot] - 1;
  // The offsets are the sizes of both texts before the appends below, so this comes first.
  declared_.push_back({prefixes_.size(), prefix.size(), hash, uris_.size(), uri.size(), name_hash(uri), hidden});
  prefixes_ += prefix;
  uris_ += uri;
  set(declared_.size() - 1);
}

void NamespaceScopes::close_to(std::size_t mark) {
  // Newest first, so the index in `hidden` still names a live declaration when it is put back.
  while (declared_.size() > mark) {
    const Declared& last = declared_.back();
    if (last.hidden == none) {
      // The lookup compares prefix text, so it must run before prefixes_ is cut and the
      // declaration popped.
      erase(slot_of(prefix_of(last), last.prefix_hash));
    } else {
      set(last.hidden);
    }
    prefixes_.resize(last.prefix_at);
    uris_.resize(last.uri_at);
    declared_.pop_back();
  }
}

std::size_t NamespaceScopes::slot_of(std::string_view prefix, std::size_t hash) const {
  if (slots_.empty()) return none;
  const std::size_t mask = slots_.size() - 1;
  // Ends because the table is at most half full and so has an empty slot; the mask needs a
  // power-of-two size.
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    ++probes_;
    if (slots_[slot] == 0) return slot;
    const Declared& declared = declared_[slots_[slot] - 1];
    if (declared.prefix_hash == hash && prefix_of(declared) == prefix) return slot;
  }
}

void NamespaceScopes::set(std::size_t index) {
  // Grows before the lookup, since growing moves the slots: 16 slots hold 8 prefixes and the ninth
  // makes it 32.
  if (2 * (count_ + 1) > slots_.size()) grow();
  const Declared& declared = declared_[index];
  const std::size_t slot = slot_of(prefix_of(declared), declared.prefix_hash);
  if (slots_[slot] == 0) ++count_;
  slots_[slot] = static_cast<std::uint32_t>(index + 1);
}

// Removes the entry by moving back those after it that it kept from their places.
void NamespaceScopes::erase(std::size_t hole) {
  if (hole == none || slots_[hole] == 0) return;
  slots_[hole] = 0;
  --count_;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t next = (hole + 1) & mask; slots_[next] != 0; next = (next + 1) & mask) {
    const std::size_t home = declared_[slots_[next] - 1].prefix_hash & mask;
    // It stays when its home lies after the hole, up to where it is.
    if (((next - home) & mask) < ((next - hole) & mask)) continue;
    // Lookups stop at an empty slot, so a gap would cut off later entries. With the hole at 3 and
    // an entry at 5, home 4 stays (1 < 2), while home 3 moves back (2 < 2 fails).
    slots_[hole] = slots_[next];
    slots_[next] = 0;
    hole = next;
  }
}

void NamespaceScopes::grow() {
  std::vector<std::uint32_t> old = std::move(slots_);
  slots_.assign(std::max<std::size_t>(16, 2 * old.size()), 0);
  const std::size_t mask = slots_.size() - 1;
  for (const std::uint32_t entry : old) {
    if (entry == 0) continue;
    // The prefixes in the table are all different, so the stored hash is enough and no text is
    // compared.
    std::size_t slot = declared_[entry - 1].prefix_hash & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = entry;
  }
}

void DistinctNames::clear(std::size_t count) {
  names_.clear();
  many_ = count > few;
  // Nine names get bit_ceil(18) = 32 slots. The table does not grow in add, so `count` must cover
  // every name to come.
  if (many_) slots_.assign(std::max<std::size_t>(16, std::bit_ceil(2 * count)), 0);
}

bool DistinctNames::add(std::string_view name, std::u16string_view uri, std::size_t uri_hash) {
  if (!many_) {
    // A few names are compared pairwise, without hashing them; their
    // namespaces by their hashes first, which tell long URIs apart at once.
    for (const Name& before : names_) {
      ++compared_;
      if (before.uri_hash == uri_hash && before.name == name && before.uri == uri) return false;
    }
    // Only views are kept: the caller's texts must stay in place until the next clear.
    names_.push_back({name, uri, uri_hash, 0});
    return true;
  }
  // Mixing in the namespace's hash spreads one local name used in many namespaces over different
  // slots.
  const std::size_t hash = name_hash(name, process_seed() ^ uri_hash);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    ++compared_;
    if (slots_[slot] == 0) {
      names_.push_back({name, uri, uri_hash, hash});
      slots_[slot] = static_cast<std::uint32_t>(names_.size());
      return true;
    }
    const Name& before = names_[slots_[slot] - 1];
    if (before.hash == hash && before.uri_hash == uri_hash && before.name == name && before.uri == uri) return false;
  }
}

}  // namespace soleprop::xml
