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
// object is complete (append, then finish_appending); adding each in its place
// would take time in the square of the members for a text whose names are out
// of order.
#include <algorithm>
#include <array>
#include <compare>
#include <cstdint>
#include <cstring>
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

// Whether two names have the same bytes, compared eight at a time in place:
// names are short, and a call to memcmp at every look-up costs more.
inline bool same_text(std::string_view a, std::string_view b) noexcept {
  const std::size_t size = a.size();
  if (size != b.size()) return false;
  const auto word = [](std::string_view text, std::size_t at) {
    std::uint64_t value;
    std::memcpy(&value, text.data() + at, sizeof value);
    return value;
  };
  if (size < 8) {
    for (std::size_t i = 0; i < size; ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }
  for (std::size_t at = 0; at + 8 < size; at += 8) {
    if (word(a, at) != word(b, at)) return false;
  }
  return word(a, size - 8) == word(b, size - 8);
}

// Where a look-up by a name's text last ended in an object of some size: the
// text's address and the place of the name, or of the first name after it.
// Only a hint: a look-up checks it against the names themselves.
struct Guess {
  const char* text = nullptr;
  std::size_t place = 0;
};
inline thread_local std::array<Guess, 512> guesses{};
inline Guess& guess_for(const char* text, std::size_t size) noexcept {
  std::uint64_t key = reinterpret_cast<std::uintptr_t>(text) ^ (static_cast<std::uint64_t>(size) * 0x9E3779B97F4A7C15ull);
  key ^= key >> 29;
  return guesses[static_cast<std::size_t>(key * 0xBF58476D1CE4E5B9ull >> 55) & (guesses.size() - 1)];
}

}  // namespace member_order

// The members moved on this thread to make room for a member added in its
// place or to order appended members: what the tests bound, so that a reader
// that added each member in its place again would show.
inline thread_local std::size_t member_map_moves = 0;

template <class Key, class T, class Compare = std::less<>, class IgnoredAllocator = void>
class MemberMap {
  static_assert(std::is_same_v<Key, std::string>, "members are named by text");

 public:
  using Container = std::vector<std::pair<MemberName, T>>;
  using key_type = Key;
  using mapped_type = T;
  using value_type = typename Container::value_type;
  using size_type = typename Container::size_type;
  using difference_type = typename Container::difference_type;
  using reference = value_type&;
  using const_reference = const value_type&;
  using iterator = typename Container::iterator;
  using const_iterator = typename Container::const_iterator;
  using reverse_iterator = typename Container::reverse_iterator;
  using const_reverse_iterator = typename Container::const_reverse_iterator;
  using key_compare = Compare;

  MemberMap() noexcept = default;
  template <class It>
  MemberMap(It first, It last) {
    insert(first, last);
  }
  MemberMap(std::initializer_list<value_type> init) { insert(init.begin(), init.end()); }

  iterator begin() noexcept { return members_.begin(); }
  iterator end() noexcept { return members_.end(); }
  const_iterator begin() const noexcept { return members_.begin(); }
  const_iterator end() const noexcept { return members_.end(); }
  const_iterator cbegin() const noexcept { return members_.cbegin(); }
  const_iterator cend() const noexcept { return members_.cend(); }
  reverse_iterator rbegin() noexcept { return members_.rbegin(); }
  reverse_iterator rend() noexcept { return members_.rend(); }
  const_reverse_iterator rbegin() const noexcept { return members_.rbegin(); }
  const_reverse_iterator rend() const noexcept { return members_.rend(); }

  size_type size() const noexcept { return members_.size(); }
  bool empty() const noexcept { return members_.empty(); }
  size_type max_size() const noexcept { return members_.max_size(); }
  size_type capacity() const noexcept { return members_.capacity(); }
  void reserve(size_type count) { members_.reserve(count); }
  void clear() noexcept { members_.clear(); }
  // The array of the members, in the order of their names.
  const value_type* data() const noexcept { return members_.data(); }
  void swap(MemberMap& other) noexcept { members_.swap(other.members_); }

  template <class K>
  iterator find(const K& key) {
    const const_iterator found = std::as_const(*this).find(key);
    return members_.begin() + (found - members_.cbegin());
  }
  template <class K>
  const_iterator find(const K& key) const {
    const std::string_view text = member_order::text_of(key);
    // The records read in a pass are mostly alike: the place a name was last
    // found at, or would have stood at, in an object of this size is tried
    // first, and holds when the names around it say so.
    member_order::Guess* guess = nullptr;
    if constexpr (!std::is_same_v<K, MemberName>) {
      guess = &member_order::guess_for(text.data(), members_.size());
      if (guess->text == text.data() && guess->place <= members_.size()) {
        const std::size_t place = guess->place;
        if (place < members_.size() && member_order::same_text(members_[place].first.view(), text)) {
          return members_.begin() + place;
        }
        if ((place == members_.size() || member_order::Less::before(text, members_[place].first.view())) &&
            (place == 0 || member_order::Less::before(members_[place - 1].first.view(), text))) {
          return members_.end();
        }
      }
    }
    // A name of the program's table is found by the place of its shared text.
    const std::string* shared = nullptr;
    if constexpr (std::is_same_v<K, MemberName>) {
      shared = key.shared_text();
    } else {
      shared = shared_member_name(text);
    }
    const const_iterator at = std::lower_bound(
        members_.begin(), members_.end(), text, [shared](const value_type& member, std::string_view name) {
          return member_order::Less::before(member.first, shared, name);
        });
    if (guess != nullptr) *guess = {text.data(), static_cast<std::size_t>(at - members_.begin())};
    if (at == members_.end()) return at;
    // A shared text is the only text of its name; other names match by their texts.
    const bool found = shared != nullptr ? at->first.shared_text() == shared : member_order::same_text(at->first.view(), text);
    return found ? at : members_.end();
  }
  template <class K>
  size_type count(const K& key) const {
    return find(key) != end() ? 1 : 0;
  }
  template <class K>
  bool contains(const K& key) const {
    return find(key) != end();
  }

  template <class K>
  T& at(const K& key) {
    const iterator found = find(key);
    if (found == end()) throw std::out_of_range("key not found");
    return found->second;
  }
  template <class K>
  const T& at(const K& key) const {
    const const_iterator found = find(key);
    if (found == end()) throw std::out_of_range("key not found");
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
    if (members_.empty() || less_(members_.back().first, key)) {
      members_.emplace_back(std::piecewise_construct, std::forward_as_tuple(std::forward<K>(key)),
                            std::forward_as_tuple(std::forward<Args>(args)...));
      return {std::prev(members_.end()), true};
    }
    const iterator at = lower(key);
    if (at != members_.end() && !less_(key, at->first)) return {at, false};
    member_map_moves += static_cast<std::size_t>(members_.end() - at);
    return {members_.emplace(at, std::piecewise_construct, std::forward_as_tuple(std::forward<K>(key)),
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

  // A reader that takes an object's members in the order of a text appends
  // them as they come, in any order, and then calls finish_appending once:
  // until then the members are not in order and no look-up may be made.
  template <class... Args>
  void append(Args&&... args) {
    members_.emplace_back(std::forward<Args>(args)...);
  }
  // The member appended last, while its value is being read.
  value_type& back() { return members_.back(); }
  // Puts the appended members in the order of their names. Of a repeated name
  // the one appended last stays, as when each member is assigned in turn
  // through operator[].
  void finish_appending() {
    const std::size_t count = members_.size();
    std::size_t in_order = 1;
    while (in_order < count && less_(members_[in_order - 1].first, members_[in_order].first)) ++in_order;
    if (in_order >= count) return;  // as the program writes its records: nothing moves
    // One sort of the places by name that keeps the places of a name in their
    // order, so that the last of a name is the last of its run; a merge sort,
    // which takes its time in proportion to n log n in every order. The first
    // eight bytes of each name, read as a number, decide most comparisons
    // without reading the names, which lie apart in memory.
    struct Place {
      std::uint64_t head;
      std::size_t index;
    };
    std::vector<Place> places(count);
    for (std::size_t i = 0; i < count; ++i) places[i] = {head_of(members_[i].first.view()), i};
    const auto before = [&](const Place& a, const Place& b) {
      if (a.head != b.head) return a.head < b.head;
      return less_(members_[a.index].first, members_[b.index].first);
    };
    std::stable_sort(places.begin(), places.end(), before);
    Container ordered;
    ordered.reserve(members_.capacity());
    for (std::size_t i = 0; i < count; ++i) {
      if (i + 1 < count && !before(places[i], places[i + 1])) continue;
      ordered.push_back(std::move(members_[places[i].index]));
    }
    member_map_moves += ordered.size();
    members_.swap(ordered);
  }

  iterator erase(const_iterator at) { return members_.erase(at); }
  iterator erase(iterator at) { return members_.erase(at); }
  iterator erase(const_iterator first, const_iterator last) { return members_.erase(first, last); }
  template <class K>
  requires(!std::is_convertible_v<K, const_iterator>) size_type erase(const K& key) {
    const iterator found = find(key);
    if (found == end()) return 0;
    members_.erase(found);
    return 1;
  }

  friend bool operator==(const MemberMap& a, const MemberMap& b) { return a.members_ == b.members_; }
  friend auto operator<=>(const MemberMap& a, const MemberMap& b) { return a.members_ <=> b.members_; }

 private:
  template <class K>
  iterator lower(const K& key) {
    return std::lower_bound(members_.begin(), members_.end(), key,
                            [this](const value_type& member, const K& name) { return less_(member.first, name); });
  }

  // The first eight bytes of the name, the first one highest, zeros after a
  // shorter name: numbers in the order of the names wherever they differ.
  static std::uint64_t head_of(std::string_view name) noexcept {
    std::uint64_t head = 0;
    for (std::size_t i = 0; i < 8; ++i) head = head << 8 | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
    return head;
  }

  Container members_;
  [[no_unique_address]] member_order::Less less_{};
};

}  // namespace soleprop
