#pragma once
// The members of a record's object: name and value pairs kept sorted by name in
// one contiguous array, looked up by binary search. It takes the place of a tree
// of nodes (std::map) in the record type, with the same order of members, the
// same rules for a repeated name (the first one stays, as emplace keeps it) and
// the same comparisons, so every record reads, compares and dumps as before;
// a record of a dozen members is one allocation instead of a dozen. Each member
// keeps its name as a MemberName (eight bytes; see member_name.h), whatever key
// type the record type asks for: the key type stays the std::string that every
// look-up, iteration and dump reads.
//
// Unlike a tree, adding a member moves the members after it: a reference to a
// member's value lasts only until the next member is added to or removed from
// the same object.
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/member_name.h"

namespace soleprop {

namespace member_order {

// Names compare as their bytes do, unsigned, as std::string orders them. They are
// short: comparing them in place is quicker than a call to memcmp at every step
// of a search.
inline std::string_view text_of(const MemberName& name) noexcept { return name.view(); }
inline std::string_view text_of(std::string_view text) noexcept { return text; }
inline std::string_view text_of(const std::string& text) noexcept { return text; }
inline std::string_view text_of(const char* text) noexcept { return text; }

struct Less {
  template <class A, class B>
  bool operator()(const A& a, const B& b) const noexcept {
    return before(text_of(a), text_of(b));
  }
  bool operator()(const MemberName& a, const MemberName& b) const noexcept {
    return before(a, b.shared_text(), b.view());
  }
  // Whether `a` goes before the name whose text is `b` and whose shared text is
  // `b_shared` (null for a name kept as its own text): two shared names compare
  // by their places in the table, which are in the order of their texts.
  static bool before(const MemberName& a, const std::string* b_shared, std::string_view b) noexcept {
    const std::string* a_shared = a.shared_text();
    if (a_shared != nullptr && b_shared != nullptr) return a_shared < b_shared;
    return before(a.view(), b);
  }
  static bool before(std::string_view a, std::string_view b) noexcept {
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < common; ++i) {
      if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    }
    return a.size() < b.size();
  }
};

}  // namespace member_order

template <class Key, class T, class Compare = std::less<>, class IgnoredAllocator = void>
class MemberMap : public std::vector<std::pair<MemberName, T>> {
  static_assert(std::is_same_v<Key, std::string>, "members are named by text");

 public:
  using Container = std::vector<std::pair<MemberName, T>>;
  using key_type = Key;
  using mapped_type = T;
  using value_type = typename Container::value_type;
  using size_type = typename Container::size_type;
  using iterator = typename Container::iterator;
  using const_iterator = typename Container::const_iterator;
  using key_compare = Compare;

  MemberMap() noexcept = default;
  template <class It>
  MemberMap(It first, It last) {
    insert(first, last);
  }
  MemberMap(std::initializer_list<value_type> init) { insert(init.begin(), init.end()); }

  template <class K>
  iterator find(const K& key) {
    const const_iterator found = std::as_const(*this).find(key);
    return this->begin() + (found - this->cbegin());
  }
  template <class K>
  const_iterator find(const K& key) const {
    // A name of the program's table is found by the place of its shared text.
    const std::string_view text = member_order::text_of(key);
    const std::string* shared = nullptr;
    if constexpr (std::is_same_v<K, MemberName>) {
      shared = key.shared_text();
    } else {
      shared = shared_member_name(text);
    }
    const const_iterator at = std::lower_bound(
        this->begin(), this->end(), text, [shared](const value_type& member, std::string_view name) {
          return member_order::Less::before(member.first, shared, name);
        });
    if (at == this->end()) return at;
    // A shared text is the only text of its name; other names match by their texts.
    const bool found = shared != nullptr ? at->first.shared_text() == shared : at->first.view() == text;
    return found ? at : this->end();
  }
  template <class K>
  size_type count(const K& key) const {
    return find(key) != this->end() ? 1 : 0;
  }
  template <class K>
  bool contains(const K& key) const {
    return find(key) != this->end();
  }

  template <class K>
  T& at(const K& key) {
    const iterator found = find(key);
    if (found == this->end()) throw std::out_of_range("key not found");
    return found->second;
  }
  template <class K>
  const T& at(const K& key) const {
    const const_iterator found = find(key);
    if (found == this->end()) throw std::out_of_range("key not found");
    return found->second;
  }

  template <class K>
  T& operator[](K&& key) {
    return emplace(std::forward<K>(key)).first->second;
  }

  // Adds the member unless its name is there already; the existing one stays.
  template <class K, class... Args>
  std::pair<iterator, bool> emplace(K&& key, Args&&... args) {
    // Records are mostly built in the order of their names: such a member goes at the end.
    if (this->empty() || less_(this->back().first, key)) {
      Container::emplace_back(std::piecewise_construct, std::forward_as_tuple(std::forward<K>(key)),
                              std::forward_as_tuple(std::forward<Args>(args)...));
      return {std::prev(this->end()), true};
    }
    const iterator at = lower(key);
    if (at != this->end() && !less_(key, at->first)) return {at, false};
    return {Container::emplace(at, std::piecewise_construct, std::forward_as_tuple(std::forward<K>(key)),
                               std::forward_as_tuple(std::forward<Args>(args)...)),
            true};
  }
  template <class K, class... Args>
  iterator emplace_hint(const_iterator, K&& key, Args&&... args) {
    return emplace(std::forward<K>(key), std::forward<Args>(args)...).first;
  }
  template <class K, class... Args>
  std::pair<iterator, bool> try_emplace(K&& key, Args&&... args) {
    return emplace(std::forward<K>(key), std::forward<Args>(args)...);
  }

  std::pair<iterator, bool> insert(value_type&& value) {
    return emplace(std::move(value.first), std::move(value.second));
  }
  std::pair<iterator, bool> insert(const value_type& value) { return emplace(value.first, value.second); }
  template <class It>
  requires std::is_convertible_v<typename std::iterator_traits<It>::iterator_category, std::input_iterator_tag>
  void insert(It first, It last) {
    for (; first != last; ++first) emplace(first->first, first->second);
  }

  using Container::erase;
  template <class K>
  requires(!std::is_convertible_v<K, const_iterator>) size_type erase(const K& key) {
    const iterator found = find(key);
    if (found == this->end()) return 0;
    Container::erase(found);
    return 1;
  }

 private:
  template <class K>
  iterator lower(const K& key) {
    return std::lower_bound(this->begin(), this->end(), key,
                            [this](const value_type& member, const K& name) { return less_(member.first, name); });
  }
  template <class K>
  const_iterator lower(const K& key) const {
    return std::lower_bound(this->begin(), this->end(), key,
                            [this](const value_type& member, const K& name) { return less_(member.first, name); });
  }

  [[no_unique_address]] member_order::Less less_{};
};

}  // namespace soleprop
