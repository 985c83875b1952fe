// Runs the tests of one folder inside a Qt application object, as the program does;
// the interface tests get a widget application.
#include <QCoreApplication>
#include <gtest/gtest.h>
#ifdef TAMERIX_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
  TestApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/parallel_parts.h"
#include "platform/crypto.h"
#include "test_support.h"

namespace soleprop::testing {

TemporaryFolder::TemporaryFolder() {
  const auto bytes = platform::random_bytes(8);
  std::string name = "tamerix-test-";
  for (const char c : bytes.value()) name += "0123456789abcdef"[static_cast<unsigned char>(c) & 0x0F];
  path_ = std::filesystem::temp_directory_path() / name;
  std::filesystem::create_directories(path_);
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

int ended_process_id() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  if (child < 0 || waitpid(child, nullptr, 0) != child) throw std::runtime_error("cannot start a process");
  return child;
}

int forked_process() { return forked_beside_helpers([] { return static_cast<int>(fork()); }); }

std::string in_child_process(const std::function<std::string()>& report) {
  int ends[2];
  if (pipe(ends) != 0) return "<the child failed>";
  const bool failed_before = ::testing::Test::HasFailure();
  const pid_t child = forked_process();
  if (child == 0) {
    // Nothing may leave the child but its text: an exception or a failed
    // assertion ends it with nothing written, and it never runs on into the
    // rest of the test program while the parent waits for it.
    close(ends[0]);
    try {
      const std::string text = report();
      if (failed_before || !::testing::Test::HasFailure()) (void)!write(ends[1], text.data(), text.size());
    } catch (...) {
    }
    _exit(0);
  }
  close(ends[1]);
  std::string output;
  char buffer[512];
  for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(got));
  close(ends[0]);
  waitpid(child, nullptr, 0);
  return output.empty() ? "<the child failed>" : output;
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace soleprop::testing
