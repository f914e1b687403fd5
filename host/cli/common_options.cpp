// SPDX-License-Identifier: MIT
#include "host/cli/common_options.h"

#include <charconv>

#include <iostream>

#include "host/common/host_error.h"
#include "host/common/messages.h"

namespace km::host {
namespace {

// Checks the option values that commands share and turns them into a visual to drive and a
// background to fill with. The Add functions bind a struct's fields and store the option pointers;
// PlanSource and OpenBackground read those pointers after parsing to tell a given option from a
// default, so they need the Add call first. PlanSource settles which source is meant without
// loading anything, and OpenSource then loads it. Bad combinations are thrown as UsageError, while
// the validators hand their message back to CLI11.
bool ParseDimension(std::string_view text, int* out) {
  if (text.empty() || text.size() > 6) return false;
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be digits that were used up: "480x2" stops at the x and is refused.
  if (error != std::errc() || end != text.data() + text.size()) return false;
  if (value < 1 || value > MaxFrameSide) return false;
  *out = value;
  return true;
}

}  // namespace

void ReportProtections(const std::vector<sandbox::ProtectionStatus>& statuses, bool verbose) {
  for (const sandbox::ProtectionStatus& s : statuses) {
    // A missing protection is warned of whether or not verbose is set.
    if (!s.inForce) {
      PrintWarning(sandbox::UnavailableLine(s));
    } else if (verbose) {
      std::cerr << sandbox::InForceLine(s) << '\n';
    }
  }
}

SurfaceSize ParseSize(const std::string& text, const std::string& option) {
  SurfaceSize size;
  const std::size_t x = text.find_first_of("xX");
  const std::string_view all(text);
  // The npos test must come first, since x + 1 would wrap to 0 without it. Splitting at the first
  // x leaves a second one in the height, where ParseDimension refuses it.
  if (x == std::string::npos || !ParseDimension(all.substr(0, x), &size.width) ||
      !ParseDimension(all.substr(x + 1), &size.height)) {
    throw UsageError(option + " " + text + ": expected WIDTHxHEIGHT, each from 1 to " +
                    std::to_string(MaxFrameSide) + ", such as 640x480");
  }
  return size;
}

void CheckBufferSize(int pitch, int height) {
  // Widened before multiplying, as pitch times height can exceed int.
  const long long words = static_cast<long long>(pitch) * height;
  // The limit is on the product, so a pitch above MaxFrameSide passes when the height is small
  // enough.
  constexpr long long Limit = static_cast<long long>(MaxFrameSide) * MaxFrameSide;
  if (words > Limit) {
    throw UsageError("--pitch " + std::to_string(pitch) + " with height " + std::to_string(height) +
                    ": the frame would take " + std::to_string(words) + " words, more than " +
                    std::to_string(Limit));
  }
}

void AddSourceOptions(CLI::App* command, SourceOptions& options) {
  options.pluginOption =
      command->add_option("--plugin", options.plugin,
                          "Plug-in library to load (default: kaleidomist.so beside this program)");
  options.seedOption =
      command
          ->add_option("--seed", options.seed,
                       "Start the scene as it starts when the clock reads N seconds, using the "
                       "library built into this program (reproducible runs)")
          ->check(WholeRange(0, 4294967295LL));
  options.noSandboxOption = command->add_flag(
      "--no-sandbox", options.noSandbox,
      "Run the --plugin library in this process, with every right the user has, instead of a "
      "locked-down child that can only draw (for a library you trust)");
}

SourcePlan PlanSource(const SourceOptions& options) {
  SourcePlan plan;
  // Asks whether the option was given, not what it holds, because 0 is a valid seed and also the
  // field's starting value.
  if (options.seedOption->count() > 0) {
    if (options.pluginOption->count() > 0) {
      throw UsageError(
          "--seed cannot be used with --plugin: a seed can only be set on the library built "
          "into this program; a loaded plug-in seeds itself from the clock");
    }
    plan.seed = options.seed;
  }
  if (options.noSandbox && options.pluginOption->count() == 0) {
    throw UsageError(
        "--no-sandbox needs --plugin: only a library given by --plugin runs in a sandbox");
  }
  plan.plugin = options.plugin;
  // With no plug-in named this stays false, so the library beside the program is loaded
  // in-process.
  plan.sandboxed = !plan.plugin.empty() && !options.noSandbox;
  return plan;
}

// Tests the fields in the same order as StartSource, so the text names the source that is really
// opened; keep the two in step.
std::string SourcePlan::Describe() const {
  if (seed) return "the library built into this program, --seed " + std::to_string(*seed);
  if (!plugin.empty()) return "the plug-in " + plugin + (sandboxed ? " in a sandbox" : " in-process");
  return "the plug-in beside this program";
}

namespace {

// Picks the source by precedence: seed, sandboxed plug-in, in-process plug-in, then the default
// path. PluginNotFound is reworded just for the default path, where the user named no library and
// needs to hear of the options.
ModuleSource StartSource(const SourcePlan& plan, std::uint64_t frameBytes) {
  if (plan.seed) return BuiltInModule(*plan.seed);
  if (plan.sandboxed) {
    sandbox::SandboxOptions options;
    options.library = plan.plugin;
    // The frames the child keeps mapped come on top of what it needs itself.
    options.resources.extraAddressSpace += sandbox::FrameSlots * frameBytes;
    return SandboxPlugin(options);
  }
  if (!plan.plugin.empty()) return LoadPlugin(plan.plugin);
  try {
    return LoadPlugin(DefaultPluginPath());
  } catch (const PluginNotFound& e) {
    throw HostError(std::string(e.what()) +
                    ": give --plugin LIBRARY, or --seed N to use the library built into this "
                    "program");
  }
}

}  // namespace

ModuleSource OpenSource(const SourcePlan& plan, bool verbose, std::uint64_t frameBytes,
                        const std::function<void()>& meanwhile) {
  ModuleSource source = StartSource(plan, frameBytes);
  // Runs between starting the child and waiting for it, so the two overlap. For a source without a
  // sandbox the library is already loaded by now.
  if (meanwhile) meanwhile();
  if (source.sandbox) {
    // The wait comes before the report, so protections are listed for a child that has finished
    // loading.
    AwaitLoaded(source);
    ReportProtections(source.sandbox->protections(), verbose);
  }
  return source;
}

void AddFillOptions(CLI::App* command, FillOptions& options) {
  options.backgroundOption = command->add_option(
      "--background", options.background,
      "What the host puts in its buffer before every frame: black (every word 0, the "
      "default), checker, or a PNG file (tiled when smaller than the frame)");
  // No option pointer is kept for --keep: its flag starts false, so the value alone tells whether
  // it was given.
  command->add_flag("--keep", options.keep,
                    "Leave the last frame in the buffer instead of refilling it, so trails "
                    "build up (the buffer starts black)");
}

Background OpenBackground(const FillOptions& options) {
  if (options.keep && options.backgroundOption->count() > 0) {
    throw UsageError(
        "--keep cannot be used with --background: --keep leaves the last frame in the buffer "
        "instead of refilling it");
  }
  // With --keep the background serves as the buffer's starting content, hence black.
  return Background::Parse(options.keep ? "black" : options.background);
}

std::string DefaultIs(const std::string& value) { return " (default " + value + ")"; }

std::string DefaultIs(long long value) { return DefaultIs(std::to_string(value)); }

CLI::Validator WholeRange(long long low, long long high) {
  const std::string range = std::to_string(low) + " to " + std::to_string(high);
  // The lambda copies the bounds and the range text because the validator outlives this call. To
  // CLI11 an empty result means the value is accepted, and any other text is the error.
  return CLI::Validator(
      [low, high, range](std::string& text) -> std::string {
        long long value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // from_chars reports a number too large for long long as an error instead of wrapping, and
        // the end test refuses trailing text such as "12a".
        if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
            value < low || value > high) {
          return "expected a whole number from " + range + ", got '" + text + "'";
        }
        return std::string();
      },
      "INT in " + range);
}

CLI::Validator FrameRateCheck() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        try {
          // What matters here is whether the call throws; the parsed rate is dropped and the text
          // left as typed.
          ParseFrameRate(text, "--fps");
        } catch (const UsageError& e) {
          // CLI11 names the option; the reason follows the value.
          const std::string message = e.what();
          // Drops everything up to the first ": ", so ParseFrameRate's messages must keep that
          // separator after the option and value.
          return message.substr(message.find(": ") + 2) + ", got '" + text + "'";
        }
        return std::string();
      },
      "RATE");
}

}  // namespace km::host
