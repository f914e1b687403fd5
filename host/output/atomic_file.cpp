// SPDX-License-Identifier: MIT
#include "host/output/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "host/common/host_error.h"
#include "host/common/interrupt.h"

namespace km::host {
namespace {

// mkstemp creates its file private to the user; the finished file gets the
// permissions an ordinary new file would, 0666 less the umask. The umask can
// only be read by setting it, so it is read once, before main, while the
// program still has a single thread.
mode_t ReadUmask() {
  const mode_t mask = umask(022);
  umask(mask);
  return mask;
}
const mode_t processUmask = ReadUmask();

std::string Reason() { return std::strerror(errno); }

}  // namespace

std::string HiddenName(const std::string& name) {
  return "." + name + "." + std::to_string(getpid()) + ".XXXXXX";
}

namespace {

// A name in dir that is hidden from a directory listing and unique. It
// carries this process's id, so that a later run can tell the file of a run
// that was killed from that of one still writing.
std::string HiddenPattern(const std::string& dir, const std::string& name) {
  return (std::filesystem::path(dir) / HiddenName(name)).string();
}

int MakeTemporary(std::string* pattern) {
  std::vector<char> name(pattern->begin(), pattern->end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd >= 0) *pattern = name.data();
  return fd;
}

}  // namespace

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)) {
  const std::filesystem::path target(path_);
  const std::string dir = target.has_parent_path() ? target.parent_path().string() : ".";
  struct stat st {};
  if (stat(path_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    throw HostError(path_ + ": is a directory; give a file name");
  }
  int fd = OpenUnnamed(dir);
  if (fd < 0) fd = OpenNamed(dir, target.filename().string());
  stream_ = fdopen(fd, "wb");
  if (stream_ == nullptr) {
    const std::string reason = Reason();
    close(fd);
    Forget();
    throw HostError(path_ + ": " + reason);
  }
}

int AtomicFile::OpenUnnamed(const std::string& dir) {
#if defined(O_TMPFILE)
  const int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd >= 0) {
    unnamed_ = true;
    return fd;
  }
  // Filesystems without unnamed files say so with EOPNOTSUPP (or EISDIR on
  // old kernels); every other error is the directory's and is reported the
  // way the named fallback reports it.
#endif
  return -1;
}

int AtomicFile::OpenNamed(const std::string& dir, const std::string& hidden) {
  std::string name = HiddenPattern(dir, hidden);
  const int fd = MakeTemporary(&name);
  if (fd < 0) throw HostError(path_ + ": cannot create a file in " + dir + ": " + Reason());
  temporary_ = name;
  slot_ = RegisterTemporaryFile(temporary_.c_str());
  fchmod(fd, static_cast<mode_t>(0666 & ~processUmask));
  return fd;
}

void AtomicFile::Forget() {
  UnregisterTemporaryFile(slot_);
  slot_ = -1;
  if (!temporary_.empty()) std::remove(temporary_.c_str());
  temporary_.clear();
}

AtomicFile::~AtomicFile() {
  if (stream_ != nullptr) std::fclose(stream_);
  if (!committed_) Forget();
}

void AtomicFile::Commit() {
  const bool flushed = std::fflush(stream_) == 0 && !std::ferror(stream_);
  const std::string flushReason = Reason();
  if (!flushed) throw HostError(path_ + ": write failed: " + flushReason);
  // An interrupt during the final encode leaves nothing behind, like one
  // between frames.
  CheckInterrupted();
  if (unnamed_) {
    // Where no file has the name yet, the unnamed file takes it in one step
    // and never has another name: nothing is left behind whenever the run
    // is killed.
    const std::string self = "/proc/self/fd/" + std::to_string(fileno(stream_));
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      const int closed = std::fclose(stream_);
      stream_ = nullptr;
      if (closed != 0) {
        const std::string reason = Reason();
        std::remove(path_.c_str());
        throw HostError(path_ + ": write failed: " + reason);
      }
      committed_ = true;
      return;
    }
    if (errno != EEXIST) throw HostError(path_ + ": cannot name the file: " + Reason());
    // A file to replace: the unnamed file gets a hidden name first (linkat
    // will not replace a file), then the rename puts it in place in one step.
    const std::filesystem::path target(path_);
    const std::string dir = target.has_parent_path() ? target.parent_path().string() : ".";
    for (int attempt = 0; attempt < 100 && temporary_.empty(); ++attempt) {
      std::string name = HiddenPattern(dir, target.filename().string());
      const int probe = MakeTemporary(&name);
      if (probe < 0) throw HostError(path_ + ": cannot create a file in " + dir + ": " + Reason());
      close(probe);
      std::remove(name.c_str());
      if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        temporary_ = name;
        slot_ = RegisterTemporaryFile(temporary_.c_str());
      } else if (errno != EEXIST) {
        throw HostError(path_ + ": cannot name the file: " + Reason());
      }
    }
    if (temporary_.empty()) throw HostError(path_ + ": cannot name the file");
  }
  const int closed = std::fclose(stream_);
  stream_ = nullptr;
  if (closed != 0) throw HostError(path_ + ": write failed: " + Reason());
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    throw HostError(path_ + ": cannot replace the file: " + Reason());
  }
  UnregisterTemporaryFile(slot_);
  slot_ = -1;
  committed_ = true;
}

void PrepareSequenceDirectory(const std::string& firstPath) {
  const std::filesystem::path target(firstPath);
  if (!target.has_parent_path()) return;
  const std::filesystem::path dir = target.parent_path();
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) throw HostError(dir.string() + ": cannot create the directory: " + error.message());
  // The first frame's file is opened and dropped: what cannot be created
  // there is reported now rather than after the first frame.
  AtomicFile probe(firstPath);
}

}  // namespace km::host
