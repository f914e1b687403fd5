// SPDX-License-Identifier: MIT
// The options of kaleidomist render, as the command line gives them: the
// values they start with are the defaults --help prints.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "host/cli/common_options.h"

namespace km::host {

// Two seconds at 60 frames a second: particles live 100 frames, so the
// fountain is full by the last one.
inline constexpr int DefaultRenderFrames = 120;
inline constexpr int MaxRenderFrames = 1000000;

struct RenderOptions {
  std::string output;
  std::string size = "640x480";
  int pitch = 0;
  int frames = DefaultRenderFrames;
  std::string duration;
  std::string fps = "60";
  std::string codec;
  int quality = 0;
  bool pad = false;
  long long startNumber = 1;
  std::string jobs = "auto";
  bool sheet = false;
  std::string memory;
  std::string progress = "auto";
  bool quiet = false;
  bool verbose = false;
  bool noOverwrite = false;
  SourceOptions source;
  FillOptions fill;
  CLI::Option* sizeOption = nullptr;
  CLI::Option* pitchOption = nullptr;
  CLI::Option* qualityOption = nullptr;
  CLI::Option* startNumberOption = nullptr;
};

// Adds render's options to its subcommand, reading into options.
void AddRenderOptions(CLI::App* app, RenderOptions& options);

}  // namespace km::host
