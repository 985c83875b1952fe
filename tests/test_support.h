#pragma once
// Shared helpers of the tests.
#include <filesystem>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "translation/translation.h"

namespace soleprop::testing {

// Sets the calling thread's interface language for one scope.
class LanguageScope {
 public:
  explicit LanguageScope(int language) : previous_(i18n::current_language()) { i18n::set_current_language(language); }
  ~LanguageScope() { i18n::set_current_language(previous_); }
  LanguageScope(const LanguageScope&) = delete;
  LanguageScope& operator=(const LanguageScope&) = delete;

 private:
  int previous_;
};

// Sets an environment variable (nothing: unsets it) for one scope.
class EnvironmentScope {
 public:
  EnvironmentScope(const char* name, const char* value) : name_(name) {
    if (const char* saved = std::getenv(name)) previous_ = saved;
    set(value);
  }
  ~EnvironmentScope() { set(previous_ ? previous_->c_str() : nullptr); }
  EnvironmentScope(const EnvironmentScope&) = delete;
  EnvironmentScope& operator=(const EnvironmentScope&) = delete;
  void set(const char* value) const {
    if (value != nullptr) ::setenv(name_, value, 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

// A fresh folder under the system's temporary folder, removed with the object.
class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The text of the exception `action` throws as E, or "<no exception>" / "<other exception: ...>".
template <typename E>
std::string thrown_text(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    // One handler, so that E may be std::exception itself.
    if (dynamic_cast<const E*>(&error) != nullptr) return error.what();
    return std::string("<other exception: ") + error.what() + ">";
  }
  return "<no exception>";
}

// The permission bits of a file or folder (0600 and the like); a link is followed.
inline unsigned mode_of(const std::filesystem::path& path) {
  return static_cast<unsigned>(std::filesystem::status(path).permissions() & std::filesystem::perms::mask);
}

// The id of a process that has ended (a child that exited and was reaped), as
// a killed run of the program leaves in the names of its temporary files.
int ended_process_id();

// A child of the test process, as fork() gives it (0 in the child): a helper
// thread of the parent may hold a lock at the fork, so the child starts helper
// threads of its own.
int forked_process();

// What `report` returns, run in a child process of its own (whose peak of
// memory is its own from the fork on, which earlier tests cannot hide), or
// "<the child failed>" when it gives nothing, throws or fails an assertion.
std::string in_child_process(const std::function<std::string()>& report);

// The UTF-16 bytes of a text, without a byte-order mark.
inline std::string utf16_bytes(std::u16string_view text, bool little_endian) {
  std::string bytes;
  for (const char16_t c : text) {
    const char low = static_cast<char>(c & 0xFF);
    const char high = static_cast<char>(c >> 8);
    bytes += little_endian ? std::string{low, high} : std::string{high, low};
  }
  return bytes;
}

// The names of a folder's entries, sorted.
std::vector<std::string> names_in(const std::filesystem::path& folder);

// The JSON text of `levels` objects, one inside the other: {"a":{"a":…1…}}.
inline std::string nested_objects(std::size_t levels) {
  std::string text;
  text.reserve(levels * 6 + 1);
  for (std::size_t i = 0; i < levels; ++i) text += "{\"a\":";
  text += '1';
  text.append(levels, '}');
  return text;
}

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);

}  // namespace soleprop::testing
