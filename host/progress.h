// A progress bar on standard error, drawn only when standard error is a
// terminal, so logs and pipes get the plain messages alone.
#pragma once

#include <chrono>

namespace kmhost {

class Progress {
 public:
  explicit Progress(int total);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // done frames of total are finished; redraws at most ten times a second.
  void Update(int done);
  // Clears the bar's line.
  void Finish();

 private:
  void Draw(int done);
  int total_;
  bool enabled_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace kmhost
