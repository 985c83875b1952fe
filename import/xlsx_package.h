#pragma once
// The ZIP package of an XLSX workbook, read from memory: single-disk archives
// with stored or deflated members. Every failure is a std::runtime_error with
// the user's message.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace soleprop {

// One member as the central directory describes it.
struct ZipEntry {
  std::uint16_t flags = 0;   // bit 0: encrypted
  std::uint16_t method = 0;  // 0 stored, 8 deflate
  std::uint32_t crc32 = 0;
  std::uint32_t compressed_size = 0;
  std::uint32_t size = 0;  // unpacked
  std::uint32_t header_offset = 0;
};

// The name of a package part as the package means it: its items are named
// without regard to ASCII letter case, and some writers put "\" for "/"
// ("xl\sharedstrings.xml" is the part "/xl/sharedStrings.xml"). Each item is
// kept under its name in this form, and every name is looked up in it.
std::string part_name_key(std::string_view name);

struct ZipDirectory {
  std::string_view archive;  // the caller's bytes, which must outlive the directory
  // Members by part_name_key of their raw names; two that come to one key are
  // refused as duplicates.
  std::map<std::string, ZipEntry, std::less<>> entries;
  // The member of that part name, however its case and separators are written; null when there is none.
  const ZipEntry* find(std::string_view name) const;
};

// The ceiling on the announced unpacked sizes of all members together (112 MiB).
inline constexpr std::uint64_t zip_unpacked_limit = 0x7000000;

// A member's unpacked bytes, in memory that the unpacking writes first (never
// cleared before: the worksheet of a large statement is tens of megabytes).
class UnpackedBytes {
 public:
  explicit UnpackedBytes(std::size_t size);
  char* data() { return bytes_.get(); }
  std::size_t size() const { return size_; }
  std::string_view view() const { return size_ == 0 ? std::string_view() : std::string_view(bytes_.get(), size_); }
  operator std::string_view() const { return view(); }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
};

ZipDirectory read_zip_directory(std::string_view archive);
// The member's unpacked bytes, CRC-32 checked.
UnpackedBytes read_zip_entry(const ZipDirectory& directory, std::string_view name);
// The directory's entry of a member; fails with "В книге Excel не хватает файла «{0}»." naming it when there is none.
const ZipEntry& require_zip_entry(const ZipDirectory& directory, std::string_view name);

// A member unpacked a piece at a time, for a part too large to hold at once,
// with the checks and refusals of read_zip_entry: those of the member's header
// at once, those of its contents once they come (the CRC-32 at the end).
class ZipEntryPieces {
 public:
  ZipEntryPieces(const ZipDirectory& directory, std::string_view name);
  ~ZipEntryPieces();
  ZipEntryPieces(const ZipEntryPieces&) = delete;
  ZipEntryPieces& operator=(const ZipEntryPieces&) = delete;
  std::uint32_t size() const;  // unpacked, as the directory announces it
  // Writes the next piece (at most `room` bytes) to `out` and tells its length;
  // 0 once the whole member came and passed. After a refusal every call refuses the same.
  std::size_t next(char* out, std::size_t room);
  // Unpacks the rest only to check it: refuses as next() would.
  void check_rest();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace soleprop
