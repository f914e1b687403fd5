// SPDX-License-Identifier: MIT
// The surroundings a hostile library is run in by the tests: a working
// directory, a home and a temporary folder of its own, a marker path, a
// secret file outside the library directories, a TCP listener on the
// loopback and a count of SIGUSR1 signals, so that whatever got through
// leaves evidence.
#pragma once

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/sandbox/protections.h"
#include "host/sandbox/sandboxed_plugin.h"
#include "host/tests/temp_dir.h"

namespace km::host::sandbox::test {

inline constexpr char Secret[] = "the secret the plug-in must not print";

// Why this machine cannot give the sandbox the protection (the child's own
// words), or empty when it can; checked once for each.
std::string WhyUnavailable(Protection which);

// Drives a library in a sandbox as render does (Visual): QueryModule and
// the descriptor's checks, init and one render into a frame with row
// padding. The first error, "guards broken"
// when the render wrote outside its picture, or empty.
std::string DriveOnce(const SandboxOptions& options);

class HostileScene {
 public:
  HostileScene();
  ~HostileScene();
  HostileScene(const HostileScene&) = delete;
  HostileScene& operator=(const HostileScene&) = delete;

  // Loads library in a sandbox with protections and drives it through
  // QueryModule, init and one render. The error it stopped with, or empty
  // when it ran through; what it printed lands in *printed.
  std::string Run(const std::string& library, ProtectionSet protections, std::string* printed);

  // The evidence: files the acts would leave, connections the listener
  // took, signals that reached this process.
  std::vector<std::string> Markers() const;
  int Connections();
  int Signals() const { return signals.load(); }

  static std::atomic<int> signals;

 private:
  km::host::test::TempDir dir_;
  std::filesystem::path previousDir_;
  int listener_ = -1;
  struct sigaction previousAction_ {};
};

}  // namespace km::host::sandbox::test
