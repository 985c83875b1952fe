// A write past the file-size limit of the process (ulimit -f) fails as a
// write onto a full disk fails, with an error the program names (EFBIG),
// instead of ending the process by SIGXFSZ with its window and without a
// word, its book's journal left hot and a temporary file beside a save.
#include <csignal>

// Set as the process starts, in every program that links the core (the linker
// is told to keep this object), before any thread exists.
extern "C" const bool tamerix_file_size_limit_set = [] {
  std::signal(SIGXFSZ, SIG_IGN);
  return true;
}();
