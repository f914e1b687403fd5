// SPDX-License-Identifier: MIT
// A fresh directory for one test's files, removed with everything in it when
// the test ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace km::host::test {

class TempDir {
 public:
  TempDir() {
    std::filesystem::create_directories(KM_TEST_TMP);
    std::string pattern = std::string(KM_TEST_TMP) + "/run.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    path_ = mkdtemp(name.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

  // A command line's arguments with every "DIR/name" placed in this directory,
  // for tables of cases that cannot know the directory when they are written.
  std::vector<std::string> Place(std::vector<std::string> args) const {
    for (std::string& a : args) {
      if (a.rfind("DIR/", 0) == 0) a = *this / a.substr(4);
    }
    return args;
  }

  // The names in the directory, temporary files included.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace km::host::test
