/*
 * Checks digests against known values, random bytes for length and variation, and the data
 * folder's choice against edited environment variables. The first two tests leave no state behind.
 * The folder test changes XDG_DATA_HOME and HOME for the whole process, so it saves them first and
 * sets them again as its last step.
 */
#include "platform/crypto.h"

#include <gtest/gtest.h>

#include "core/text_functions.h"
#include "platform/folders.h"

namespace soleprop::platform {
namespace {

TEST(Crypto, Sha256OfKnownTexts) {
  EXPECT_EQ(to_hex(*sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(to_hex(*sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // These 56 bytes leave 8 in a 64-byte block, too few for SHA-256's end marker and length, so
  // padding spills into a second block.
  EXPECT_EQ(to_hex(*sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(to_hex(*sha256(std::string(1000000, 'a'))),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Crypto, RandomBytesAreFullAndDiffer) {
  const auto a = random_bytes(24);
  const auto b = random_bytes(24);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 24u);
  EXPECT_NE(*a, *b);
}

TEST(Folders, DataFolderFromTheEnvironment) {
  const char* saved_xdg = std::getenv("XDG_DATA_HOME");
  // Copied because setenv may invalidate getenv's pointer; later saved_xdg is only tested for
  // null.
  const std::string xdg = saved_xdg ? saved_xdg : "";
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("XDG_DATA_HOME", "/tmp/xdg-data", 1);
  EXPECT_EQ(local_app_data_folder(), std::filesystem::path("/tmp/xdg-data"));
  // A relative XDG_DATA_HOME is passed over, so HOME decides.
  setenv("XDG_DATA_HOME", "relative/path", 1);
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(local_app_data_folder(), std::filesystem::path("/home/someone/.local/share"));
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  EXPECT_FALSE(local_app_data_folder().has_value());
  if (saved_xdg) setenv("XDG_DATA_HOME", xdg.c_str(), 1);
  setenv("HOME", home.c_str(), 1);
}

}  // namespace
}  // namespace soleprop::platform
