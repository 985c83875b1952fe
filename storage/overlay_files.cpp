#include "storage/overlay_files.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/regular_file.h"

namespace soleprop {
namespace {

constexpr std::uintmax_t block_size = 4096;

// One file as SQLite sees it: the bytes of the file on disk below
// `disk_bytes` (the rest was truncated away), the blocks SQLite wrote over
// them, and its size.
struct Content {
  std::optional<platform::ReadOnlyFile> disk;
  std::uintmax_t disk_bytes = 0;
  std::uintmax_t size = 0;
  std::map<std::uintmax_t, std::string> blocks;
  bool exists = false;
  // Something that is no regular file, or cannot be read: SQLite cannot open it.
  bool unreadable = false;

  // The block as SQLite last left it: written, or read from the disk.
  bool block(std::uintmax_t index, std::string& bytes) const {
    if (const auto written = blocks.find(index); written != blocks.end()) {
      bytes = written->second;
      return true;
    }
    bytes.assign(block_size, '\0');
    const std::uintmax_t start = index * block_size;
    if (start >= disk_bytes) return true;
    const auto count = static_cast<std::size_t>(std::min(block_size, disk_bytes - start));
    return disk->read(start, bytes.data(), count).has_value();
  }

  void forget() {
    disk.reset();
    blocks.clear();
    disk_bytes = size = 0;
    exists = false;
  }
};

struct OpenFile {
  sqlite3_file base;
  Content* content;
};

Content& content_of(sqlite3_file* file) { return *reinterpret_cast<OpenFile*>(file)->content; }

int read(sqlite3_file* file, void* into, int count, sqlite3_int64 offset) {
  const Content& content = content_of(file);
  auto* out = static_cast<char*>(into);
  const auto start = static_cast<std::uintmax_t>(offset);
  const std::uintmax_t end = start + static_cast<std::uintmax_t>(count);
  const std::uintmax_t available = std::min(end, std::max(content.size, start));
  std::string bytes;
  for (std::uintmax_t at = start; at < available;) {
    const std::uintmax_t index = at / block_size;
    const std::uintmax_t within = at % block_size;
    const std::uintmax_t length = std::min(block_size - within, available - at);
    if (!content.block(index, bytes)) return SQLITE_IOERR_READ;
    std::memcpy(out + (at - start), bytes.data() + within, static_cast<std::size_t>(length));
    at += length;
  }
  if (available == end) return SQLITE_OK;
  std::memset(out + (available - start), 0, static_cast<std::size_t>(end - available));
  return SQLITE_IOERR_SHORT_READ;
}

int write(sqlite3_file* file, const void* from, int count, sqlite3_int64 offset) {
  Content& content = content_of(file);
  const auto* in = static_cast<const char*>(from);
  const auto start = static_cast<std::uintmax_t>(offset);
  const std::uintmax_t end = start + static_cast<std::uintmax_t>(count);
  for (std::uintmax_t at = start; at < end;) {
    const std::uintmax_t index = at / block_size;
    const std::uintmax_t within = at % block_size;
    const std::uintmax_t length = std::min(block_size - within, end - at);
    std::string bytes;
    if (length == block_size) {
      bytes.resize(block_size);  // the write covers the whole block: nothing of it to read first
    } else if (!content.block(index, bytes)) {
      return SQLITE_IOERR_WRITE;
    }
    std::memcpy(bytes.data() + within, in + (at - start), static_cast<std::size_t>(length));
    content.blocks[index] = std::move(bytes);
    at += length;
  }
  content.size = std::max(content.size, end);
  return SQLITE_OK;
}

int truncate(sqlite3_file* file, sqlite3_int64 size) {
  Content& content = content_of(file);
  const auto length = static_cast<std::uintmax_t>(size);
  if (length < content.size) {
    // The block the new end falls in keeps its bytes before the end alone.
    if (const std::uintmax_t within = length % block_size; within != 0) {
      std::string bytes;
      if (!content.block(length / block_size, bytes)) return SQLITE_IOERR_TRUNCATE;
      std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(within), bytes.end(), '\0');
      content.blocks[length / block_size] = std::move(bytes);
    }
    content.blocks.erase(content.blocks.lower_bound((length + block_size - 1) / block_size), content.blocks.end());
    content.disk_bytes = std::min(content.disk_bytes, length);
  }
  content.size = length;
  return SQLITE_OK;
}

int file_size(sqlite3_file* file, sqlite3_int64* size) {
  *size = static_cast<sqlite3_int64>(content_of(file).size);
  return SQLITE_OK;
}

int close(sqlite3_file*) { return SQLITE_OK; }
int sync(sqlite3_file*, int) { return SQLITE_OK; }
int lock(sqlite3_file*, int) { return SQLITE_OK; }
int check_reserved_lock(sqlite3_file*, int* reserved) {
  *reserved = 0;
  return SQLITE_OK;
}
int file_control(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }
// As the usual file system tells SQLite of a file on a disk: a write of a
// sector never damages the sectors beside it. SQLite then reads a journal from
// its header of 512 bytes on, whatever sector size the journal names; with
// sectors of its own size it passes over a journal shorter than that, such as
// the one a new book's first write leaves when it is cut short before a page
// is journalled, and reads the half-written book as it stands.
int sector_size(sqlite3_file*) { return 512; }
int device_characteristics(sqlite3_file*) { return SQLITE_IOCAP_POWERSAFE_OVERWRITE; }

// Without shared memory: SQLite then reads a log only with the file to itself
// (in exclusive locking mode), its index in memory of its own.
const sqlite3_io_methods methods = {
    .iVersion = 1,
    .xClose = close,
    .xRead = read,
    .xWrite = write,
    .xTruncate = truncate,
    .xSync = sync,
    .xFileSize = file_size,
    .xLock = lock,
    .xUnlock = lock,
    .xCheckReservedLock = check_reserved_lock,
    .xFileControl = file_control,
    .xSectorSize = sector_size,
    .xDeviceCharacteristics = device_characteristics,
    .xShmMap = nullptr,
    .xShmLock = nullptr,
    .xShmBarrier = nullptr,
    .xShmUnmap = nullptr,
    .xFetch = nullptr,
    .xUnfetch = nullptr,
};

}  // namespace

struct OverlayFiles::State {
  sqlite3_vfs vfs{};
  sqlite3_vfs* usual = nullptr;
  std::string name;
  // Every file SQLite named, as it now stands for it; never removed, so that
  // what an open file points to lasts.
  std::map<std::string, std::unique_ptr<Content>> named;
  std::vector<std::unique_ptr<Content>> unnamed;

  static State& of(sqlite3_vfs* vfs) { return *static_cast<State*>(vfs->pAppData); }

  // The file of that name, read from the disk when SQLite first names it.
  Content* content(const char* name) {
    std::unique_ptr<Content>& slot = named[name];
    if (!slot) {
      slot = std::make_unique<Content>();
      if (platform::file_status(name).kind != platform::FileStatus::missing) {
        auto disk = platform::ReadOnlyFile::open(name);
        const auto size = disk ? disk->size() : std::nullopt;
        slot->unreadable = !size;
        if (size) {
          slot->disk = std::move(disk);
          slot->disk_bytes = slot->size = *size;
          slot->exists = true;
        }
      }
    }
    return slot->unreadable ? nullptr : slot.get();
  }

  static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* opened_flags) {
    State& state = of(vfs);
    file->pMethods = nullptr;
    Content* content = nullptr;
    if (name == nullptr) {
      content = state.unnamed.emplace_back(std::make_unique<Content>()).get();
      content->exists = true;
    } else {
      content = state.content(name);
      if (content == nullptr) return SQLITE_CANTOPEN;
      if (!content->exists) {
        if ((flags & SQLITE_OPEN_CREATE) == 0) return SQLITE_CANTOPEN;
        content->exists = true;
      }
    }
    reinterpret_cast<OpenFile*>(file)->content = content;
    file->pMethods = &methods;
    if (opened_flags != nullptr) *opened_flags = flags;
    return SQLITE_OK;
  }

  static int remove(sqlite3_vfs* vfs, const char* name, int) {
    Content* content = of(vfs).content(name);
    if (content != nullptr) content->forget();
    return SQLITE_OK;
  }

  static int access(sqlite3_vfs* vfs, const char* name, int, int* result) {
    const Content* content = of(vfs).content(name);
    *result = content != nullptr && content->exists ? 1 : 0;
    return SQLITE_OK;
  }
};

OverlayFiles::OverlayFiles() : state_(std::make_unique<State>()) {
  static std::atomic<unsigned> made{0};
  state_->usual = sqlite3_vfs_find(nullptr);
  state_->name = "tamerix-overlay-" + std::to_string(++made);
  // Paths, time, randomness and sleep as the usual file system has them.
  state_->vfs = *state_->usual;
  state_->vfs.szOsFile = sizeof(OpenFile);
  state_->vfs.zName = state_->name.c_str();
  state_->vfs.pNext = nullptr;
  state_->vfs.pAppData = state_.get();
  state_->vfs.xOpen = State::open;
  state_->vfs.xDelete = State::remove;
  state_->vfs.xAccess = State::access;
  sqlite3_vfs_register(&state_->vfs, 0);
}

OverlayFiles::~OverlayFiles() { sqlite3_vfs_unregister(&state_->vfs); }

const char* OverlayFiles::name() const { return state_->name.c_str(); }

}  // namespace soleprop
