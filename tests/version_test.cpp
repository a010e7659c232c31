// SPDX-License-Identifier: MIT
// The version is stated once, in CMakeLists.txt, and the files that must
// repeat it say the same: the Debian changelog's newest entry, which names
// the package's version, and the release notes' heading.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "version.hpp"

namespace {

std::string first_line(const std::string &file) {
  std::ifstream in(std::string(ORVIK_SOURCE_DIR) + "/" + file);
  std::string line;
  std::getline(in, line);
  return line;
}

TEST(Version, RepeatedAlikeWhereItMustBe) {
  // "orvik (2.7) unstable; urgency=medium": a native package, so no
  // Debian revision follows the version.
  const std::string entry = first_line("debian/changelog");
  EXPECT_EQ(entry.substr(0, entry.find(')') + 1), std::string("orvik (") + ORVIK_VERSION + ")");
  EXPECT_EQ(first_line("NEWS"), std::string("orvik ") + ORVIK_VERSION);
}

}  // namespace
