// SPDX-License-Identifier: MIT
// What the sandbox costs a frame: the project's plug-in rendering into a
// shared frame in-process and through the sandbox, at 640x480 and 1920x1080
// once its fountain is full, and one call's round trip with no work (a
// hook).
//
//   km_sandbox_bench [--benchmark_filter=...] [PLUGIN]
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "host/common/frame_buffer.h"
#include "host/sandbox/sandboxed_plugin.h"
#include "plugin/module.h"

namespace km::host::sandbox {
namespace {

std::string pluginPath = KM_PLUGIN;

// Frames before the fountain holds its steady number of particles.
constexpr int WarmUpFrames = 150;

km::ModuleDescriptor* InProcessDescriptor() {
  static void* handle = dlopen(pluginPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  using QueryFunction = km::ModuleDescriptor* (*)();
  return reinterpret_cast<QueryFunction>(dlsym(handle, "QueryModule"))();
}

void InProcess(benchmark::State& state) {
  km::ModuleDescriptor* d = InProcessDescriptor();
  if (d == nullptr) {
    state.SkipWithError("cannot load the plug-in");
    return;
  }
  const int w = static_cast<int>(state.range(0));
  const int h = static_cast<int>(state.range(1));
  FrameBuffer frame(w, h, w);
  d->init();
  for (int i = 0; i < WarmUpFrames; ++i) d->render(frame.pixels(), w, h, w);
  for (auto _ : state) benchmark::DoNotOptimize(d->render(frame.pixels(), w, h, w));
}

void Sandboxed(benchmark::State& state) {
  SandboxOptions options;
  options.library = pluginPath;
  SandboxedPlugin plugin(options);
  plugin.Query();
  const int w = static_cast<int>(state.range(0));
  const int h = static_cast<int>(state.range(1));
  FrameBuffer frame(w, h, w);
  plugin.Init();
  for (int i = 0; i < WarmUpFrames; ++i) plugin.Render(frame);
  for (auto _ : state) benchmark::DoNotOptimize(plugin.Render(frame));
}

void RoundTrip(benchmark::State& state) {
  SandboxOptions options;
  options.library = pluginPath;
  SandboxedPlugin plugin(options);
  plugin.Query();
  for (auto _ : state) benchmark::DoNotOptimize(plugin.HookA());
}

BENCHMARK(InProcess)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
BENCHMARK(Sandboxed)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
BENCHMARK(RoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace km::host::sandbox

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc > 1) km::host::sandbox::pluginPath = argv[1];
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
