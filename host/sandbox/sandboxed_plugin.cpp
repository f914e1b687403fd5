// SPDX-License-Identifier: MIT
#include "host/sandbox/sandboxed_plugin.h"

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <system_error>
#include <thread>

#include "host/sandbox/lockdown.h"
#include "host/sandbox/protocol.h"
#include "host/sandbox/sandbox_child.h"
#include "host/sandbox/violation.h"

namespace km::host::sandbox {
namespace {

// How long a child that closed its end of the socket gets to end before it
// is taken for one that closed it on purpose.
constexpr auto EndingGrace = std::chrono::seconds(2);

// The reason a file cannot be a library at all, before a child is started.
void CheckIsFile(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) throw HostError(path + ": " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) throw HostError(path + ": is a directory, not a library");
}

// The threads that collect ended children's exit statuses, so that nobody
// waits for an end and no zombie is left in a host that lives on. They are
// joined before the next child is forked: a fork while one of them starts
// or ends (holding the allocator's or the thread library's locks) would
// leave the child with those locks taken for ever. One still collecting
// when the program ends is let go with it.
class Reapers {
 public:
  ~Reapers() {
    for (std::thread& t : threads_) t.detach();
  }

  void Add(pid_t child) {
    const std::lock_guard<std::mutex> lock(mutex_);
    try {
      threads_.emplace_back([child] { Collect(child); });
    } catch (const std::system_error&) {
      // No thread to be had: the status is collected now.
      Collect(child);
    }
  }

  void JoinAll() {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

 private:
  static void Collect(pid_t child) {
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }

  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

Reapers& TheReapers() {
  static Reapers reapers;
  return reapers;
}

Request Make(RequestKind kind) {
  Request r;
  r.kind = kind;
  return r;
}

}  // namespace

SandboxedPlugin::SandboxedPlugin(const SandboxOptions& options)
    : library_(options.library),
      timeoutMs_(options.timeoutSeconds * 1000),
      timeoutBoundsAll_(options.timeoutBoundsAll),
      deadline_(std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds)) {
  CheckIsFile(library_);
  TheReapers().JoinAll();
  channel_ = MapCallChannel();
  if (channel_ == nullptr) {
    throw HostError(std::string("cannot map the sandbox's call channel: ") + std::strerror(errno));
  }
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
    UnmapCallChannel(channel_);
    throw HostError(std::string("cannot create the sandbox's socket: ") + std::strerror(errno));
  }
  LockdownPlan plan;
  plan.library = library_;
  plan.resources = options.resources;
  plan.protections = options.protections;
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  child_ = fork();
  if (child_ < 0) {
    close(pair[0]);
    close(pair[1]);
    UnmapCallChannel(channel_);
    throw HostError(std::string("cannot start the sandbox's process: ") + std::strerror(errno));
  }
  if (child_ == 0) {
    close(pair[0]);
    RunSandboxChild(pair[1], plan, channel_);
  }
  // The child's own process group, made here as well so that it exists
  // before it is ever ended.
  setpgid(child_, child_);
  // Readable once the child has ended, so that waiting for its end takes no
  // longer than the end itself. Without one (a kernel before 5.3), the wait
  // looks every few milliseconds.
  pidFd_ = static_cast<int>(syscall(SYS_pidfd_open, child_, 0));
  close(pair[1]);
  socket_ = pair[0];
  running_ = true;

  // The child locks itself down and loads the library while the host goes
  // on with its own setting up (AwaitLoaded): the request waits in the
  // socket until the child reads it, once it is ready. The loader asks for
  // the working directory to place a relative path; the child is given the
  // whole path instead.
  Request load = Make(RequestKind::Load);
  CopyText(load.path, std::filesystem::absolute(library_).lexically_normal().string());
  loadSent_ = SendRequest(socket_, load);
  if (loadSent_) Ring(Posted::Socket);
  starting_ = true;
}

void SandboxedPlugin::AwaitLoaded() {
  if (!starting_) return;
  starting_ = false;
  Answer ready;
  const Wait wait = ReceiveAnswer(socket_, -1, WaitMs(), &ready, &notifyFd_);
  if (wait == Wait::TimedOut) {
    Stop(NoAnswer(), "setting up the sandbox");
  }
  if (wait == Wait::Closed || ready.kind != AnswerKind::Ready) {
    Stop("the sandbox could not be set up", "setting up the sandbox");
  }
  protections_ = DecodeStatuses(ready.text);
  if (!loadSent_) Stop("", "loading the library");
  Await("loading the library");
  queryAddress_ = last_.address;
}

const std::vector<ProtectionStatus>& SandboxedPlugin::protections() {
  AwaitLoaded();
  return protections_;
}

std::uintptr_t SandboxedPlugin::queryAddress() {
  AwaitLoaded();
  return queryAddress_;
}

SandboxedPlugin::~SandboxedPlugin() {
  if (running_) {
    // The child has nothing left to report: whether it was told to end
    // after its last call or waits for the next one, it is ended here and
    // its end (the kernel taking down its copy of the host's memory, several
    // milliseconds) is not waited for. A kill rather than a request, so that
    // nothing of the library runs from here on, whatever it did to the
    // child; its status is collected beside the host.
    LetChildGo();
    Kill();
    TheReapers().Add(child_);
    running_ = false;
  }
  if (socket_ >= 0) close(socket_);
  if (notifyFd_ >= 0) close(notifyFd_);
  if (pidFd_ >= 0) close(pidFd_);
  UnmapCallChannel(channel_);
}

void SandboxedPlugin::Release() {
  if (!running_ || released_) return;
  LetChildGo();
  if (SendRequest(socket_, Make(RequestKind::Quit))) Ring(Posted::Socket);
  released_ = true;
}

// Gives the child back every processor this thread may use, before it is
// told to end: its end (the kernel taking down its copy of the host's
// memory, some milliseconds) then runs on an idle processor while the host
// completes the output, instead of taking turns with it on this one.
void SandboxedPlugin::LetChildGo() {
  if (childProcessor_ < 0) return;
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 &&
      sched_setaffinity(child_, sizeof allowed, &allowed) == 0) {
    childProcessor_ = -1;
  }
}

std::uintptr_t SandboxedPlugin::Query(const std::string& during) {
  Request r = Make(RequestKind::Query);
  Call(r, during);
  return static_cast<std::uintptr_t>(last_.address);
}

std::int32_t SandboxedPlugin::Init(const std::string& during) {
  framesSinceInit_ = 0;
  Request r = Make(RequestKind::Init);
  return Call(r, during);
}

std::int32_t SandboxedPlugin::HookA(const std::string& during) {
  Request r = Make(RequestKind::HookA);
  return Call(r, during);
}

std::int32_t SandboxedPlugin::HookB(const std::string& during) {
  Request r = Make(RequestKind::HookB);
  return Call(r, during);
}

std::int32_t SandboxedPlugin::Render(FrameBuffer& frame) {
  const SharedMemory& memory = frame.memory();
  std::uint32_t slot = 0;
  while (slot < FrameSlots && slotFrames_[slot] != memory.id()) ++slot;
  if (slot == FrameSlots) {
    slot = nextSlot_;
    nextSlot_ = (nextSlot_ + 1) % FrameSlots;
    Request attach = Make(RequestKind::AttachFrame);
    attach.frameSlot = slot;
    attach.frameBytes = memory.bytes();
    attach.pixelOffset = FrameBuffer::PixelOffset;
    slotFrames_[slot] = 0;
    Call(attach, "passing a frame", memory.fd());
    slotFrames_[slot] = memory.id();
  }
  ++framesSinceInit_;
  BeginCall();
  channel_->frameSlot.store(slot, std::memory_order_relaxed);
  channel_->width.store(frame.width(), std::memory_order_relaxed);
  channel_->height.store(frame.height(), std::memory_order_relaxed);
  channel_->pitch.store(frame.pitch(), std::memory_order_relaxed);
  Ring(Posted::Render);
  if (AwaitRendered()) return channel_->value.load(std::memory_order_relaxed);
  // Something came on the socket or the filter's listener instead.
  return Await(RenderCall());
}

// The render call's name in errors, made only for one.
std::string SandboxedPlugin::RenderCall() const {
  return "calling render (frame " + std::to_string(framesSinceInit_) + ")";
}

std::string SandboxedPlugin::NoAnswer() const {
  return "no answer within " + std::to_string(timeoutMs_ / 1000) + " s";
}

// Rings the child's bell for the next request; the fields of a render are
// stored before it. The child is woken only when it has said it sleeps.
void SandboxedPlugin::Ring(Posted posted) {
  bell_ = BellValue(BellNumber(bell_) + 1, posted);
  channel_->bell.store(bell_, std::memory_order_seq_cst);
  if (channel_->childAsleep.load(std::memory_order_seq_cst) != 0) WakeSleepers(channel_->bell);
}

// Sleeps until the render just rung is answered in the channel: true. False
// as soon as the socket or the filter's listener has something to read
// (a failure, a forbidden call, the child's end), which they are looked at
// for every LookMs; the deadline is the call's, as for any answer.
bool SandboxedPlugin::AwaitRendered() {
  constexpr int LookMs = 10;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitMs());
  for (;;) {
    channel_->hostAsleep.store(1, std::memory_order_seq_cst);
    const std::uint32_t answered = channel_->answered.load(std::memory_order_seq_cst);
    if (answered != bell_) SleepWhileEqual(channel_->answered, answered, LookMs);
    channel_->hostAsleep.store(0, std::memory_order_relaxed);
    if (channel_->answered.load(std::memory_order_acquire) == bell_) return true;
    pollfd p[2] = {{socket_, POLLIN, 0}, {notifyFd_, POLLIN, 0}};
    if (poll(p, notifyFd_ >= 0 ? 2 : 1, 0) > 0) return false;
    if (std::chrono::steady_clock::now() >= deadline) {
      Stop(NoAnswer(), RenderCall());
    }
  }
}

// What every call does first: refuses one after the end, waits for the
// library to be loaded and puts the child beside this thread.
void SandboxedPlugin::BeginCall() {
  if (!running_ || released_) throw PluginStopped("the plug-in's sandbox has already ended");
  AwaitLoaded();
  KeepChildBeside();
}

std::int32_t SandboxedPlugin::Call(Request& request, const std::string& during, int passFd) {
  BeginCall();
  if (!SendRequest(socket_, request, passFd)) Stop("", during);
  Ring(Posted::Socket);
  return Await(during);
}

// The answer to the request just sent.
std::int32_t SandboxedPlugin::Await(const std::string& during) {
  const Wait wait = ReceiveAnswer(socket_, notifyFd_, WaitMs(), &last_);
  if (wait == Wait::TimedOut) {
    Stop(NoAnswer(), during);
  }
  if (wait == Wait::Closed) Stop("", during);
  switch (last_.kind) {
    case AnswerKind::Done:
      return last_.value;
    case AnswerKind::Failed:
      // The library could not be used; its own code did nothing wrong that
      // the sandbox saw.
      throw HostError(library_ + ": " + last_.text);
    case AnswerKind::Violation:
      Stopped(last_, during);
    case AnswerKind::Ready:
      break;
  }
  Stop("", during);
}

// Puts the child on the processor this thread runs on, for the calls to
// come. The host waits while the child works, so the two never want a
// processor at once: on one, a request and its answer are a switch from one
// process to the other, and the child draws into the frame where the host
// has just filled it, in that processor's cache. Left to the scheduler, the
// child wakes on another, idle processor, which costs several times the
// switch, and the frame's memory travels between the two caches twice a
// frame. Only when this thread has moved: one check of the processor a call.
void SandboxedPlugin::KeepChildBeside() {
  if (!followProcessor_) return;
  const int cpu = sched_getcpu();
  if (cpu < 0 || cpu == childProcessor_) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  if (sched_setaffinity(child_, sizeof one, &one) == 0) {
    childProcessor_ = cpu;
  } else {
    // Not allowed here (a processor set the child may not use): the
    // scheduler places it, as without.
    followProcessor_ = false;
  }
}

// The child stopped itself, or its filter held it, at a forbidden call.
void SandboxedPlugin::Stopped(const Answer& answer, const std::string& during) {
  Kill();
  Reap(true);
  const std::string what = DescribeViolation(answer.syscall, answer.arguments);
  const std::string when =
      during == "loading the library" ? "while being loaded" : "while " + during;
  throw PluginStopped(library_ + ": the plug-in tried to " + what + " " + when);
}

// The child is gone or will not answer: says how it ended.
void SandboxedPlugin::Stop(const std::string& failure, const std::string& during) {
  std::string how = failure;
  if (how.empty()) {
    // A library may close the descriptors it inherited and go on running:
    // under a deadline for the whole run, only the clock says it is hung.
    if (timeoutBoundsAll_) {
      Reap(deadline_);
    } else {
      Reap(false);
    }
    if (running_ && timeoutBoundsAll_) {
      how = NoAnswer();
      Kill();
      Reap(true);
    } else if (running_) {
      how = "closed the sandbox's connection";
      Kill();
      Reap(true);
    } else if (WIFSIGNALED(waitStatus_) && WTERMSIG(waitStatus_) == SIGSYS) {
      // The filter stopped a call while the library had the sandbox's
      // signal blocked.
      how = "the plug-in was stopped at a forbidden system call";
    } else if (WIFSIGNALED(waitStatus_)) {
      how = std::string("crashed (") + strsignal(WTERMSIG(waitStatus_)) + ")";
    } else {
      // exit() or quick_exit() in the library: whatever status it chose,
      // the run did not finish. Said as the in-process host says it.
      std::string call = during;
      if (call.rfind("calling ", 0) == 0) call = "running " + call.substr(8);
      throw PluginStopped(library_ + ": the plug-in ended the program while " + call);
    }
  } else {
    Kill();
    Reap(true);
  }
  throw PluginStopped(library_ + ": " + how + " while " + during);
}

// How long the next answer may take: the same for each call, or what is
// left of the whole run's time.
int SandboxedPlugin::WaitMs() const {
  if (!timeoutBoundsAll_) return timeoutMs_;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline_ - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Ends the child and anything left in its process group.
void SandboxedPlugin::Kill() {
  kill(-child_, SIGKILL);
  kill(child_, SIGKILL);
}

// Collects the child's exit status: at once when wait is true, else within
// EndingGrace; running_ stays true when it has not ended by then.
void SandboxedPlugin::Reap(bool wait) {
  if (wait) {
    Reap(std::chrono::steady_clock::time_point::max());
  } else {
    Reap(std::chrono::steady_clock::now() + EndingGrace);
  }
}

// The same, waiting until the given time.
void SandboxedPlugin::Reap(std::chrono::steady_clock::time_point deadline) {
  if (!running_) return;
  const bool wait = deadline == std::chrono::steady_clock::time_point::max();
  for (;;) {
    const pid_t r = waitpid(child_, &waitStatus_, wait ? 0 : WNOHANG);
    if (r == child_) {
      running_ = false;
      return;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      running_ = false;
      return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return;
    if (pidFd_ >= 0) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
      pollfd ended{pidFd_, POLLIN, 0};
      (void)poll(&ended, 1, static_cast<int>(std::min<long long>(left, 1000)));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}

}  // namespace km::host::sandbox
