#pragma once
// What the file in place of the book is, told before the open changes anything.
#include <filesystem>
#include <string>

#include "storage/schema.h"

namespace soleprop {

// What `book` holds as SQLite itself would find it once it has recovered the
// file (played back the journal of a write cut short, or read the log a WAL
// database left without its shared memory), told without changing the file,
// its mode or any file beside it, and without making one in its place. A file
// that is missing or empty is `empty`. Where SQLite would have to recover the
// file first, it recovers it in memory alone (see overlay_files.h), in time and
// memory in proportion to the journal or the log.
//
// Fails, naming the file, when the book or a file SQLite keeps beside it is
// there but no regular file (SQLite would wait for ever on a pipe), and with
// "Ошибка базы: {0}" when SQLite cannot read the file.
DatabaseKind look_at_book(const std::filesystem::path& book);

}  // namespace soleprop
