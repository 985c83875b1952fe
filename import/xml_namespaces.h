#pragma once
// The namespace scopes of an XML document where its reader stands, and the
// test that an element names no attribute twice. Both look names up by a hash
// seeded at random for the process (Qt's), so that a document cannot choose
// names that fall on one place: their cost stays in proportion to the names'
// bytes however many an element has. Neither takes memory element by element:
// what a scope or an element held goes back to a pool for the next.
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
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

 private:
  struct SeededHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view bytes) const { return name_hash(bytes); }
  };
  static constexpr std::size_t none = static_cast<std::size_t>(-1);
  // Each prefix in force to its declaration in force; their memory goes back
  // to the pool as they leave, for those declared next.
  using Prefixes = std::pmr::unordered_map<std::pmr::string, std::size_t, SeededHash, std::equal_to<>>;
  struct Declared {
    Prefixes::value_type* prefix;
    std::size_t uri_at;  // in uris_
    std::size_t uri_length;
    std::size_t uri_hash;
    std::size_t hidden;  // the declaration of the same prefix it hides, or none
  };
  std::pmr::unsynchronized_pool_resource pool_;
  Prefixes prefixes_{&pool_};
  std::vector<Declared> declared_;
  std::u16string uris_;  // of the declarations in force, one after another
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
    bool operator==(const Name& other) const {
      return hash == other.hash && uri_hash == other.uri_hash && name == other.name && uri == other.uri;
    }
  };
  struct NameHash {
    std::size_t operator()(const Name& name) const { return name.hash; }
  };
  static constexpr std::size_t few = 8;  // compared pairwise; more through the set
  bool many_ = false;
  std::vector<Name> few_;
  std::pmr::unsynchronized_pool_resource pool_;
  std::pmr::unordered_set<Name, NameHash> set_{&pool_};
  std::uint64_t compared_ = 0;
};

}  // namespace soleprop::xml
