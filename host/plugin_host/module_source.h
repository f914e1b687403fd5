// SPDX-License-Identifier: MIT
// Where the host gets a visual from: a plug-in library opened by file and asked
// through its one export, or the library built into this program. Both hand
// out a QueryModule-style function, and everything after that goes through
// the descriptor alone.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/common/host_error.h"
#include "host/sandbox/sandboxed_plugin.h"
#include "plugin/module.h"

namespace km::host {

using QueryFunction = km::ModuleDescriptor* (*)();

// An open shared library, closed again when the object goes away. dlopen and
// dlsym on POSIX systems, LoadLibrary and GetProcAddress on Windows.
class SharedLibrary {
 public:
  // Opens the library at path. Throws HostError with a one-line reason when
  // the file is missing or is not a library this system can load.
  explicit SharedLibrary(const std::string& path);
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // The address of the exported symbol, or nullptr when there is none.
  void* Find(const char* symbol) const;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  void* handle_ = nullptr;
};

struct ModuleSource {
  std::unique_ptr<SharedLibrary> library;  // null for the built-in library and a sandbox
  // A plug-in run in a sandboxed child; library and query are null then.
  std::shared_ptr<sandbox::SandboxedPlugin> sandbox;
  QueryFunction query = nullptr;
  std::optional<std::uint32_t> seed;       // set for the built-in library only
  std::string description;                 // for messages: which visual this is
};

// Opens the plug-in at path and finds its QueryModule. Throws HostError.
ModuleSource LoadPlugin(const std::string& path);

// Starts a sandboxed child for the plug-in options.library and has it load
// the library there (sandbox/sandboxed_plugin.h); AwaitLoaded waits for
// that, as the first call into the plug-in does. Throws HostError.
// Refuses, with a plain message rather than the loader's, what cannot be a
// Linux plug-in at all: a missing file, a directory, a Windows DLL.
void CheckLibraryFile(const std::string& path);

ModuleSource SandboxPlugin(const sandbox::SandboxOptions& options);
void AwaitLoaded(const ModuleSource& source);

// The library built into this program, with an init that starts the scene as
// VisualInit does when the clock reads `seed` seconds.
ModuleSource BuiltInModule(std::uint32_t seed);

// Where the plug-in is looked for: beside this program's own executable (the
// build tree), then where cmake --install puts it relative to the program.
std::vector<std::string> PluginSearchPaths();

// No plug-in where the program looks for one; the caller says what to give
// instead.
class PluginNotFound : public HostError {
 public:
  using HostError::HostError;
};

// The first of PluginSearchPaths that exists. Throws PluginNotFound when
// none does.
std::string DefaultPluginPath();

}  // namespace km::host
