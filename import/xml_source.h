#pragma once
// The bytes an XML document is scanned from, always as UTF-8: a document held
// in memory is scanned where it stands; one read in pieces comes into a window
// that keeps little more than what has not been scanned yet; one in UTF-16,
// Windows-1251 or ISO-8859-1 is converted into that window a piece at a time.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace soleprop::xml {

// `more(out, room)` writes the next piece of a document (at most `room` bytes)
// to `out` and tells its length, 0 at the end.
using Source = std::function<std::size_t(char* out, std::size_t room)>;

class Input {
 public:
  // What the first bytes tell of the document: UTF-16 shows by its byte-order
  // mark or by the zero byte of a first "<", and is converted from the start.
  enum class Encoding { utf8, utf8_with_mark, utf16 };
  // The single-byte encodings an XML declaration may name.
  enum class Declared { cp1251, latin1 };

  explicit Input(std::string_view bytes);
  explicit Input(Source more);
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // Whether more of the document may still come behind `end`.
  bool more_to_come() const { return static_cast<bool>(more_); }
  // Has the next piece written behind the window; false once there is none.
  // What lies before `p` may be dropped on the way (`start` then turns null);
  // `p` and `end` stay where they were in the document.
  bool pull();
  // From `p` on, the document is in `encoding` (its declaration, which is
  // ASCII in either, ends there) and is converted as it is scanned.
  void convert_rest(Declared encoding);

  Encoding encoding() const { return encoding_; }
  // The converted bytes turned out malformed; known once they have all come.
  bool malformed() const { return raw_malformed_ && !more_; }
  // Bytes copied or converted into the window so far.
  std::uint64_t bytes_moved() const { return moved_; }

 protected:
  const char* start = nullptr;  // of the document, after a byte-order mark; null once dropped
  const char* p = nullptr;      // the scanner
  const char* end = nullptr;    // of what is at hand

 private:
  enum class Raw { utf16le, utf16be, cp1251, latin1 };
  void begin(std::string_view bytes, bool in_pieces);
  void convert_from(Raw from, std::string_view head, Source rest, bool at_start);
  std::size_t converted(char* out, std::size_t room);

  Encoding encoding_ = Encoding::utf8;
  // A document read in pieces: what has not been scanned yet, from the first
  // piece not yet dropped, and where the rest comes from until it is all here.
  std::unique_ptr<char[]> window_;
  std::size_t window_size_ = 0;
  std::size_t window_capacity_ = 0;
  Source more_;
  // A converted document: the bytes not converted yet are raw_[raw_at_...],
  // the rest comes from raw_more_, and the document is refused once they turn
  // out malformed.
  Raw raw_input_ = Raw::cp1251;
  Source raw_more_;
  std::vector<char> raw_;
  std::size_t raw_at_ = 0;
  bool raw_malformed_ = false;
  std::uint64_t moved_ = 0;
};

}  // namespace soleprop::xml
