#include "host/atomic_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "host/host_error.h"

namespace kmhost {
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

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)) {
  const std::filesystem::path target(path_);
  const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
  // A dot name, so a half-written file is hidden from a directory listing.
  std::string hidden = ".";
  hidden += target.filename().string();
  hidden += ".XXXXXX";
  const std::string pattern = (dir / hidden).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) throw HostError(path_ + ": cannot create a file in " + dir.string() + ": " + Reason());
  temporary_ = name.data();
  fchmod(fd, static_cast<mode_t>(0666 & ~processUmask));
  stream_ = fdopen(fd, "wb");
  if (stream_ == nullptr) {
    const std::string reason = Reason();
    close(fd);
    std::remove(temporary_.c_str());
    throw HostError(path_ + ": " + reason);
  }
}

AtomicFile::~AtomicFile() {
  if (stream_ != nullptr) std::fclose(stream_);
  if (!committed_) std::remove(temporary_.c_str());
}

void AtomicFile::Commit() {
  const bool flushed = std::fflush(stream_) == 0 && !std::ferror(stream_);
  const std::string flushReason = Reason();
  const int closed = std::fclose(stream_);
  stream_ = nullptr;
  if (!flushed) throw HostError(path_ + ": write failed: " + flushReason);
  if (closed != 0) throw HostError(path_ + ": write failed: " + Reason());
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    throw HostError(path_ + ": cannot replace the file: " + Reason());
  }
  committed_ = true;
}

}  // namespace kmhost
