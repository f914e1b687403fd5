// SPDX-License-Identifier: MIT
// Options that several commands share: which visual to drive, the surface
// size and what the host fills its buffer with.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "host/output/background.h"
#include "host/pipeline/frame_rate.h"
#include "host/plugin_host/module_source.h"
#include "host/sandbox/protections.h"
#include "raster/frame_side.h"

namespace km::host {

struct SurfaceSize {
  int width = 640;
  int height = 480;
};

// Parses "WxH" with both from 1 to MaxFrameSide. Throws HostError naming
// `option`.
SurfaceSize ParseSize(const std::string& text, const std::string& option);

// Throws HostError when height rows of pitch words would exceed what the host
// allocates for a frame (MaxFrameSide squared words, 1 GiB).
void CheckBufferSize(int pitch, int height);

struct SourceOptions {
  std::string plugin;  // empty: the plug-in beside the program
  std::uint32_t seed = 0;
  bool noSandbox = false;
  CLI::Option* pluginOption = nullptr;
  CLI::Option* seedOption = nullptr;
  CLI::Option* noSandboxOption = nullptr;
};

// --plugin LIBRARY, --no-sandbox and --seed N.
void AddSourceOptions(CLI::App* command, SourceOptions& options);

// Which visual a run drives: the built-in library with a seed, a plug-in
// file, or (neither) the plug-in beside the program.
struct SourcePlan {
  std::optional<std::uint32_t> seed;
  std::string plugin;
  // A library given by --plugin runs in a sandboxed child unless
  // --no-sandbox says it is trusted; the built-in library and the plug-in
  // beside the program are the program's own and run in-process.
  bool sandboxed = false;

  std::string Describe() const;
};

// Throws UsageError when --seed was given with --plugin (only the built-in
// library can be seeded) or --no-sandbox without it.
SourcePlan PlanSource(const SourceOptions& options);

// The loaded plug-in, or the built-in library when a seed was given. A
// sandboxed plug-in's missing protections are warned of, and with verbose
// the ones in force are listed; its child may map frames of up to
// frameBytes besides its own needs. `meanwhile`, when given, is the caller's
// own setting up, done while a sandbox's child locks itself down and loads
// the library. Throws HostError. Called before the run starts threads of
// its own (a sandbox's child is a fork of the program).
ModuleSource OpenSource(const SourcePlan& plan, bool verbose, std::uint64_t frameBytes,
                        const std::function<void()>& meanwhile = {});

struct FillOptions {
  std::string background = "black";
  bool keep = false;
  CLI::Option* backgroundOption = nullptr;
};

// --background black|checker|FILE.png and --keep.
void AddFillOptions(CLI::App* command, FillOptions& options);

// The background to fill with. Throws HostError when --keep and --background
// were both given, or the background file cannot be read.
Background OpenBackground(const FillOptions& options);

// Warns of each protection a sandbox lacks; with verbose, lists the ones in
// force too.
void ReportProtections(const std::vector<sandbox::ProtectionStatus>& statuses, bool verbose);

// A CLI11 check that takes whole numbers from low to high and names them in
// its message.
CLI::Validator WholeRange(long long low, long long high);

// A frame rate as ParseFrameRate takes it (60, 29.97, 30000/1001), for
// commands that check it as the option is read.
CLI::Validator FrameRateCheck();

// " (default VALUE)", for help texts that print the value the options
// struct starts with.
std::string DefaultIs(const std::string& value);
std::string DefaultIs(long long value);

}  // namespace km::host
