// Writes the starting corpus of the statement fuzz run: every test fixture once
// for each kind, behind the byte that chooses kind and column settings.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "import/statement_fixtures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_statement_seeds FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  int written = 0;
  for (const auto& fixture : soleprop::testing::statement_fixtures()) {
    for (const char choice : {'\0', '\1', '\2', '\4'}) {
      const auto path = folder / (fixture.name + "-" + std::to_string(static_cast<int>(choice)));
      std::ofstream file(path, std::ios::binary);
      file.put(choice);
      file.write(fixture.bytes.data(), static_cast<std::streamsize>(fixture.bytes.size()));
      ++written;
    }
  }
  std::printf("%d seeds in %s\n", written, folder.c_str());
  return 0;
}
