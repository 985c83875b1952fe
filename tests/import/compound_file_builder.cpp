/*
 * Builds small compound files in memory: a header, one allocation table sector and the directory,
 * with no stream contents. CompoundLayout can bend the result, with a wrong directory start, a
 * wrong end of its chain or a cut tail. The two functions at the end supply entry lists to build
 * from, and their links are indexes into the list, so reordering the entries breaks the tree.
 */
#include "import/compound_file_builder.h"

namespace soleprop::testing {
namespace {

constexpr std::uint32_t end_of_chain = 0xFFFFFFFE;

// Writes the lowest byte first. The four bytes must already exist, as nothing is grown or checked
// here.
void put32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>((value >> (8 * k)) & 0xFF);
}

}  // namespace

std::string compound_file(const std::vector<CompoundEntry>& entries, const CompoundLayout& layout) {
  const std::size_t sector = std::size_t{1} << layout.shift;
  // A directory entry takes 128 bytes, so a 512-byte sector holds 4 and a 4096-byte one 32.
  const std::size_t per_sector = sector / 128;
  // Rounds up: 5 entries at 4 to a sector need 2 sectors.
  const std::size_t directory_sectors = (entries.size() + per_sector - 1) / per_sector;
  // The header fills a whole sector of its own, so sector n starts at sector * (n + 1): the table
  // at one sector, the directory at two.
  std::string bytes(sector * (2 + directory_sectors), '\0');
  bytes.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
  bytes[24] = 0x3E;
  bytes[26] = layout.shift == 9 ? 3 : 4;
  bytes[28] = '\xFE';
  bytes[29] = '\xFF';
  bytes[30] = static_cast<char>(layout.shift);
  bytes[32] = 6;
  put32(bytes, 44, 1);
  put32(bytes, 48, layout.first_directory_sector.value_or(1));
  put32(bytes, 56, 4096);
  put32(bytes, 60, end_of_chain);
  put32(bytes, 68, end_of_chain);
  for (std::size_t i = 0; i < 109; ++i) put32(bytes, 76 + 4 * i, i == 0 ? 0 : no_entry);
  // The allocation table in sector 0: itself, then the directory's chain.
  const std::size_t table = sector;
  for (std::size_t i = 0; i < sector / 4; ++i) put32(bytes, table + 4 * i, no_entry);
  put32(bytes, table, 0xFFFFFFFD);
  for (std::size_t d = 1; d <= directory_sectors; ++d) {
    const bool last = d == directory_sectors;
    // The chain runs 1, 2 and so on to the last sector. A directory_next of 1 turns it into a
    // loop.
    put32(bytes, table + 4 * d, last ? layout.directory_next.value_or(end_of_chain) : static_cast<std::uint32_t>(d + 1));
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t at = 2 * sector + 128 * i;
    const CompoundEntry& entry = entries[i];
    // The name has 64 bytes before its length field, so it may have 31 units at most besides the
    // closing zero.
    for (std::size_t k = 0; k < entry.name.size(); ++k) {
      bytes[at + 2 * k] = static_cast<char>(entry.name[k] & 0xFF);
      bytes[at + 2 * k + 1] = static_cast<char>(entry.name[k] >> 8);
    }
    // The length is in bytes and includes the closing zero: "Workbook" gives 2 * 9 = 18.
    bytes[at + 64] = static_cast<char>(2 * (entry.name.size() + 1));
    bytes[at + 66] = static_cast<char>(entry.type);
    put32(bytes, at + 68, entry.left);
    put32(bytes, at + 72, entry.right);
    put32(bytes, at + 76, entry.child);
  }
  // Unused entries of the last directory sector.
  for (std::size_t i = entries.size(); i < directory_sectors * per_sector; ++i) {
    const std::size_t at = 2 * sector + 128 * i;
    // A link left at zero would point to the root entry.
    put32(bytes, at + 68, no_entry);
    put32(bytes, at + 72, no_entry);
    put32(bytes, at + 76, no_entry);
  }
  // The cut must not exceed the size, or the unsigned subtraction wraps round.
  bytes.resize(bytes.size() - layout.cut);
  return bytes;
}

std::vector<CompoundEntry> encrypted_entries(std::u16string info, std::u16string package) {
  // The root leads to the package at index 1, whose left and right links reach the info stream at
  // 2 and the storage at 3.
  return {{u"Root Entry", 5, no_entry, no_entry, 1},
          {std::move(package), 2, 2, 3},
          {std::move(info), 2},
          {u"\u0006DataSpaces", 1}};
}

std::vector<CompoundEntry> old_workbook_entries() {
  return {{u"Root Entry", 5, no_entry, no_entry, 1}, {u"Workbook", 2, 2}, {u"\u0005SummaryInformation", 2}};
}

}  // namespace soleprop::testing
