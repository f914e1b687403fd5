// SPDX-License-Identifier: MIT
// kaleidomist inspect [LIBRARY]: loads a plug-in, prints its descriptor and
// checks the plug-in's side of the host contract.
#include <cinttypes>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include "host/cli/commands.h"
#include "host/cli/common_options.h"
#include "host/common/frame_buffer.h"
#include "host/common/host_error.h"
#include "host/plugin_host/descriptor_check.h"
#include "host/plugin_host/module_source.h"
#include "host/plugin_host/untrusted_memory.h"
#include "host/sandbox/sandboxed_plugin.h"

namespace km::host {
namespace {

// Long enough for any sane plug-in's init and a few frames, short enough that
// a hung library is reported promptly.
constexpr int DefaultTimeoutSeconds = 20;
constexpr int CheckFrames = 30;
constexpr int CheckWidth = 64;
constexpr int CheckHeight = 48;
// Eight words wider than the surface, so every row has padding in which a stray write can show.
constexpr int CheckPitch = 72;

// The name as a quoted text, bytes outside printable ASCII as \xNN.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    // Plain char may be signed; without the cast byte 0xE9 would become negative and print as
    // FFFFFFE9.
    const auto byte = static_cast<unsigned char>(c);
    // The quote and backslash are escaped too, so a quote inside the name, shown as \x22, cannot
    // be taken for its end.
    if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
      out += c;
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      out += escape;
    }
  }
  return out + "\"";
}

// Collects the result lines and counts instead of printing them, so Inspect can put the descriptor
// first and choose the exit status from failed() at the end.
class Checks {
 public:
  void Add(bool holds, const std::string& what, const std::string& found = {}) {
    lines_ << "  " << (holds ? "ok  " : "FAIL") << "  " << what;
    // The found text appears just on failure, so callers can pass it without testing the result
    // first.
    if (!holds && !found.empty()) lines_ << " (got " << found << ")";
    lines_ << '\n';
    ++count_;
    if (!holds) ++failed_;
  }
  std::string text() const { return lines_.str(); }
  int count() const { return count_; }
  int failed() const { return failed_; }

 private:
  std::ostringstream lines_;
  int count_ = 0;
  int failed_ = 0;
};

// The child's address, for printing and for reading from outside it.
const void* ChildAddress(std::uintptr_t address) { return reinterpret_cast<const void*>(address); }

// Drives the plug-in through a fixed sequence: two queries, the hooks, init twice, the hooks
// again, then the test frames. The order is part of what is tested, since the first hook calls
// must come before any init. A failed check is recorded and the run goes on, whereas an exception
// from the sandbox or the descriptor read ends the inspection.
int Inspect(const std::string& path, int timeoutSeconds, bool verbose) {
  // The library runs in a sandboxed child: a crash, a hang or anything
  // beyond drawing is reported rather than shared.
  CheckLibraryFile(path);
  sandbox::SandboxOptions options;
  options.library = path;
  options.timeoutSeconds = timeoutSeconds;
  options.timeoutBoundsAll = true;
  sandbox::SandboxedPlugin plugin(options);
  ReportProtections(plugin.protections(), verbose);

  const std::uintptr_t first = plugin.Query();
  const std::uintptr_t second = plugin.Query("calling QueryModule a second time");
  DescriptorView view;
  try {
    // The address belongs to the child's address space, so it must not be dereferenced here;
    // ReadDescriptor is given ChildMemory to fetch the fields.
    view = ReadDescriptor(static_cast<const km::ModuleDescriptor*>(ChildAddress(first)),
                          ChildMemory(plugin.child()));
  } catch (const HostError& e) {
    // Puts the library's path in front, as the reader's message is caught here without it.
    throw HostError(path + ": " + e.what());
  }
  // A reference into view, which therefore has to stay in scope for the rest of the function.
  const km::ModuleDescriptor& d = view.fields;

  // Pointer fields such as init and render are printed as addresses in the child and are not
  // called through here.
  std::ostringstream report;
  report << "library      " << path << '\n'
         << "QueryModule  " << HexAddress(ChildAddress(plugin.queryAddress())) << '\n'
         << "descriptor   " << HexAddress(ChildAddress(first)) << '\n'
         << "  version    " << d.version << '\n'
         << "  name       " << HexAddress(d.name) << ' ' << Quoted(view.name) << '\n'
         << "  kind       " << d.kind << '\n'
         << "  init       " << HexAddress(d.init) << '\n'
         << "  render     " << HexAddress(d.render) << '\n'
         << "  hookA      " << HexAddress(d.hookA) << '\n'
         << "  hookB      " << HexAddress(d.hookB) << '\n';

  Checks checks;
  checks.Add(second == first, "QueryModule returns the same address on a second call",
             HexAddress(ChildAddress(second)));
  const std::vector<FieldCheck> identity = IdentityChecks(d);
  // The first identity check is added apart from the others so that the name check comes second in
  // the report; the loop below then starts at 1.
  checks.Add(identity[0].holds, identity[0].what, identity[0].found);
  checks.Add(view.name == km::ModuleName,
             "name reads \"Kaleidomist v0.2\", followed by a zero byte", Quoted(view.name));
  for (std::size_t i = 1; i < identity.size(); ++i) {
    checks.Add(identity[i].holds, identity[i].what, identity[i].found);
  }

  // The hooks may be called at any time: before init as well as after.
  const std::int32_t hookA = plugin.HookA();
  const std::int32_t hookB = plugin.HookB();
  checks.Add(hookA == 1 && hookB == 1, "hookA and hookB answer 1 before init",
             std::to_string(hookA) + " and " + std::to_string(hookB));

  const std::int32_t init1 = plugin.Init();
  checks.Add(init1 == 500, "init answers 500", std::to_string(init1));
  // Passes its own description of the step, which sets this call apart from the first init.
  const std::int32_t init2 = plugin.Init("calling init a second time");
  checks.Add(init2 == 500, "init answers 500 when called again", std::to_string(init2));

  const std::int32_t hookA2 = plugin.HookA("calling the hooks after init");
  const std::int32_t hookB2 = plugin.HookB("calling the hooks after init");
  checks.Add(hookA2 == 1 && hookB2 == 1, "hookA and hookB answer 1 after init",
             std::to_string(hookA2) + " and " + std::to_string(hookB2));

  // A surface with row padding and guard words around it: render must keep
  // to its width and height.
  FrameBuffer frame(CheckWidth, CheckHeight, CheckPitch);
  bool allOne = true;
  // Keeps the first wrong answer: after 1, 1, 0, 5 it holds 0. Clearing allOne stops later frames
  // from replacing it, and the rendering still runs to the last frame.
  std::int32_t odd = 1;
  for (int i = 0; i < CheckFrames; ++i) {
    const std::int32_t r = plugin.Render(frame);
    if (r != 1 && allOne) {
      allOne = false;
      odd = r;
    }
  }
  checks.Add(allOne, "render answers 1 in each of " + std::to_string(CheckFrames) + " frames",
             std::to_string(odd));
  // Looked at once, after the last frame, so a failure says that some frame strayed but not which.
  checks.Add(frame.GuardsIntact(),
             "render writes nothing outside a " + std::to_string(CheckWidth) + "x" +
                 std::to_string(CheckHeight) + " surface of pitch " +
                 std::to_string(CheckPitch),
             "a write into the row padding or beyond the buffer");

  // Nothing goes to standard output before this point, so an inspection that throws leaves no
  // half-finished report there.
  std::cout << report.str() << "checks\n" << checks.text();
  if (checks.failed() == 0) {
    std::cout << "all " << checks.count() << " checks hold\n";
    return ExitSuccess;
  }
  std::cout << checks.failed() << " of " << checks.count() << " checks fail\n";
  return ExitFailure;
}

}  // namespace

Command AddInspectCommand(CLI::App& program) {
  // CLI11 writes the parsed values through references to these three objects, and the run lambda's
  // copies of the pointers keep them alive until the command runs.
  auto path = std::make_shared<std::string>();
  auto timeout = std::make_shared<int>(DefaultTimeoutSeconds);
  auto verbose = std::make_shared<bool>(false);
  CLI::App* app = program.add_subcommand(
      "inspect",
      "Load a plug-in library in a sandbox, print its descriptor and check the plug-in's side "
      "of the host contract (exit status 1 when a check fails, the library cannot be "
      "inspected or it tries anything beyond drawing)");
  app->add_option("LIBRARY", *path,
                  "Plug-in library to inspect (default: kaleidomist.so beside this program)");
  app->add_option("--timeout", *timeout,
                  "Seconds to wait for the library before calling it hung" +
                      DefaultIs(DefaultTimeoutSeconds))
      ->check(WholeRange(1, 3600));
  app->add_flag("-v,--verbose", *verbose, "List the sandbox's protections in force");
  Command command;
  command.app = app;
  command.run = [path, timeout, verbose] {
    std::string library = *path;
    // The default path is looked up when the command runs, not while it is being registered, so a
    // missing default library cannot disturb the other commands.
    if (library.empty()) {
      try {
        library = DefaultPluginPath();
      } catch (const PluginNotFound& e) {
        throw HostError(std::string(e.what()) + ": give the LIBRARY to inspect");
      }
    }
    return Inspect(library, *timeout, *verbose);
  };
  return command;
}

}  // namespace km::host
