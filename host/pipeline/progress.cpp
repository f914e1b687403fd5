// SPDX-License-Identifier: MIT
#include "host/pipeline/progress.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <cstdio>
#include <string>

#include "host/common/host_error.h"

namespace km::host {

ProgressMode ParseProgressMode(const std::string& text) {
  if (text == "auto") return ProgressMode::Auto;
  if (text == "always") return ProgressMode::Always;
  if (text == "never") return ProgressMode::Never;
  throw UsageError("--progress " + text + ": expected auto, always or never");
}

namespace {

// Whether the program reading standard output (ffmpeg, a player) may draw
// on the terminal standard error goes to: some other process holding the
// same pipe has its standard error there, or the reader cannot be found.
// A file on standard output has no reader to fight with.
bool ReaderMayShareTerminal() {
  struct stat out {};
  struct stat err {};
  // When either stream cannot be examined, sharing is assumed, and Auto mode then draws no bar.
  if (fstat(STDOUT_FILENO, &out) != 0 || fstat(STDERR_FILENO, &err) != 0) return true;
  if (S_ISREG(out.st_mode) || S_ISBLK(out.st_mode)) return false;
  // Only a pipe can be traced to its reader below; a socket or character device counts as possibly
  // shared.
  if (!S_ISFIFO(out.st_mode)) return true;
  // Linux shows an open pipe under /proc/PID/fd as a link to this text, so the inode number is
  // enough to recognise its other holders.
  const std::string pipe = "pipe:[" + std::to_string(out.st_ino) + "]";
  const std::string self = std::to_string(getpid());
  bool found = false;
  std::error_code error;
  for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
    const std::string pid = process.path().filename().string();
    // This process holds the pipe as well and would match its own terminal, so it is left out.
    // Entries of /proc that are not numbers are not processes.
    if (pid == self || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code denied;
    // With the error code, a directory that may not be opened gives an empty loop instead of an
    // exception.
    for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", denied)) {
      std::error_code unreadable;
      if (std::filesystem::read_symlink(fd.path(), unreadable).string() != pipe) continue;
      found = true;
      struct stat theirs {};
      // stat follows the link of descriptor 2 to the file itself, and device and inode together
      // identify it. A failure here counts as sharing.
      if (stat((process.path() / "fd" / "2").c_str(), &theirs) != 0 ||
          (theirs.st_dev == err.st_dev && theirs.st_ino == err.st_ino)) {
        return true;
      }
      // One match settles this process, but others may hold the same pipe, so the outer loop goes
      // on.
      break;
    }
  }
  return !found;
}

}  // namespace

bool ProgressWanted(ProgressMode mode, bool outputIsStdout) {
  switch (mode) {
    case ProgressMode::Always: return true;
    case ProgressMode::Never: return false;
    case ProgressMode::Auto:
      // The terminal test comes first, so /proc is searched only when a bar could be drawn and the
      // output goes to standard output.
      return isatty(STDERR_FILENO) == 1 && !(outputIsStdout && ReaderMayShareTerminal());
  }
  return false;
}

Progress::Progress(int total, bool enabled)
    : total_(total),
      enabled_(enabled),
      start_(std::chrono::steady_clock::now()),
      lastDraw_(start_) {}

Progress::~Progress() { Finish(); }

void Progress::Update(int done) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  // drawn_ lets the first call draw at once, and the last frame skips the time limit so that the
  // bar reaches its full count.
  if (done < total_ && drawn_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
  lastDraw_ = now;
  Draw(done);
}

void Progress::Draw(int done) {
  constexpr int Width = 30;
  // 45 frames of 90 fill 15 of the 30 places, and the wider type keeps done * Width from
  // overflowing. done must stay between 0 and total_, because both parts of the bar become string
  // sizes.
  const int filled = total_ > 0 ? static_cast<int>(static_cast<long long>(done) * Width / total_) : Width;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(Width - filled), '.');
  char rate[64] = "";
  // Both divisions need a nonzero divisor, so the rate waits for a first frame and some elapsed
  // time. 50 of 150 frames in 2 s give 25 fps and 4 s left.
  if (done > 0 && seconds > 0) {
    const double fps = done / seconds;
    std::snprintf(rate, sizeof rate, ", %.1f fps, %.0f s left", fps, (total_ - done) / fps);
  }
  // The carriage return redraws over the old line, and the closing escape sequence erases what a
  // longer text left behind.
  std::fprintf(stderr, "\r[%s] %d/%d frames %.1f s%s\033[K", bar.c_str(), done, total_, seconds,
               rate);
  std::fflush(stderr);
  drawn_ = true;
}

void Progress::Finish() {
  // Clearing drawn_ below means that the destructor writes nothing after an explicit Finish,
  // unless Update has drawn again.
  if (!enabled_ || !drawn_) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  drawn_ = false;
}

}  // namespace km::host
