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
// the same object. A reader that takes an object's members in the order of a
// text therefore appends them as they come and orders them once, when the
// object is complete (order_appended); adding each in its place would take
// time in the square of the members for a text whose names are out of order.
#include <algorithm>
#include <array>
#include <cstdint>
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

  // Puts members appended through the array's own emplace_back, in any order,
  // in the order of their names. Of a repeated name the one appended last
  // stays, as when each member is assigned in turn through operator[].
  void order_appended() {
    value_type* const members = this->data();
    const std::size_t count = this->size();
    std::size_t in_order = 1;
    while (in_order < count && less_(members[in_order - 1].first, members[in_order].first)) ++in_order;
    if (in_order >= count) return;  // as the program writes its records: nothing moves
    // The places are sorted by the first eight bytes of each name, read as a
    // number, and by the whole names only where those numbers are alike: the
    // names lie apart in memory, and comparing them at every step of a sort
    // would take most of the time. The order appended stays among equal names.
    struct Place {
      std::uint64_t head;
      std::size_t index;
    };
    std::vector<Place> places(count);
    for (std::size_t i = 0; i < count; ++i) places[i] = {head_of(members[i].first.view()), i};
    const auto name_before = [&](const Place& a, const Place& b) {
      return less_(members[a.index].first, members[b.index].first);
    };
    if (count < radix_from) {
      std::stable_sort(places.begin(), places.end(), [&](const Place& a, const Place& b) {
        return a.head != b.head ? a.head < b.head : name_before(a, b);
      });
    } else {
      sort_by_head(places);
      for (std::size_t first = 0; first < count;) {
        std::size_t last = first + 1;
        while (last < count && places[last].head == places[first].head) ++last;
        if (last - first > 1) std::stable_sort(places.begin() + first, places.begin() + last, name_before);
        first = last;
      }
    }
    const auto same_name = [&](const Place& a, const Place& b) {
      return a.head == b.head && !name_before(a, b) && !name_before(b, a);
    };
    Container ordered;
    ordered.reserve(this->capacity());
    for (std::size_t i = 0; i < count; ++i) {
      if (i + 1 < count && same_name(places[i], places[i + 1])) continue;  // a later one of the name follows
      ordered.push_back(std::move(members[places[i].index]));
    }
    Container::swap(ordered);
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

  // From this many members on, the numbers are sorted a byte at a time.
  static constexpr std::size_t radix_from = 64;

  // Sorts the places by their numbers a byte at a time, the lowest first,
  // keeping the order of equal numbers (a radix sort); a byte that all the
  // numbers share takes no pass.
  template <class Place>
  static void sort_by_head(std::vector<Place>& places) {
    const std::size_t count = places.size();
    std::array<std::array<std::size_t, 256>, 8> starts{};
    for (const Place& place : places) {
      for (std::size_t byte = 0; byte < 8; ++byte) ++starts[byte][place.head >> (8 * byte) & 0xFF];
    }
    std::vector<Place> spare(count);
    for (std::size_t byte = 0; byte < 8; ++byte) {
      std::array<std::size_t, 256>& at = starts[byte];
      if (at[places[0].head >> (8 * byte) & 0xFF] == count) continue;
      std::size_t start = 0;
      for (std::size_t& place : at) start += std::exchange(place, start);
      for (const Place& place : places) spare[at[place.head >> (8 * byte) & 0xFF]++] = place;
      places.swap(spare);
    }
  }

  // The first eight bytes of the name, the first one highest, zeros after a
  // shorter name: numbers in the order of the names wherever they differ.
  static std::uint64_t head_of(std::string_view name) noexcept {
    std::uint64_t head = 0;
    for (std::size_t i = 0; i < 8; ++i) head = head << 8 | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
    return head;
  }

  [[no_unique_address]] member_order::Less less_{};
};

}  // namespace soleprop
