// SPDX-License-Identifier: MIT
// The project's own plug-in through the sandbox draws the very frames it
// draws in-process, padding and guard words included, and the sandbox says
// what it has in force.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sched.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <ctime>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include "host/sandbox/sandboxed_plugin.h"
#include "plugin/module.h"

namespace km::host::sandbox::test {
namespace {

struct Geometry {
  int width, height, pitch, frames;
  std::size_t buffers;  // drawn into in turn, as the render command's ring is
};

// A small frame with row padding over the particles' whole life and past
// it, in three buffers; more buffers than the child keeps mapped at once;
// a full-HD one for the first frames.
const Geometry Geometries[] = {
    {161, 97, 170, 360, 3}, {33, 17, 40, 60, FrameSlots + 3}, {1920, 1080, 1920, 12, 1}};

class InProcess {
 public:
  InProcess() : handle_(dlopen(KM_PLUGIN, RTLD_NOW | RTLD_LOCAL)) {}
  ~InProcess() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  km::ModuleDescriptor* Query() const {
    using QueryFunction = km::ModuleDescriptor* (*)();
    return handle_ != nullptr ? reinterpret_cast<QueryFunction>(dlsym(handle_, "QueryModule"))() : nullptr;
  }

 private:
  void* handle_;
};

// The whole buffers, guards included.
bool SameMemory(const FrameBuffer& a, const FrameBuffer& b) {
  return a.memory().bytes() == b.memory().bytes() &&
         std::memcmp(a.memory().data(), b.memory().data(), a.memory().bytes()) == 0;
}

TEST(OwnPlugin, DrawsTheSameFramesInTheSandboxAsInProcess) {
  const InProcess local;
  km::ModuleDescriptor* d = local.Query();
  ASSERT_NE(d, nullptr);
  SandboxOptions options;
  options.library = KM_PLUGIN;
  SandboxedPlugin sandboxed(options);
  EXPECT_NE(sandboxed.Query(), 0u);

  for (const Geometry& g : Geometries) {
    SCOPED_TRACE(std::to_string(g.width) + "x" + std::to_string(g.height));
    // Both seed from the clock's second: both inits in the same one.
    std::time_t before;
    do {
      before = std::time(nullptr);
      ASSERT_EQ(d->init(), 500);
      ASSERT_EQ(sandboxed.Init(), 500);
    } while (std::time(nullptr) != before);
    std::vector<std::unique_ptr<FrameBuffer>> mine, theirs;
    for (std::size_t b = 0; b < g.buffers; ++b) {
      mine.push_back(std::make_unique<FrameBuffer>(g.width, g.height, g.pitch));
      theirs.push_back(std::make_unique<FrameBuffer>(g.width, g.height, g.pitch));
    }
    for (int f = 1; f <= g.frames; ++f) {
      const std::size_t b = static_cast<std::size_t>(f) % g.buffers;
      ASSERT_EQ(d->render(mine[b]->pixels(), g.width, g.height, g.pitch), 1);
      ASSERT_EQ(sandboxed.Render(*theirs[b]), 1);
      ASSERT_TRUE(SameMemory(*mine[b], *theirs[b])) << "frame " << f;
      ASSERT_TRUE(theirs[b]->GuardsIntact()) << "frame " << f;
    }
  }
}

// A path relative to the working directory, or a bare name there, is the
// file the user means, as in-process.
TEST(OwnPlugin, LoadsByAPathRelativeToTheWorkingDirectory) {
  const std::filesystem::path plugin(KM_PLUGIN);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(plugin.parent_path().parent_path());
  const std::filesystem::path below = plugin.parent_path().filename() / plugin.filename();
  const std::filesystem::path roundabout = std::filesystem::path(".") / below.parent_path() / ".." / below;
  for (const std::string& name : {below.string(), roundabout.string()}) {
    SCOPED_TRACE(name);
    SandboxOptions options;
    options.library = name;
    EXPECT_NO_THROW(SandboxedPlugin(options).Query());
  }
  std::filesystem::current_path(plugin.parent_path());
  SandboxOptions bare;
  bare.library = plugin.filename().string();
  EXPECT_NO_THROW(SandboxedPlugin(bare).Query());
  std::filesystem::current_path(before);
}

// The processors a process may run on.
cpu_set_t Affinity(pid_t pid) {
  cpu_set_t set;
  CPU_ZERO(&set);
  EXPECT_EQ(sched_getaffinity(pid, sizeof set, &set), 0);
  return set;
}

// The child waits on the processor of the thread that calls it, and moves
// when that thread has moved: a request and its answer are a switch
// between the two processes there, not a wake-up of another processor.
TEST(OwnPlugin, RunsOnTheProcessorOfTheThreadThatCallsIt) {
  const cpu_set_t allowed = Affinity(0);
  SandboxOptions options;
  options.library = KM_PLUGIN;
  SandboxedPlugin sandboxed(options);
  sandboxed.Query();
  std::vector<int> processors;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) processors.push_back(cpu);
  }
  // Each allowed processor in turn (the first two are enough), this thread
  // held there for the call.
  for (std::size_t i = 0; i < processors.size() && i < 2; ++i) {
    SCOPED_TRACE("processor " + std::to_string(processors[i]));
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processors[i], &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(sandboxed.HookA(), 1);
    const cpu_set_t child = Affinity(sandboxed.child());
    EXPECT_TRUE(CPU_EQUAL(&child, &one));
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
}

// The host does not wait for the child's end, but no child outlives it as a
// zombie either: whether the child was released after its last call, was
// idle, or was still setting itself up, it is gone soon after.
TEST(OwnPlugin, LeavesNoProcessBehind) {
  enum class End { Released, Idle, Starting };
  for (const End end : {End::Released, End::Idle, End::Starting}) {
    SCOPED_TRACE(static_cast<int>(end));
    pid_t child = -1;
    {
      SandboxOptions options;
      options.library = KM_PLUGIN;
      SandboxedPlugin sandboxed(options);
      child = sandboxed.child();
      if (end != End::Starting) {
        EXPECT_NE(sandboxed.Query(), 0u);
      }
      if (end == End::Released) sandboxed.Release();
    }
    const std::filesystem::path entry = "/proc/" + std::to_string(child);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::filesystem::exists(entry) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(std::filesystem::exists(entry)) << "the child is still there, or a zombie";
  }
}

// Lists what this machine gives the sandbox, so a run's log says which
// protections the other tests had.
TEST(OwnPlugin, ReportsEveryProtection) {
  SandboxOptions options;
  options.library = KM_PLUGIN;
  SandboxedPlugin sandboxed(options);
  ASSERT_EQ(sandboxed.protections().size(), Protections.size());
  for (const ProtectionStatus& s : sandboxed.protections()) {
    std::cout << (s.inForce ? InForceLine(s) : UnavailableLine(s)) << '\n';
  }
}

}  // namespace
}  // namespace km::host::sandbox::test
