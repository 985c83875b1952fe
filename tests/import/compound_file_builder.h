#pragma once
// Builds the directories of OLE compound files, the container of old Excel
// workbooks (XLS) and of workbooks saved with an open password, for tests and
// fuzz seeds: the header, one sector of the allocation table, then the
// directory's sectors in a chain, every stream empty.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace soleprop::testing {

inline constexpr std::uint32_t no_entry = 0xFFFFFFFF;

struct CompoundEntry {
  std::u16string name;
  unsigned char type;  // 1 storage, 2 stream, 5 root
  std::uint32_t left = no_entry;
  std::uint32_t right = no_entry;
  std::uint32_t child = no_entry;
};

struct CompoundLayout {
  unsigned shift = 9;                           // 512-byte sectors; 12 for 4096
  std::optional<std::uint32_t> directory_next;  // in place of the end of the directory's chain
  std::optional<std::uint32_t> first_directory_sector;
  std::size_t cut = 0;  // bytes cut off the end
};

std::string compound_file(const std::vector<CompoundEntry>& entries, const CompoundLayout& layout = {});

// What Excel saves with an open password: the root's streams as a tree of siblings.
std::vector<CompoundEntry> encrypted_entries(std::u16string info = u"EncryptionInfo",
                                             std::u16string package = u"EncryptedPackage");

// An old workbook: the root's Workbook stream and its summary.
std::vector<CompoundEntry> old_workbook_entries();

}  // namespace soleprop::testing
