#pragma once
// The name of a record's member, in eight bytes. The names the program itself
// gives its records ("amount", "settlement_needs_date", ...) live once, in a
// table of the program's member names that is filled on first use and never
// changes again; a member with such a name only points at it, so copying a record
// copies no name text and a member costs its value and a pointer. Any other name
// (a heading of a user's file, a month, a text key of the dictionary) is kept as
// its own text, as before.
//
// Wherever a name is read as text it is the std::string it always was: the
// conversion hands out a reference to the stored text, never a temporary.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace soleprop {

class MemberName {
 public:
  MemberName() noexcept;
  MemberName(std::string_view text);
  MemberName(const std::string& text) : MemberName(std::string_view(text)) {}
  MemberName(std::string&& text);
  MemberName(const char* text) : MemberName(std::string_view(text)) {}
  MemberName(const MemberName& other);
  MemberName(MemberName&& other) noexcept : bits_(other.bits_) { other.bits_ = empty_bits(); }
  MemberName& operator=(const MemberName& other);
  MemberName& operator=(MemberName&& other) noexcept;
  ~MemberName() {
    if (owned()) delete own();
  }

  const std::string& str() const noexcept { return *reinterpret_cast<const std::string*>(bits_ & ~owned_bit); }
  operator const std::string&() const noexcept { return str(); }
  std::string_view view() const noexcept { return str(); }
  std::size_t size() const noexcept { return str().size(); }
  bool empty() const noexcept { return str().empty(); }
  const char* data() const noexcept { return str().data(); }
  const char* c_str() const noexcept { return str().c_str(); }

  // The shared text of one of the program's own names, or null for a name kept
  // as its own text. Shared texts lie in the order of their texts, so two shared
  // names compare as their addresses do.
  const std::string* shared_text() const noexcept { return owned() ? nullptr : &str(); }
  // The name of a shared text, as shared_member_name or shared_text gave it.
  static MemberName of_shared(const std::string& shared) noexcept { return MemberName(bits_of(&shared)); }

  friend bool operator==(const MemberName& a, const MemberName& b) noexcept {
    if (a.bits_ == b.bits_) return true;
    // Two different shared names differ; a shared name and an owned one never
    // have the same text, as a text of the table is always shared.
    if (!a.owned() || !b.owned()) return false;
    return a.view() == b.view();
  }
  friend std::strong_ordering operator<=>(const MemberName& a, const MemberName& b) noexcept {
    return a.view() <=> b.view();
  }
  friend bool operator==(const MemberName& a, std::string_view b) noexcept { return a.view() == b; }
  friend std::strong_ordering operator<=>(const MemberName& a, std::string_view b) noexcept { return a.view() <=> b; }
  friend bool operator==(const MemberName& a, const std::string& b) noexcept { return a.view() == b; }
  friend std::strong_ordering operator<=>(const MemberName& a, const std::string& b) noexcept {
    return a.view() <=> std::string_view(b);
  }
  friend bool operator==(const MemberName& a, const char* b) noexcept { return a.view() == b; }
  friend std::strong_ordering operator<=>(const MemberName& a, const char* b) noexcept {
    return a.view() <=> std::string_view(b);
  }

 private:
  explicit MemberName(std::uintptr_t bits) noexcept : bits_(bits) {}
  static constexpr std::uintptr_t owned_bit = 1;
  static std::uintptr_t empty_bits() noexcept;
  static std::uintptr_t bits_of(const std::string* shared) noexcept { return reinterpret_cast<std::uintptr_t>(shared); }
  bool owned() const noexcept { return (bits_ & owned_bit) != 0; }
  std::string* own() const noexcept { return reinterpret_cast<std::string*>(bits_ & ~owned_bit); }
  static std::uintptr_t owning(std::string* text) noexcept { return reinterpret_cast<std::uintptr_t>(text) | owned_bit; }

  std::uintptr_t bits_;
};

// The shared text of a name of the program's table, or null for any other name.
// The shared texts lie in one array, in the order of their texts.
const std::string* shared_member_name(std::string_view text) noexcept;

}  // namespace soleprop
