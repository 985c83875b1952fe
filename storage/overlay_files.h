#pragma once
// A file system for SQLite under which it may recover a database (play back
// the journal of a write cut short, read a log that has no shared memory
// beside it) without changing any file: each file is read where it stands,
// and only when it is a regular file; whatever SQLite writes, truncates,
// creates or deletes stays in this object's memory and goes with it. No lock
// is taken on the files: whoever uses it tells by other means whether they
// changed meanwhile.
#include <memory>

namespace soleprop {

class OverlayFiles {
 public:
  // Registered with SQLite under a name of its own, for one connection at a
  // time, used on one thread.
  OverlayFiles();
  // Every connection through it must be closed by then.
  ~OverlayFiles();
  OverlayFiles(const OverlayFiles&) = delete;
  OverlayFiles& operator=(const OverlayFiles&) = delete;

  // The name to open a connection with (the last argument of sqlite3_open_v2).
  const char* name() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace soleprop
