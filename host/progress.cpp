/*
 * Draws a one-line progress bar on standard error and wipes it again. The caller parses the mode
 * text, asks whether a bar is wanted and hands the answer to the constructor. From then on a
 * disabled bar ignores Update and Finish.
 */
#include "host/progress.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/host_error.h"

namespace kmhost {

ProgressMode ParseProgressMode(const std::string& text) {
  if (text == "auto") return ProgressMode::Auto;
  if (text == "always") return ProgressMode::Always;
  if (text == "never") return ProgressMode::Never;
  throw UsageError("--progress " + text + ": expected auto, always or never");
}

bool ProgressWanted(ProgressMode mode, bool outputIsStdout) {
  switch (mode) {
    case ProgressMode::Always: return true;
    case ProgressMode::Never: return false;
    case ProgressMode::Auto: return !outputIsStdout && isatty(STDERR_FILENO) == 1;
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
  // The first draw and the final frame skip the throttle, so a bar appears at once and ends full.
  if (done < total_ && drawn_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
  lastDraw_ = now;
  Draw(done);
}

void Progress::Draw(int done) {
  constexpr int Width = 30;
  // With 45 of 120 frames done, 45 * 30 / 120 gives 11 marks and 19 dots. done must stay within 0
  // and total_, since both lengths are cast to an unsigned size.
  const int filled = total_ > 0 ? static_cast<int>(static_cast<long long>(done) * Width / total_) : Width;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(Width - filled), '.');
  char rate[64] = "";
  if (done > 0 && seconds > 0.05) {
    const double fps = done / seconds;
    std::snprintf(rate, sizeof rate, ", %.1f fps, %.0f s left", fps, (total_ - done) / fps);
  }
  // The erase sequence removes the tail of a longer earlier line.
  std::fprintf(stderr, "\r[%s] %d/%d frames %.1f s%s\033[K", bar.c_str(), done, total_, seconds,
               rate);
  std::fflush(stderr);
  drawn_ = true;
}

void Progress::Finish() {
  if (!enabled_ || !drawn_) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  drawn_ = false;
}

}  // namespace kmhost
