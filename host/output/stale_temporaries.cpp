// SPDX-License-Identifier: MIT
#include "host/output/stale_temporaries.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "host/output/output_target.h"

namespace km::host {
namespace {

constexpr std::size_t RandomPart = 6;  // mkstemp's XXXXXX
constexpr unsigned char PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The file names of a pattern's frames: a fixed beginning and end around the
// number, which is digits (with printf's padding and sign).
struct FrameNames {
  std::string prefix;
  std::string suffix;

  bool Matches(const std::string& name) const {
    if (name.size() <= prefix.size() + suffix.size()) return false;
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
    const std::string number = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    return std::all_of(number.begin(), number.end(), [](char c) {
      return std::isdigit(static_cast<unsigned char>(c)) != 0 || c == ' ' || c == '+' || c == '-';
    });
  }
};

// The run that left a hidden name, or 0 when name is not one: ".FRAME.PID.XXXXXX"
// with FRAME the name of one of pattern's frames.
long WriterOf(const std::string& name, const FrameNames& frames) {
  if (name.size() < 1 + 1 + 1 + 1 + RandomPart || name[0] != '.') return 0;
  const std::size_t randomDot = name.size() - RandomPart - 1;
  if (name[randomDot] != '.') return 0;
  for (std::size_t i = randomDot + 1; i < name.size(); ++i) {
    if (std::isalnum(static_cast<unsigned char>(name[i])) == 0) return 0;
  }
  const std::size_t pidDot = name.rfind('.', randomDot - 1);
  if (pidDot == std::string::npos || pidDot == 0 || pidDot + 1 == randomDot) return 0;
  const std::string pid = name.substr(pidDot + 1, randomDot - pidDot - 1);
  if (pid.size() > 9 || !std::all_of(pid.begin(), pid.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
      })) {
    return 0;
  }
  if (!frames.Matches(name.substr(1, pidDot - 1))) return 0;
  return std::stol(pid);
}

bool Running(long pid) { return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

// Empty, or a PNG's first bytes: what this program writes under the name.
bool LooksLikeOurs(const std::filesystem::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ours = false;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()) {
    unsigned char head[sizeof PngSignature] = {};
    const ssize_t got = read(fd, head, sizeof head);
    ours = st.st_size == 0 ||
           (got == static_cast<ssize_t>(sizeof head) && std::memcmp(head, PngSignature, sizeof head) == 0);
  }
  close(fd);
  return ours;
}

}  // namespace

int RemoveStaleFrameFiles(const std::string& pattern) {
  // Two numbers that differ in every digit mark where the number goes.
  const std::filesystem::path one(FramePath(pattern, 1111111111));
  const std::filesystem::path two(FramePath(pattern, 2222222222));
  // A number in the directory part: each frame has a directory of its own,
  // and there is no one directory to look in.
  if (one.parent_path() != two.parent_path()) return 0;
  const std::string a = one.filename().string();
  const std::string b = two.filename().string();
  std::size_t front = 0;
  while (front < a.size() && front < b.size() && a[front] == b[front]) ++front;
  std::size_t back = 0;
  while (back < a.size() - front && back < b.size() - front &&
         a[a.size() - 1 - back] == b[b.size() - 1 - back]) {
    ++back;
  }
  const FrameNames frames{a.substr(0, front), a.substr(a.size() - back)};
  const std::filesystem::path dir = one.has_parent_path() ? one.parent_path() : ".";

  int removed = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    const std::string name = entry.path().filename().string();
    const long pid = WriterOf(name, frames);
    if (pid <= 0 || pid == static_cast<long>(getpid()) || Running(pid)) continue;
    if (!LooksLikeOurs(entry.path())) continue;
    if (unlink(entry.path().c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace km::host
