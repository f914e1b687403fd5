// SPDX-License-Identifier: MIT
// A plug-in library run in a locked-down child process (lockdown.h), driven
// by requests over a socket pair, with each frame's render rung through a
// page the two share (call_channel.h), and drawing into the host's frame
// buffers, which are shared memory. The host learns of every forbidden
// call, crash, exit or hang as an error naming the call it happened in.
// What the child's addresses point at is the host's to read from outside
// (process_vm_readv on child()), never the child's to send.
//
// Start one before the program starts threads of its own: the child is a
// fork of the whole process.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <chrono>
#include <string>
#include <vector>

#include "host/common/frame_buffer.h"
#include "host/common/host_error.h"
#include "host/sandbox/call_channel.h"
#include "host/sandbox/protections.h"
#include "host/sandbox/protocol.h"
#include "host/sandbox/resource_limits.h"

namespace km::host::sandbox {

struct SandboxOptions {
  std::string library;
  int timeoutSeconds = 20;  // for each call into the plug-in
  // When true, timeoutSeconds bounds the whole life of the sandbox, every
  // call together (inspect's deadline) rather than each call.
  bool timeoutBoundsAll = false;
  // The frames are mapped after the limit is set, so the address space
  // allowed on top of the child's own covers them and the plug-in's needs.
  ResourcePlan resources{512ull << 20, 0};
  ProtectionSet protections = AllProtections;
};

// The plug-in broke a rule of the sandbox, crashed, ended its process or
// stopped answering; what() says which and in which call. The child is gone.
class PluginStopped : public HostError {
 public:
  using HostError::HostError;
};


class SandboxedPlugin {
 public:
  // Starts the child and asks it to lock itself down, load the library and
  // find its QueryModule; the caller goes on meanwhile. Throws HostError
  // when no child can be started.
  explicit SandboxedPlugin(const SandboxOptions& options);
  ~SandboxedPlugin();
  SandboxedPlugin(const SandboxedPlugin&) = delete;
  SandboxedPlugin& operator=(const SandboxedPlugin&) = delete;

  // Waits until the child is locked down and has loaded the library; the
  // first of the calls below that needs it does so too. Throws HostError
  // (PluginStopped when the library's own code was at fault while loading).
  void AwaitLoaded();

  // What the child has in force.
  const std::vector<ProtectionStatus>& protections();

  // The address of QueryModule in the child.
  std::uintptr_t queryAddress();

  // Each call below names itself in its errors with `during` ("calling
  // init"), as a command that makes several such calls words them.

  // Calls QueryModule; the descriptor's address in the child. The other
  // calls use the descriptor the child last had from QueryModule.
  std::uintptr_t Query(const std::string& during = "calling QueryModule");
  std::int32_t Init(const std::string& during = "calling init");
  std::int32_t HookA(const std::string& during = "calling hookA");
  std::int32_t HookB(const std::string& during = "calling hookB");
  // One frame drawn by the plug-in into frame's shared memory (passed to the
  // child the first time, and kept there for the frames that follow); the
  // frames since the last Init are counted for the errors ("calling render
  // (frame 3)").
  std::int32_t Render(FrameBuffer& frame);

  // No more calls will be made: the child is told to end and left to it,
  // while the host finishes its own work; the destructor collects it.
  // Calls after this one throw PluginStopped.
  void Release();

  pid_t child() const { return child_; }
  const std::string& library() const { return library_; }

 private:
  std::int32_t Call(Request& request, const std::string& during, int passFd = -1);
  void BeginCall();
  void Ring(Posted posted);
  bool AwaitRendered();
  std::string RenderCall() const;
  std::string NoAnswer() const;
  std::int32_t Await(const std::string& during);
  [[noreturn]] void Stop(const std::string& failure, const std::string& during);
  [[noreturn]] void Stopped(const Answer& answer, const std::string& during);
  void Reap(bool wait);
  void Reap(std::chrono::steady_clock::time_point until);
  int WaitMs() const;
  void KeepChildBeside();
  void LetChildGo();
  void Kill();

  std::string library_;
  int timeoutMs_;
  bool timeoutBoundsAll_;
  std::chrono::steady_clock::time_point deadline_;
  pid_t child_ = -1;
  int socket_ = -1;
  int notifyFd_ = -1;  // the child's filter's listener
  int pidFd_ = -1;     // readable once the child has ended
  // The processor the child was last put on (KeepChildBeside), and whether
  // the system lets it be put there.
  int childProcessor_ = -1;
  bool followProcessor_ = true;
  bool running_ = false;
  bool released_ = false;
  bool starting_ = false;  // the answers to the start and the load are still to be read
  bool loadSent_ = false;
  int waitStatus_ = 0;
  std::vector<ProtectionStatus> protections_;
  std::uintptr_t queryAddress_ = 0;
  // The frame each of the child's slots holds, by SharedMemory::id, and the
  // slot the next new frame takes.
  std::uint64_t slotFrames_[FrameSlots] = {};
  CallChannel* channel_ = nullptr;
  std::uint32_t bell_ = 0;  // the bell last rung
  std::uint32_t nextSlot_ = 0;
  long long framesSinceInit_ = 0;
  Answer last_;
};

}  // namespace km::host::sandbox
