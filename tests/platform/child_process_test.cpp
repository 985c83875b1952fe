// The tests' own runner of a child process: nothing that fails in the child
// runs on into the rest of the test program there while the parent waits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>

#include "test_support.h"

namespace soleprop {
namespace {

TEST(ChildProcess, AFailureInTheChildEndsItThereAndReadsAsFailed) {
  testing::TemporaryFolder folder;
  const auto escaped = folder.path() / "escaped";
  const auto run = [&](const std::function<std::string()>& report) {
    try {
      return testing::in_child_process(report);
    } catch (...) {
      // Only a child that the exception left gets here.
      testing::write_file(escaped, "thrown");
      _exit(0);
    }
  };
  EXPECT_EQ(run([] { return std::string("text"); }), "text");
  EXPECT_EQ(run([]() -> std::string { throw std::runtime_error("thrown in the child"); }), "<the child failed>");
  EXPECT_EQ(run([] {
              ADD_FAILURE() << "(a failure in the child, expected here)";
              return std::string("text");
            }),
            "<the child failed>");
  EXPECT_FALSE(std::filesystem::exists(escaped));
}

}  // namespace
}  // namespace soleprop
