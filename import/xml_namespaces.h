#pragma once
// The namespace scopes of an XML document where its reader stands, and the
// test that an element names no attribute twice. Both look names up in tables
// of open addressing by a hash seeded at random for the process (Qt's seeded
// qHash), so that a document cannot choose names that fall on one place: their
// cost stays in proportion to the names' bytes however many an element has,
// and nothing is allocated element by element once the tables have grown.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace soleprop::xml {

// Seeded hashes of bytes and of UTF-16 text; the seed is drawn once for the process.
std::size_t process_seed();
std::size_t name_hash(std::string_view bytes, std::size_t seed = process_seed());
std::size_t name_hash(std::u16string_view text, std::size_t seed = process_seed());

// A namespace a prefix is bound to.
struct Binding {
  std::u16string_view uri;
  std::size_t uri_hash = 0;  // seeds the hashes of the expanded names in it
};

class NamespaceScopes {
 public:
  static constexpr std::u16string_view xml_namespace = u"http://www.w3.org/XML/1998/namespace";
  static constexpr std::u16string_view xmlns_namespace = u"http://www.w3.org/2000/xmlns/";

  // The binding in force for a prefix ("" for the default namespace); "xml"
  // is always bound. Its URI stays valid until the next declare or close_to.
  std::optional<Binding> find(std::string_view prefix) const;
  // How many declarations are in force, to close an element's own scope by.
  std::size_t mark() const { return declared_.size(); }
  // A declaration of the element being opened.
  void declare(std::string_view prefix, std::u16string_view uri);
  // The declarations made since `mark` leave, and those they hid come back.
  void close_to(std::size_t mark);
  // Slots of the table looked at so far.
  std::uint64_t probes() const { return probes_; }

 private:
  static constexpr std::size_t none = static_cast<std::size_t>(-1);
  struct Declared {
    std::size_t prefix_at;  // in prefixes_
    std::size_t prefix_length;
    std::size_t prefix_hash;
    std::size_t uri_at;  // in uris_
    std::size_t uri_length;
    std::size_t uri_hash;
    std::size_t hidden;  // the declaration of the same prefix it hides, or none
  };
  std::string_view prefix_of(const Declared& declared) const {
    return std::string_view(prefixes_).substr(declared.prefix_at, declared.prefix_length);
  }
  // The slot that holds the prefix, or the empty one where it would go; none without slots.
  std::size_t slot_of(std::string_view prefix, std::size_t hash) const;
  // The declaration `index` is in force for its prefix.
  void set(std::size_t index);
  void erase(std::size_t slot);
  void grow();

  std::vector<Declared> declared_;
  std::string prefixes_;  // of the declarations, one after another
  std::u16string uris_;   // the same of their URIs
  // The declaration in force for each prefix, as its index + 1 (0 for an empty
  // slot), by the prefixes' hashes; at most half full.
  std::vector<std::uint32_t> slots_;
  std::size_t count_ = 0;
  mutable std::uint64_t probes_ = 0;
};

// Whether the attribute names of one element, written ones or expanded ones
// (a local name in a namespace), are all different.
class DistinctNames {
 public:
  // Starts over for an element of `count` names.
  void clear(std::size_t count);
  // False when the same name came before; `uri_hash` is that of its
  // namespace's binding, 0 with none.
  bool add(std::string_view name, std::u16string_view uri, std::size_t uri_hash);
  // Names compared so far, over every element.
  std::uint64_t compared() const { return compared_; }

 private:
  struct Name {
    std::string_view name;
    std::u16string_view uri;
    std::size_t uri_hash;
    std::size_t hash;  // of the name and its namespace, only among many
  };
  static constexpr std::size_t few = 8;  // compared pairwise; more through the table
  bool many_ = false;
  std::vector<Name> names_;
  std::vector<std::uint32_t> slots_;  // a name's index + 1; 0 for an empty slot
  std::uint64_t compared_ = 0;
};

}  // namespace soleprop::xml
