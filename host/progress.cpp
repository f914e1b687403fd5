#include "host/progress.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace kmhost {

Progress::Progress(int total)
    : total_(total),
      enabled_(isatty(STDERR_FILENO) == 1),
      start_(std::chrono::steady_clock::now()),
      lastDraw_(start_) {}

Progress::~Progress() { Finish(); }

void Progress::Update(int done) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (done < total_ && drawn_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
  lastDraw_ = now;
  Draw(done);
}

void Progress::Draw(int done) {
  constexpr int Width = 30;
  const int filled = total_ > 0 ? static_cast<int>(static_cast<long long>(done) * Width / total_) : Width;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(Width - filled), '.');
  std::fprintf(stderr, "\r[%s] %d/%d frames %.1f s", bar.c_str(), done, total_, seconds);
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
