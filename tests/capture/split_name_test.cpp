// The names of a capture's split files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/split_name.h"

namespace {

// Feeds each result back in as the next input, with one mode variable carried through the run, so
// names[i] depends on the i calls before it and a call cannot be skipped.
std::vector<std::string> splits(std::string name, int count) {
  int mode = SPLIT_NONE;
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    next_split_name(name, mode);
    names.push_back(name);
  }
  return names;
}

TEST(SplitName, MovieContinuesAToZThenZA) {
  const std::vector<std::string> names = splits("dir.d/movie.avi", 28);
  EXPECT_EQ(names[0], "dir.d/movieA.avi");
  EXPECT_EQ(names[1], "dir.d/movieB.avi");
  // Up to here the last letter is replaced; once it is Z the next call keeps it and appends A.
  EXPECT_EQ(names[24], "dir.d/movieY.avi");
  EXPECT_EQ(names[25], "dir.d/movieZ.avi");
  EXPECT_EQ(names[26], "dir.d/movieZA.avi");
  EXPECT_EQ(names[27], "dir.d/movieZB.avi");
}

TEST(SplitName, TheExtensionKeepsItsLettersAndShortNamesWork) {
  EXPECT_EQ(splits("RUN.AVI", 2), (std::vector<std::string>{"RUNA.AVI", "RUNB.AVI"}));
  EXPECT_EQ(splits(".avi", 2), (std::vector<std::string>{"A.avi", "B.avi"}));
}

}  // namespace
