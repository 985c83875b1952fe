/*
 * Finds the end record of a ZIP archive held in memory, walks the central directory it points to
 * into a map of entries, and unpacks single members on demand. Offsets and lengths are checked
 * against the archive before the bytes they describe are used. The directory must be read first;
 * both ways of unpacking, whole or in pieces, then go through packed_member, which checks the
 * entry and its local header and yields a view into the archive. They share no state beyond the
 * archive's bytes, which are never copied as a whole and so must stay alive throughout.
 */
#include "import/xlsx_package.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <zlib.h>

#include "core/messages.h"
#include "translation/translation.h"

namespace soleprop {
namespace {

constexpr std::uint32_t end_signature = 0x06054B50;
constexpr std::uint32_t entry_signature = 0x02014B50;
constexpr std::uint32_t local_signature = 0x04034B50;
// The three sizes cover only the fixed part of each record; names, extra fields and comments of
// variable length follow it.
constexpr std::uint64_t end_record_size = 22;
constexpr std::uint64_t entry_size = 46;
constexpr std::uint64_t local_header_size = 30;
constexpr std::uint64_t largest_comment = 0xFFFF;

[[noreturn]] void refuse(const std::string& message) { throw std::runtime_error(message); }

// Little-endian fields read byte by byte; every offset is checked against the
// archive in 64 bits first, so nothing can wrap around.
std::uint16_t u16_at(std::string_view bytes, std::uint64_t offset) {
  if (offset + 2 > bytes.size()) refuse(translate("Книга Excel повреждена."));
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + offset;
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t u32_at(std::string_view bytes, std::uint64_t offset) {
  if (offset + 4 > bytes.size()) refuse(translate("Книга Excel повреждена."));
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + offset;
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Position of the end record: the one nearest to the end whose comment reaches
// exactly to the end of the archive.
std::uint64_t find_end_record(std::string_view archive) {
  // The caller has made sure of at least 22 bytes, so the subtractions below cannot wrap.
  const std::uint64_t size = archive.size();
  // The comment length is a 16-bit field, which bounds the search: in an archive of 100000 bytes
  // it stops at 100000 - 22 - 65535 = 34443.
  const std::uint64_t lowest = size > end_record_size + largest_comment ? size - end_record_size - largest_comment : 0;
  // The comparison comes before the decrement, so the first position tried is size - 22 and
  // `lowest` itself is still tried, even when it is 0.
  for (std::uint64_t at = size - end_record_size + 1; at-- > lowest;) {
    if (u32_at(archive, at) == end_signature && u16_at(archive, at + 20) == size - at - end_record_size) return at;
  }
  refuse(translate("Оглавление книги Excel не найдено."));
}

bool inflate_exactly(std::string_view packed, UnpackedBytes& out) {
  z_stream stream{};
  // Negative window bits select raw deflate data, which is how ZIP stores it, without a zlib
  // header or trailer.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
  unsigned char spare = 0;  // zlib wants somewhere to write even when nothing is expected
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  stream.avail_in = static_cast<uInt>(packed.size());
  stream.next_out = out.size() == 0 ? &spare : reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&stream, Z_FINISH);
  // All three must hold: the stream ended, it filled the output exactly, and no packed bytes were
  // left over. A size announced wrongly in either direction therefore fails.
  const bool exact = result == Z_STREAM_END && stream.total_out == out.size() && stream.total_in == packed.size();
  inflateEnd(&stream);
  return exact;
}

// Whether part_name_key changes the character.
bool folded_in_key(char c) { return c == '\\' || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::string part_name_key(std::string_view name) {
  std::string key(name);
  // Only ASCII letters and the backslash change, so the length stays the same and the bytes of
  // UTF-8 names pass through untouched.
  for (char& c : key) {
    if (c == '\\') {
      c = '/';
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return key;
}

const ZipEntry* ZipDirectory::find(std::string_view name) const {
  // Most names the reader asks for are written as they are kept; any other
  // is looked for again in that form.
  auto found = entries.find(name);
  // Without a character to fold, the second lookup would repeat the same miss.
  // "xl/sharedStrings.xml" misses at first because of its "S" and is then found as
  // "xl/sharedstrings.xml".
  if (found == entries.end() && std::any_of(name.begin(), name.end(), folded_in_key)) {
    found = entries.find(part_name_key(name));
  }
  return found == entries.end() ? nullptr : &found->second;
}

ZipDirectory read_zip_directory(std::string_view archive) {
  if (archive.size() < end_record_size) refuse(translate("Книга Excel обрезана."));
  const std::uint64_t end = find_end_record(archive);
  const std::uint64_t total = u16_at(archive, end + 10);
  const std::uint64_t directory_size = u32_at(archive, end + 12);
  const std::uint64_t directory_offset = u32_at(archive, end + 16);
  // Disk numbers other than 0 or differing entry counts mean a split archive, and 0xFFFF entries
  // is the ZIP64 marker. The offset is compared with `end` before it is subtracted from it, so the
  // last test cannot wrap.
  if (u16_at(archive, end + 4) != 0 || u16_at(archive, end + 6) != 0 || u16_at(archive, end + 8) != total ||
      total == 0xFFFF || directory_offset > end || directory_size > end - directory_offset) {
    refuse(translate("Этот вариант архива книги Excel не поддерживается."));
  }
  ZipDirectory directory;
  directory.archive = archive;
  const std::uint64_t directory_end = directory_offset + directory_size;
  std::uint64_t at = directory_offset;
  std::uint64_t unpacked = 0;
  for (std::uint64_t index = 0; index < total; ++index) {
    // `at` never passes directory_end, because `next` is checked below before it is taken over;
    // the subtraction relies on that.
    if (directory_end - at < entry_size || u32_at(archive, at) != entry_signature) {
      refuse(translate("Оглавление книги Excel повреждено."));
    }
    const std::uint64_t name_length = u16_at(archive, at + 28);
    // A 15-byte name with no extra field or comment puts the next entry 46 + 15 = 61 bytes further
    // on.
    const std::uint64_t next = at + entry_size + name_length + u16_at(archive, at + 30) + u16_at(archive, at + 32);
    if (next > directory_end) refuse(translate("Оглавление книги Excel повреждено."));
    ZipEntry entry;
    entry.flags = u16_at(archive, at + 8);
    entry.method = u16_at(archive, at + 10);
    entry.crc32 = u32_at(archive, at + 16);
    entry.compressed_size = u32_at(archive, at + 20);
    entry.size = u32_at(archive, at + 24);
    entry.header_offset = u32_at(archive, at + 42);
    // The sum is kept in 64 bits and checked at each entry, so an oversized workbook is refused
    // before memory for any member is allocated.
    unpacked += entry.size;
    if (unpacked > zip_unpacked_limit) refuse(translate("Книга Excel слишком велика. Выгрузите более короткий период."));
    const auto [place, inserted] =
        directory.entries.emplace(part_name_key(archive.substr(at + entry_size, name_length)), entry);
    if (!inserted) refuse(translate("В книге Excel найдены дублирующиеся файлы."));
    at = next;
  }
  return directory;
}

// The bytes start out uninitialised, so whoever creates the object must fill all of them before
// reading. Size 0 allocates nothing and leaves data() null.
UnpackedBytes::UnpackedBytes(std::size_t size)
    : bytes_(size == 0 ? nullptr : std::make_unique_for_overwrite<char[]>(size)), size_(size) {}

// The reference points into the directory's map and is valid only as long as that entry stays
// there.
const ZipEntry& require_zip_entry(const ZipDirectory& directory, std::string_view name) {
  const ZipEntry* const found = directory.find(name);
  if (!found) throw std::runtime_error(format_message("В книге Excel не хватает файла «{0}».", name));
  return *found;
}

namespace {

// The member's packed bytes, after the checks of its entry and local header.
std::string_view packed_member(const ZipDirectory& directory, std::string_view name, ZipEntry& entry) {
  entry = require_zip_entry(directory, name);
  if (entry.flags & 1) refuse(translate("Снимите пароль с книги Excel и загрузите её заново."));
  const std::string_view archive = directory.archive;
  const std::uint64_t header = entry.header_offset;
  if (header + local_header_size > archive.size() || u32_at(archive, header) != local_signature) {
    refuse(translate("Книга Excel повреждена."));
  }
  // The name and extra lengths come from the local header, since its extra field may differ from
  // the one in the central directory. The sizes and the CRC are still taken from the central
  // directory.
  const std::uint64_t start = header + local_header_size + u16_at(archive, header + 26) + u16_at(archive, header + 28);
  if (start > archive.size() || archive.size() - start < entry.compressed_size) refuse(translate("Книга Excel обрезана."));
  if (entry.method != 0 && entry.method != 8) refuse(translate("Формат сжатия книги Excel не поддерживается."));
  // Stored bytes are copied as they are, so both sizes must agree; read_zip_entry allocates by one
  // and copies by the other.
  if (entry.method == 0 && entry.compressed_size != entry.size) {
    refuse(translate("Формат сжатия книги Excel не поддерживается."));
  }
  return archive.substr(start, entry.compressed_size);
}

void check_crc(std::uint32_t crc, const ZipEntry& entry) {
  if (crc != entry.crc32) refuse(translate("Проверка целостности книги Excel не пройдена."));
}

}  // namespace

UnpackedBytes read_zip_entry(const ZipDirectory& directory, std::string_view name) {
  ZipEntry entry;
  const std::string_view packed = packed_member(directory, name, entry);
  UnpackedBytes member(entry.size);
  if (entry.method == 0) {
    if (!packed.empty()) std::memcpy(member.data(), packed.data(), packed.size());
  } else if (!inflate_exactly(packed, member)) {
    refuse(translate("Не удалось распаковать лист Excel."));
  }
  // For an empty member data() is null, and crc32 then returns its initial value 0, which is the
  // CRC of no bytes.
  check_crc(static_cast<std::uint32_t>(
                crc32(0L, reinterpret_cast<const Bytef*>(member.data()), static_cast<uInt>(member.size()))),
            entry);
  return member;
}

struct ZipEntryPieces::State {
  ZipEntry entry;
  std::string_view packed;
  z_stream stream{};
  bool inflating = false;  // the stream is set up
  bool ended = false;      // the stream came to its end, exactly at the member's size
  bool done = false;
  std::string refusal;  // once refused
  std::uint32_t crc = 0;
  std::uint64_t given = 0;  // bytes handed out

  // Also runs when an inflate step has thrown, so the stream is released exactly once if it was
  // ever set up.
  ~State() {
    if (inflating) inflateEnd(&stream);
  }
  // The message is kept so that later calls to next() repeat it instead of going on with a broken
  // stream.
  [[noreturn]] void fail(const std::string& message) {
    refusal = message;
    throw std::runtime_error(message);
  }
  std::size_t next(char* out, std::size_t room);
  // The same checks as unpacking the member whole into exactly its size.
  std::size_t inflated(char* out, std::size_t room);
};

// The entry is copied and the packed bytes are a view into the archive, so this object needs the
// archive's bytes to stay alive but not the ZipDirectory.
ZipEntryPieces::ZipEntryPieces(const ZipDirectory& directory, std::string_view name)
    : state_(std::make_unique<State>()) {
  state_->packed = packed_member(directory, name, state_->entry);
  state_->crc = static_cast<std::uint32_t>(crc32(0L, nullptr, 0));
}

// Defined here because State is complete only in this file, and unique_ptr needs that to delete
// it.
ZipEntryPieces::~ZipEntryPieces() = default;

std::uint32_t ZipEntryPieces::size() const { return state_->entry.size; }

std::size_t ZipEntryPieces::next(char* out, std::size_t room) { return state_->next(out, room); }

// The pieces are thrown away; reaching 0 is what triggers the CRC comparison. It returns at once
// if the member has already ended and throws again if it was already refused.
void ZipEntryPieces::check_rest() {
  constexpr std::size_t piece = 1 << 16;
  const auto buffer = std::make_unique_for_overwrite<char[]>(piece);
  while (next(buffer.get(), piece) != 0) {
  }
}

std::size_t ZipEntryPieces::State::next(char* out, std::size_t room) {
  if (!refusal.empty()) throw std::runtime_error(refusal);
  if (done) return 0;
  std::size_t got = 0;
  if (entry.method == 0) {
    // `given` never exceeds packed.size(), so substr cannot throw. A stored member of 100000 bytes
    // read with room for 65536 gives 65536, then 34464, then 0.
    const std::string_view piece = packed.substr(given, room);
    if (!piece.empty()) std::memcpy(out, piece.data(), piece.size());
    got = piece.size();
  } else {
    got = inflated(out, room);
  }
  given += got;
  // An empty piece means the end, so `room` must be above zero, and a caller that stops before
  // receiving 0 has not had the CRC checked.
  if (got == 0) {
    done = true;
    if (crc != entry.crc32) fail(translate("Проверка целостности книги Excel не пройдена."));
    return 0;
  }
  crc = static_cast<std::uint32_t>(crc32(crc, reinterpret_cast<const Bytef*>(out), static_cast<uInt>(got)));
  return got;
}

std::size_t ZipEntryPieces::State::inflated(char* out, std::size_t room) {
  if (!inflating) {
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) fail(translate("Не удалось распаковать лист Excel."));
    inflating = true;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
  }
  if (ended) return 0;
  // Never more room than the member has left: a stream that would give more fails.
  room = static_cast<std::size_t>(std::min<std::uint64_t>({room, entry.size - stream.total_out, 1u << 30}));
  // With all announced bytes out, the stream may still have its end mark to read; this call then
  // runs with no room and needs a valid pointer.
  unsigned char spare = 0;
  stream.next_out = room == 0 ? &spare : reinterpret_cast<Bytef*>(out);
  stream.avail_out = static_cast<uInt>(room);
  // Z_FINISH with too little room reports Z_BUF_ERROR, which is normal between pieces as long as
  // some bytes came out.
  const int result = inflate(&stream, Z_FINISH);
  const std::size_t got = room - stream.avail_out;
  if (result == Z_STREAM_END) {
    if (stream.total_out != entry.size || stream.total_in != packed.size()) {
      fail(translate("Не удалось распаковать лист Excel."));
    }
    ended = true;
  } else if ((result != Z_OK && result != Z_BUF_ERROR) || got == 0) {
    fail(translate("Не удалось распаковать лист Excel."));
  }
  // The last bytes are returned together with `ended` set; the following call gives 0, and next()
  // then compares the CRC.
  return got;
}

}  // namespace soleprop
