// SPDX-License-Identifier: MIT
// A progress bar on standard error: frames done, the rate and the time left.
// By default it is drawn only when standard error is a terminal, and not
// when the frames go through a pipe to a reader (ffmpeg, a player) whose own
// standard error is that terminal too: the two would overwrite each other.
#pragma once

#include <chrono>
#include <string>

namespace km::host {

enum class ProgressMode { Auto, Always, Never };

// "auto", "always" or "never". Throws UsageError naming --progress.
ProgressMode ParseProgressMode(const std::string& text);

// Whether the bar is drawn in mode, for output to standard output or to
// files.
bool ProgressWanted(ProgressMode mode, bool outputIsStdout);

class Progress {
 public:
  Progress(int total, bool enabled);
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

}  // namespace km::host
