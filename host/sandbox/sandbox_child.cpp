// SPDX-License-Identifier: MIT
#include "host/sandbox/sandbox_child.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "host/sandbox/call_channel.h"
#include "host/sandbox/protocol.h"
#include "host/sandbox/syscall_filter.h"
#include "plugin/module.h"

namespace km::host::sandbox {
namespace {

using QueryFunction = km::ModuleDescriptor* (*)();

// Only the standard streams and the socket stay open: nothing the host has
// open (an output file, a window's connection) is the plug-in's business.
void KeepOnlyOwnDescriptors(int socket) {
  if (socket != ChildSocket) {
    dup2(socket, ChildSocket);
  } else {
    fcntl(ChildSocket, F_SETFD, 0);
  }
  close_range(ChildSocket + 1, ~0U, 0);
}

// The host's handlers (interrupts, its own clean-up) belong to the host.
void DefaultSignals() {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

struct Mapping {
  void* base = nullptr;
  std::size_t bytes = 0;
  std::uint64_t pixelOffset = 0;
};

Answer Done(std::int32_t value, std::uint64_t address = 0) {
  Answer a;
  a.kind = AnswerKind::Done;
  a.value = value;
  a.address = address;
  return a;
}

Answer Failed(const std::string& why) {
  Answer a;
  a.kind = AnswerKind::Failed;
  CopyText(a.text, why);
  return a;
}

// dlopen searches the library path for a bare name; a file is meant.
std::string AsFilePath(const std::string& path) {
  return path.find('/') == std::string::npos ? "./" + path : path;
}

class Child {
 public:
  Child(const LockdownPlan& plan, const FrameFilter& frameFilter)
      : plan_(plan), frameFilter_(frameFilter) {}

  Answer Serve(const Request& r, int passedFd) {
    switch (r.kind) {
      case RequestKind::Load:
        return Load(r.path);
      case RequestKind::Query:
        if (query_ == nullptr) return Failed("no library is loaded");
        descriptor_ = query_();
        return Done(0, reinterpret_cast<std::uintptr_t>(descriptor_));
      case RequestKind::Init:
        if (descriptor_ == nullptr) return Failed("no descriptor");
        return Done(descriptor_->init());
      case RequestKind::HookA:
        if (descriptor_ == nullptr) return Failed("no descriptor");
        return Done(descriptor_->hookA());
      case RequestKind::HookB:
        if (descriptor_ == nullptr) return Failed("no descriptor");
        return Done(descriptor_->hookB());
      case RequestKind::AttachFrame:
        return Attach(r, passedFd);
      case RequestKind::Quit:
        break;
    }
    return Failed("unknown request");
  }

  // Why a render into the frame attached in slot, of this size, cannot be
  // made; null when it can.
  const char* CannotRender(std::uint32_t slot, std::int32_t width, std::int32_t height,
                           std::int32_t pitch) const {
    if (descriptor_ == nullptr) return "no descriptor";
    if (slot >= FrameSlots || frames_[slot].base == nullptr) return "no frame is attached";
    const Mapping& frame = frames_[slot];
    const std::uint64_t need =
        frame.pixelOffset + static_cast<std::uint64_t>(pitch) * static_cast<std::uint64_t>(height) * 4;
    if (pitch < width || need > frame.bytes) return "the frame does not fit its memory";
    return nullptr;
  }

  // The render, once CannotRender has found nothing against it.
  std::int32_t Render(std::uint32_t slot, std::int32_t width, std::int32_t height,
                      std::int32_t pitch) {
    const Mapping& frame = frames_[slot];
    auto* pixels = reinterpret_cast<std::uint32_t*>(static_cast<char*>(frame.base) + frame.pixelOffset);
    return descriptor_->render(pixels, width, height, pitch);
  }

 private:
  Answer Load(const std::string& path) {
    const std::string file = AsFilePath(path);
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* message = dlerror();
      std::string reason = message != nullptr ? message : "unknown loader error";
      // dlerror repeats the path in front of its reason; the host says it.
      if (reason.rfind(file + ": ", 0) == 0) reason.erase(0, file.size() + 2);
      return Failed("not a loadable library (" + reason + ")");
    }
    dlerror();
    query_ = reinterpret_cast<QueryFunction>(dlsym(handle, "QueryModule"));
    if (query_ == nullptr) return Failed("the library has no QueryModule export");
    // The constructors have run: from here on nothing opens a file.
    if ((plan_.protections & Bit(Protection::SyscallFilter)) != 0) {
      const std::string failure = InstallFrameFilter(frameFilter_);
      if (!failure.empty()) return Failed("cannot tighten the sandbox: " + failure);
    }
    return Done(0, reinterpret_cast<std::uintptr_t>(query_));
  }

  Answer Attach(const Request& r, int fd) {
    if (fd < 0) return Failed("no frame memory was passed");
    if (r.frameSlot >= FrameSlots) {
      close(fd);
      return Failed("no such frame slot");
    }
    Mapping& slot = frames_[r.frameSlot];
    if (slot.base != nullptr) munmap(slot.base, slot.bytes);
    slot = {};
    void* base = mmap(nullptr, r.frameBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (base == MAP_FAILED) return Failed("cannot map the frame");
    slot = Mapping{base, r.frameBytes, r.pixelOffset};
    return Done(0);
  }

  const LockdownPlan& plan_;
  const FrameFilter& frameFilter_;
  QueryFunction query_ = nullptr;
  km::ModuleDescriptor* descriptor_ = nullptr;
  Mapping frames_[FrameSlots];
};

// The next request's bell, slept for. The host wakes the child only when
// it has said it sleeps.
std::uint32_t AwaitBell(CallChannel& channel, std::uint32_t seen) {
  std::uint32_t bell = channel.bell.load(std::memory_order_acquire);
  while (bell == seen) {
    channel.childAsleep.store(1, std::memory_order_seq_cst);
    if (channel.bell.load(std::memory_order_seq_cst) == seen) SleepWhileEqual(channel.bell, seen, -1);
    channel.childAsleep.store(0, std::memory_order_relaxed);
    bell = channel.bell.load(std::memory_order_acquire);
  }
  return bell;
}

// A render posted in the channel, answered there. One that cannot be made
// is answered on the socket, as every other request is, where the host
// looks while it waits.
void AnswerRender(CallChannel& channel, std::uint32_t bell, Child& child) {
  const std::uint32_t slot = channel.frameSlot.load(std::memory_order_relaxed);
  const std::int32_t width = channel.width.load(std::memory_order_relaxed);
  const std::int32_t height = channel.height.load(std::memory_order_relaxed);
  const std::int32_t pitch = channel.pitch.load(std::memory_order_relaxed);
  if (const char* why = child.CannotRender(slot, width, height, pitch)) {
    if (!SendAnswer(ChildSocket, Failed(why))) _exit(1);
    return;
  }
  channel.value.store(child.Render(slot, width, height, pitch), std::memory_order_relaxed);
  channel.answered.store(bell, std::memory_order_seq_cst);
  if (channel.hostAsleep.load(std::memory_order_seq_cst) != 0) WakeSleepers(channel.answered);
}

}  // namespace

void RunSandboxChild(int socket, const LockdownPlan& lockdown, CallChannel* channel) {
  const pid_t parent = getppid();
  KeepOnlyOwnDescriptors(socket);
  DefaultSignals();
  // Out of the terminal's reach: an interrupt is the host's to handle, and
  // the host ends the child.
  setpgid(0, 0);
  // Gone with the host, whatever the plug-in does.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(1);

  LockdownPlan plan = lockdown;
  plan.socket = ChildSocket;
  const LockdownResult locked = LockDown(plan);
  Answer ready;
  ready.kind = AnswerKind::Ready;
  CopyText(ready.text, EncodeStatuses(locked.statuses));
  // The filter's listener is the host's; none of it stays here.
  if (!SendAnswer(ChildSocket, ready, locked.notifyFd)) _exit(1);
  if (locked.notifyFd >= 0) close(locked.notifyFd);

  Child child(plan, locked.frameFilter);
  std::uint32_t seen = 0;
  for (;;) {
    seen = AwaitBell(*channel, seen);
    if (PostedBy(seen) == Posted::Render) {
      AnswerRender(*channel, seen, child);
      continue;
    }
    int passedFd = -1;
    const std::optional<Request> request = ReceiveRequest(ChildSocket, &passedFd);
    if (!request || request->kind == RequestKind::Quit) _exit(0);
    if (!SendAnswer(ChildSocket, child.Serve(*request, passedFd))) _exit(1);
  }
}

}  // namespace km::host::sandbox
