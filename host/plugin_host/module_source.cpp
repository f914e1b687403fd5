// SPDX-License-Identifier: MIT
#include "host/plugin_host/module_source.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "host/common/host_error.h"
#include "host/common/interrupt.h"
#include "host/plugin_host/builtin_module.h"

// The host program is POSIX-only (the Windows DLL is exercised by the Win32
// test host in tests/win32/), so the loader is dlopen.
#include <dlfcn.h>
#include <link.h>

namespace km::host {

// The reason a file cannot be a library at all, before the loader is asked,
// so the common mistakes get a plain message rather than the loader's.
void CheckLibraryFile(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    throw HostError(path + ": " + std::strerror(errno));
  }
  if (S_ISDIR(st.st_mode)) throw HostError(path + ": is a directory, not a library");
  // A Windows DLL (it starts "MZ") is the plug-in built for players on
  // Windows; the loader would only call it an invalid ELF header.
  char magic[2] = {};
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    const std::size_t got = std::fread(magic, 1, sizeof magic, file);
    std::fclose(file);
    if (got == sizeof magic && magic[0] == 'M' && magic[1] == 'Z') {
      std::string linuxPlugin;
      try {
        linuxPlugin = " such as " + DefaultPluginPath();
      } catch (const HostError&) {
        linuxPlugin = " (kaleidomist.so, installed beside this program)";
      }
      throw HostError(path +
                      ": a Windows DLL, which players on Windows load; this program loads the "
                      "Linux plug-in," +
                      linuxPlugin);
    }
  }
}

namespace {

// dlopen searches the library path for a bare name; a host given a file
// means that file.
std::string AsFilePath(const std::string& path) {
  return path.find('/') == std::string::npos ? "./" + path : path;
}

// The span of the library's executable segments, for naming a crash in a
// thread the library started.
struct CodeRange {
  const link_map* library = nullptr;
  std::uintptr_t begin = 0;
  std::uintptr_t end = 0;
};

int FindCode(dl_phdr_info* info, std::size_t, void* data) {
  auto* range = static_cast<CodeRange*>(data);
  if (info->dlpi_addr != range->library->l_addr ||
      std::strcmp(info->dlpi_name, range->library->l_name) != 0) {
    return 0;
  }
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0) continue;
    const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
    const std::uintptr_t end = begin + segment.p_memsz;
    if (range->begin == 0 || begin < range->begin) range->begin = begin;
    if (end > range->end) range->end = end;
  }
  return 1;
}

void NoteCodeRange(void* handle) {
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return;
  CodeRange range;
  range.library = map;
  dl_iterate_phdr(FindCode, &range);
  if (range.end > range.begin) {
    SetPluginCodeRange(reinterpret_cast<const void*>(range.begin),
                       reinterpret_cast<const void*>(range.end));
  }
}

std::string LastLoaderError() {
  const char* message = dlerror();
  return message != nullptr ? message : "unknown loader error";
}

}  // namespace

SharedLibrary::SharedLibrary(const std::string& path) : path_(path) {
  CheckLibraryFile(path);
  SetPluginPathForMessages(path.c_str());
  {
    // The library's constructors run here: a hang or a crash in them is the
    // plug-in's, as in its callbacks.
    const PluginCallScope loading(PluginCall::Load, 0);
    handle_ = dlopen(AsFilePath(path).c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  if (handle_ != nullptr) NoteCodeRange(handle_);
  if (handle_ == nullptr) {
    std::string reason = LastLoaderError();
    // dlerror repeats the path in front of its reason; say it once.
    const std::string prefix = AsFilePath(path) + ": ";
    if (reason.rfind(prefix, 0) == 0) reason.erase(0, prefix.size());
    throw HostError(path + ": not a loadable library (" + reason + ")");
  }
}

SharedLibrary::~SharedLibrary() {
  // The library's destructors run here.
  const PluginCallScope unloading(PluginCall::Unload, 0);
  dlclose(handle_);
  SetPluginCodeRange(nullptr, nullptr);
}

void* SharedLibrary::Find(const char* symbol) const {
  dlerror();
  return dlsym(handle_, symbol);
}

ModuleSource LoadPlugin(const std::string& path) {
  ModuleSource source;
  source.library = std::make_unique<SharedLibrary>(path);
  void* symbol = source.library->Find("QueryModule");
  if (symbol == nullptr) throw HostError(path + ": the library has no QueryModule export");
  // A function's address comes back as a data pointer from the loader; the
  // conversion is the loader interface's own convention.
  source.query = reinterpret_cast<QueryFunction>(symbol);
  source.description = "plug-in " + path;
  return source;
}

ModuleSource SandboxPlugin(const sandbox::SandboxOptions& options) {
  CheckLibraryFile(options.library);
  ModuleSource source;
  {
    const PluginCallScope loading(PluginCall::Load, 0);
    source.sandbox = std::make_shared<sandbox::SandboxedPlugin>(options);
  }
  source.description = "plug-in " + options.library + " (sandboxed)";
  return source;
}

void AwaitLoaded(const ModuleSource& source) {
  if (!source.sandbox) return;
  // Setting up the child and loading the library there is the library's
  // code running: a stop asked for meanwhile ends it as in any call.
  const PluginCallScope loading(PluginCall::Load, 0);
  source.sandbox->AwaitLoaded();
}

ModuleSource BuiltInModule(std::uint32_t seed) {
  ModuleSource source;
  source.query = BuiltInQuery(seed);
  source.seed = seed;
  source.description = "built-in library";
  return source;
}

std::vector<std::string> PluginSearchPaths() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {"kaleidomist.so"};
  const std::filesystem::path dir = self.parent_path();
  std::vector<std::string> paths = {(dir / "kaleidomist.so").string()};
#if defined(KM_PLUGIN_FROM_PROGRAM)
  paths.push_back((dir / KM_PLUGIN_FROM_PROGRAM / "kaleidomist.so").lexically_normal().string());
#endif
  return paths;
}

std::string DefaultPluginPath() {
  const std::vector<std::string> paths = PluginSearchPaths();
  for (const std::string& path : paths) {
    std::error_code error;
    if (std::filesystem::exists(path, error)) return path;
  }
  std::string looked;
  for (const std::string& path : paths) looked += (looked.empty() ? "" : " and ") + path;
  throw PluginNotFound("cannot find the plug-in (looked for " + looked + ")");
}

}  // namespace km::host
