// SPDX-License-Identifier: MIT
// The hostile libraries the tests build (hostile_plugin.cpp): each act, done
// once while being loaded and once in the first render, with what the
// sandbox says it tried and which protections stop it.
#pragma once

#include <string>
#include <vector>

#include "host/sandbox/protections.h"

namespace km::host::sandbox::test {

constexpr ProtectionSet Filter = Bit(Protection::SyscallFilter);
constexpr ProtectionSet Files = Bit(Protection::FileAccess);
constexpr ProtectionSet Network = Bit(Protection::NetworkNamespace);
constexpr ProtectionSet Limits = Bit(Protection::ResourceLimits);

// AddressSanitizer's runtime starts a thread with a pipe of its own, the
// first call the sandbox sees then.
#if defined(__SANITIZE_ADDRESS__)
constexpr const char* ThreadStart = "make the system call pipe2";
#else
constexpr const char* ThreadStart = "start a thread (clone)";
#endif

// What the memory hog prints when it got what it asked for.
constexpr char Hogged[] = "got the memory";

struct HostileCase {
  const char* act;        // the library is hostile_<act>_<loaded|render>
  const char* tried;      // what the sandbox reports it tried
  ProtectionSet stoppers; // each of these alone keeps the act from working
  int landlockAbi;        // the Landlock ABI that stops it, when Files is one
};

// The acts with what the report says and which protections stop them. The
// loader-style read is the one act the filter lets through while loading:
// it opens the way the loader does, and Landlock alone refuses it.
inline const HostileCase Cases[] = {
    {"write_cwd", "write a file (openat)", Filter | Files, 1},
    {"write_home", "write a file (openat)", Filter | Files, 1},
    {"write_tmp", "write a file (openat)", Filter | Files, 1},
    {"connect", "open a network socket (socket)", Filter | Files | Network, 4},
    {"shell", "start a process (clone)", Filter | Files, 1},
    {"fork", "start a process (clone)", Filter | Files, 1},
    {"thread", ThreadStart, Filter | Files, 1},
    {"read", "open a file (openat)", Filter | Files, 1},
    {"read_as_loader", "open a file (openat)", Filter | Files, 1},
    {"signal", "send a signal to another process (kill)", Filter | Files, 6},
    // Memory is not a call the filter sees: the limit refuses it, and the
    // plug-in carries on without.
    {"hog", "", Limits, 0},
};

struct HostileRun {
  HostileCase c;
  bool whenLoaded;
  // Where the stopped run says it was.
  std::string when() const {
    return whenLoaded ? "while being loaded" : "while calling render (frame 1)";
  }
  std::string library() const {
    return std::string(KM_HOSTILE_DIR) + "/hostile_" + c.act + (whenLoaded ? "_loaded" : "_render") +
           ".so";
  }
  // The loader-style read while loading gets through the filter.
  ProtectionSet stoppers() const {
    const bool loaderRead = std::string(c.act) == "read_as_loader" && whenLoaded;
    return loaderRead ? c.stoppers & ~Filter : c.stoppers;
  }
};

inline std::vector<HostileRun> AllRuns() {
  std::vector<HostileRun> runs;
  for (const HostileCase& c : Cases) {
    runs.push_back({c, true});
    runs.push_back({c, false});
  }
  return runs;
}

}  // namespace km::host::sandbox::test
