// The fuzzer's seed corpus, replayed in every ordinary and sanitizer build, so that the
// inputs it starts from (and any finding added to the corpus) stay fixed.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "StateHarness.h"

namespace {

std::vector<std::filesystem::path> corpusFiles() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(TOVRAK_STATE_CORPUS))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(StateCorpus, EverySeedRestoresToFiniteInRangeValues) {
  const auto files = corpusFiles();
  ASSERT_FALSE(files.empty()) << "no seed corpus in " << TOVRAK_STATE_CORPUS;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << file;
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    const char* fault = statefuzz::restoreAndCheck(bytes.data(), bytes.size());
    EXPECT_EQ(fault, nullptr) << file.filename() << ": " << (fault ? fault : "");
  }
}

}  // namespace
