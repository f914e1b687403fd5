// SPDX-License-Identifier: MIT
// The sandbox's pieces: the shared frame's seals and guards, the words for
// forbidden calls, the protections' way from child to host, and the
// libraries with one flaw each, reported as the in-process host reports
// them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <seccomp.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <vector>

#include "host/common/frame_buffer.h"
#include "host/sandbox/protections.h"
#include "host/sandbox/protocol.h"
#include "host/sandbox/sandboxed_plugin.h"
#include "host/tests/sandbox/sandbox_scene.h"
#include "host/sandbox/violation.h"
#include "host/tests/temp_dir.h"

namespace km::host::sandbox::test {
namespace {

TEST(FrameMemory, IsSealedAgainstGrowingAndShrinking) {
  const FrameBuffer frame(7, 5, 9);
  const SharedMemory& memory = frame.memory();
  EXPECT_NE(ftruncate(memory.fd(), static_cast<off_t>(memory.bytes() / 2)), 0);
  EXPECT_EQ(errno, EPERM);
  EXPECT_NE(ftruncate(memory.fd(), static_cast<off_t>(memory.bytes() * 2)), 0);
  EXPECT_EQ(errno, EPERM);
  EXPECT_NE(fcntl(memory.fd(), F_ADD_SEALS, F_SEAL_WRITE), 0) << "the seals are sealed";
  EXPECT_NE(FrameBuffer(7, 5, 9).memory().id(), memory.id());
}

TEST(FrameMemory, GuardsNoticeEveryWordOutsideThePicture) {
  FrameBuffer frame(7, 5, 9);
  EXPECT_TRUE(frame.GuardsIntact());
  struct Stray {
    const char* where;
    std::ptrdiff_t word;  // from pixel (0, 0)
  };
  const Stray strays[] = {{"before the buffer", -1},
                          {"first row's padding", 7},
                          {"last row's padding", 4 * 9 + 8},
                          {"after the buffer", 5 * 9}};
  for (const Stray& s : strays) {
    SCOPED_TRACE(s.where);
    frame.pixels()[s.word] = 0x12345678u;
    EXPECT_FALSE(frame.GuardsIntact());
    frame.RestoreGuards();
    EXPECT_TRUE(frame.GuardsIntact());
  }
  // The picture itself is the plug-in's to draw on.
  frame.row(4)[6] = 0xFFFFFFFFu;
  EXPECT_TRUE(frame.GuardsIntact());
}

TEST(Violation, SaysWhatTheCallWasFor) {
  struct Case {
    int syscall;
    std::uint64_t arguments[3];
    const char* said;
  };
  const Case cases[] = {
      {SCMP_SYS(openat), {0, 0, O_WRONLY | O_CREAT}, "write a file (openat)"},
      {SCMP_SYS(openat), {0, 0, O_RDWR}, "write a file (openat)"},
      {SCMP_SYS(openat), {0, 0, O_RDONLY | O_APPEND}, "write a file (openat)"},
      {SCMP_SYS(openat), {0, 0, O_RDONLY}, "open a file (openat)"},
      {SCMP_SYS(clone), {CLONE_VM | CLONE_THREAD | CLONE_SIGHAND, 0, 0}, "start a thread (clone)"},
      {SCMP_SYS(clone), {SIGCHLD, 0, 0}, "start a process (clone)"},
      {SCMP_SYS(connect), {}, "connect to a network address (connect)"},
      {SCMP_SYS(reboot), {}, "make the system call reboot"},
  };
  for (const Case& c : cases) EXPECT_EQ(DescribeViolation(c.syscall, c.arguments), c.said);
}

TEST(Protections, CrossFromChildToHostWithTheirDetails) {
  const std::vector<ProtectionStatus> sent = {
      {Protection::FileAccess, true, "ABI 11, reading only /usr/lib"},
      {Protection::NetworkNamespace, false, "the system does not allow user namespaces (EPERM)"},
      {Protection::SyscallFilter, true, ""}};
  const std::vector<ProtectionStatus> got = DecodeStatuses(EncodeStatuses(sent));
  ASSERT_EQ(got.size(), sent.size());
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(got[i].which, sent[i].which);
    EXPECT_EQ(got[i].inForce, sent[i].inForce);
    EXPECT_EQ(got[i].detail, sent[i].detail);
  }
  EXPECT_EQ(UnavailableLine({Protection::FileAccess, false, ""}),
            "sandbox: Landlock not available, file access not restricted");
}

// A record travels without the unused end of its text; what arrives is the
// record as sent, whatever the record it lands in held before, and a
// message shorter than the fixed fields or longer than a record is no
// answer at all.
TEST(Protocol, RecordsArriveWholeWithoutTheUnusedEndOfTheirText) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
  const auto answer = [](const std::string& text) {
    Answer a;
    a.kind = AnswerKind::Failed;
    a.value = 7;
    a.address = 0x1234;
    CopyText(a.text, text);
    return a;
  };
  Answer got;
  for (const std::string& text : {std::string(MaxTextBytes + 10, 'x'), std::string("short"),
                                 std::string()}) {
    SCOPED_TRACE(text.size());
    ASSERT_TRUE(SendAnswer(pair[0], answer(text)));
    ASSERT_EQ(ReceiveAnswer(pair[1], -1, 1000, &got), Wait::Answered);
    EXPECT_EQ(got.kind, AnswerKind::Failed);
    EXPECT_EQ(got.value, 7);
    EXPECT_EQ(got.address, 0x1234u);
    EXPECT_EQ(std::string(got.text), text.substr(0, MaxTextBytes - 1));
    // Nothing of the longer text before it is left behind the zero.
    EXPECT_EQ(std::string(got.text, sizeof got.text).find_first_not_of('\0', text.size()),
              std::string::npos);
  }
  Request load;
  load.kind = RequestKind::Load;
  CopyText(load.path, "/usr/lib/x.so");
  ASSERT_TRUE(SendRequest(pair[0], load));
  int passed = 0;
  const std::optional<Request> request = ReceiveRequest(pair[1], &passed);
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->kind, RequestKind::Load);
  EXPECT_EQ(std::string(request->path), "/usr/lib/x.so");
  EXPECT_EQ(passed, -1);

  const Answer whole = answer("");
  for (const std::size_t bytes : {offsetof(Answer, text) - 1, sizeof(Answer) + 1}) {
    SCOPED_TRACE(bytes);
    std::vector<char> message(bytes, 0);
    std::memcpy(message.data(), &whole, std::min(bytes, sizeof whole));
    ASSERT_EQ(send(pair[0], message.data(), message.size(), 0), static_cast<ssize_t>(bytes));
    EXPECT_EQ(ReceiveAnswer(pair[1], -1, 1000, &got), Wait::Closed);
  }
  close(pair[0]);
  close(pair[1]);
}

std::string Drive(const std::string& library, int timeoutSeconds = 10) {
  SandboxOptions options;
  options.library = library;
  options.timeoutSeconds = timeoutSeconds;
  return DriveOnce(options);
}

TEST(FlawedLibrary, IsReportedAsTheHostReportsItInProcess) {
  struct Case {
    const char* library;
    const char* error;  // after "PATH: "
    int timeout = 10;
  };
  const Case cases[] = {
      {"no_export", "the library has no QueryModule export"},
      {"null_descriptor", "QueryModule returned a null descriptor"},
      {"wild_descriptor", "QueryModule returned 0x40, which does not point at a readable descriptor"},
      {"null_name", "the descriptor's name pointer is null"},
      {"wild_name", "the descriptor's name pointer 0x10 does not point at readable memory"},
      {"unterminated_name", "the descriptor's name has no terminating zero within 256 bytes"},
      {"null_render", "the descriptor's render is null"},
      {"aborting_init", "crashed (Aborted) while calling init"},
      {"exiting_init", "the plug-in ended the program while running init"},
      {"hanging_init", "no answer within 1 s while calling init", 1},
      {"hanging_render", "no answer within 1 s while calling render (frame 1)", 1},
      {"crashing_render", "crashed (Segmentation fault) while calling render (frame 1)"},
      // Fields a host does not know are refused before any call.
      {"wrong_answers",
       "the descriptor fails inspect's checks: version is 0 (got 1), kind is 6 (got 5)"},
      // A known descriptor whose render writes past its surface.
      {"stray_render", "guards broken"},
  };
  for (const Case& c : cases) {
    const std::string library = std::string(KM_BAD_PLUGIN_DIR) + "/bad_" + c.library + ".so";
    const std::string got = Drive(library, c.timeout);
    EXPECT_EQ(got, c.error == std::string("guards broken") ? c.error : library + ": " + c.error);
  }
}

// A frame's render is answered through the page the host and the child
// share, the other calls on the socket: each call gets its own answer, in
// order, however long the render takes.
TEST(CallChannel, EachCallGetsItsOwnAnswerHoweverLongARenderTakes) {
  SandboxOptions options;
  options.library = std::string(KM_BAD_PLUGIN_DIR) + "/bad_slow_render.so";
  options.timeoutSeconds = 5;
  SandboxedPlugin plugin(options);
  plugin.Query();
  EXPECT_EQ(plugin.Init(), 500);
  FrameBuffer first(8, 4, 9);
  FrameBuffer second(8, 4, 8);
  for (std::int32_t frame = 1; frame <= 4; ++frame) {
    EXPECT_EQ(plugin.Render(frame % 2 == 1 ? first : second), frame);
    EXPECT_EQ(plugin.HookA(), 1);
  }
}

TEST(FlawedLibrary, NotALibraryIsRefusedBeforeOrByTheLoader) {
  const km::host::test::TempDir dir;
  std::ofstream(dir / "text.so") << "not a library\n";
  EXPECT_EQ(Drive(dir / "missing.so"), dir / "missing.so" + ": No such file or directory");
  EXPECT_EQ(Drive(dir.path().string()), dir.path().string() + ": is a directory, not a library");
  const std::string text = Drive(dir / "text.so");
  EXPECT_EQ(text.rfind(dir / "text.so" + ": not a loadable library (", 0), 0u) << text;
}

}  // namespace
}  // namespace km::host::sandbox::test
