#include "import/compound_file.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace soleprop {
namespace {

constexpr std::string_view signature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr std::size_t header_size = 512;
constexpr std::uint32_t end_of_chain = 0xFFFFFFFE;
constexpr std::uint32_t last_sector = 0xFFFFFFFA;  // the highest number of a sector
constexpr std::uint32_t free_sector = 0xFFFFFFFF;
constexpr std::size_t entry_size = 128;
constexpr std::uint32_t no_entry = 0xFFFFFFFF;
constexpr unsigned char stream_entry = 2;
constexpr unsigned char root_entry = 5;

class CompoundFile {
 public:
  explicit CompoundFile(std::string_view bytes) : bytes_(bytes) {}

  // The entries of the directory, or nothing when the file is not a readable compound file.
  std::optional<std::vector<std::string_view>> directory() {
    if (bytes_.size() < header_size || !bytes_.starts_with(signature) || u16(28) != 0xFFFE) return std::nullopt;
    const unsigned shift = u16(30);
    if (shift != 9 && shift != 12) return std::nullopt;
    sector_size_ = std::size_t{1} << shift;
    if (bytes_.size() < sector_size_) return std::nullopt;
    // The header takes the first sector.
    sectors_ = bytes_.size() / sector_size_ - 1;
    if (!read_allocation_table()) return std::nullopt;
    std::vector<std::string_view> entries;
    std::size_t steps = 0;
    for (std::uint32_t sector = u32(48); sector != end_of_chain; sector = next(sector)) {
      // A chain longer than the file has sectors goes round in a circle.
      if (!valid(sector) || ++steps > sectors_) return std::nullopt;
      for (std::size_t at = 0; at < sector_size_; at += entry_size) {
        entries.push_back(bytes_.substr(offset_of(sector) + at, entry_size));
      }
    }
    return entries;
  }

 private:
  std::uint32_t u16(std::size_t at) const {
    return static_cast<unsigned char>(bytes_[at]) | (static_cast<unsigned char>(bytes_[at + 1]) << 8);
  }
  std::uint32_t u32(std::size_t at) const { return u16(at) | (u16(at + 2) << 16); }
  bool valid(std::uint32_t sector) const { return sector <= last_sector && sector < sectors_; }
  std::size_t offset_of(std::uint32_t sector) const { return (std::size_t{sector} + 1) * sector_size_; }

  // The sectors of the allocation table, from the header's first 109 and the
  // chain of sectors that lists the rest, no more than the file's sectors need.
  bool read_allocation_table() {
    const std::size_t per_sector = sector_size_ / 4;
    const std::size_t needed = (sectors_ + per_sector - 1) / per_sector;
    const auto take = [&](std::uint32_t sector) {
      if (table_.size() < needed && valid(sector)) table_.push_back(sector);
    };
    for (std::size_t i = 0; i < 109; ++i) take(u32(76 + 4 * i));
    std::size_t steps = 0;
    for (std::uint32_t sector = u32(68); table_.size() < needed && valid(sector);) {
      if (++steps > sectors_) return false;
      const std::size_t at = offset_of(sector);
      for (std::size_t i = 0; i + 1 < per_sector; ++i) take(u32(at + 4 * i));
      sector = u32(at + sector_size_ - 4);
    }
    return true;
  }

  // The sector after this one in its chain; past the table, none.
  std::uint32_t next(std::uint32_t sector) const {
    const std::size_t per_sector = sector_size_ / 4;
    const std::size_t index = sector / per_sector;
    if (index >= table_.size()) return free_sector;  // which no chain may lead to
    return u32(offset_of(table_[index]) + 4 * (sector % per_sector));
  }

  std::string_view bytes_;
  std::size_t sector_size_ = 0;
  std::size_t sectors_ = 0;
  std::vector<std::uint32_t> table_;  // the sectors of the allocation table
};

std::uint32_t u32_of(std::string_view entry, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(entry[at + k])); };
  return byte(0) | (byte(1) << 8) | (byte(2) << 16) | (byte(3) << 24);
}

// The entry's name is `name` (ASCII), compared as the format compares names: case ignored.
bool named(std::string_view entry, std::string_view name) {
  const std::size_t length = static_cast<unsigned char>(entry[64]) | (static_cast<unsigned char>(entry[65]) << 8);
  if (length != 2 * (name.size() + 1)) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto unit = static_cast<char16_t>(static_cast<unsigned char>(entry[2 * i]) |
                                            (static_cast<unsigned char>(entry[2 * i + 1]) << 8));
    const auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 0x20) : c; };
    if (fold(unit) != fold(static_cast<char16_t>(name[i]))) return false;
  }
  return true;
}

}  // namespace

bool is_encrypted_workbook(std::string_view bytes) {
  const std::optional<std::vector<std::string_view>> entries = CompoundFile(bytes).directory();
  if (!entries || entries->empty() || static_cast<unsigned char>((*entries)[0][66]) != root_entry) return false;
  // The root's children are a tree of siblings under its child: each visited once.
  bool info = false;
  bool package = false;
  std::vector<bool> visited(entries->size());
  std::vector<std::uint32_t> waiting = {u32_of((*entries)[0], 76)};
  while (!waiting.empty()) {
    const std::uint32_t id = waiting.back();
    waiting.pop_back();
    if (id == no_entry || id >= entries->size() || visited[id]) continue;
    visited[id] = true;
    const std::string_view entry = (*entries)[id];
    if (static_cast<unsigned char>(entry[66]) == stream_entry) {
      info = info || named(entry, "EncryptionInfo");
      package = package || named(entry, "EncryptedPackage");
    }
    waiting.push_back(u32_of(entry, 68));
    waiting.push_back(u32_of(entry, 72));
  }
  return info && package;
}

}  // namespace soleprop
