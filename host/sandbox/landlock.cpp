// SPDX-License-Identifier: MIT
#include "host/sandbox/landlock.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace km::host::sandbox {
namespace {

// The rights of each ABI, for kernels newer than the installed headers.
constexpr std::uint64_t FsAbi1 = (1ull << 13) - 1;  // EXECUTE .. MAKE_SYM
constexpr std::uint64_t FsRefer = 1ull << 13;       // ABI 2
constexpr std::uint64_t FsTruncate = 1ull << 14;    // ABI 3
constexpr std::uint64_t FsIoctlDev = 1ull << 15;    // ABI 5
constexpr std::uint64_t FsReadFile = 1ull << 2;
constexpr std::uint64_t FsReadDir = 1ull << 3;
constexpr std::uint64_t NetBindTcp = 1ull << 0;     // ABI 4
constexpr std::uint64_t NetConnectTcp = 1ull << 1;  // ABI 4
constexpr std::uint64_t ScopeAbstractUnix = 1ull << 0;  // ABI 6
constexpr std::uint64_t ScopeSignal = 1ull << 1;        // ABI 6
// The newest ABI whose rights this code knows; later ones keep these.
constexpr int KnownAbi = 6;

// The ruleset attribute as of ABI 6; older kernels take a shorter prefix.
struct RulesetAttr {
  std::uint64_t handledAccessFs;
  std::uint64_t handledAccessNet;
  std::uint64_t scoped;
};

// Packed to 12 bytes to match the kernel's layout; natural alignment would pad it to 16.
struct PathBeneathAttr {
  std::uint64_t allowedAccess;
  std::int32_t parentFd;
} __attribute__((packed));

// Rights named here are denied unless a rule grants them. The kernel rejects a ruleset holding
// bits it doesn't know, so each right is added only from the ABI that introduced it.
std::uint64_t HandledFs(int abi) {
  std::uint64_t rights = FsAbi1;
  if (abi >= 2) rights |= FsRefer;
  if (abi >= 3) rights |= FsTruncate;
  if (abi >= 5) rights |= FsIoctlDev;
  return rights;
}

}  // namespace

// With a null attribute and the version flag, the call creates no ruleset and returns the ABI
// number. On failure errno is left as the kernel set it, and RestrictFileAccess reads it to
// explain the 0.
int LandlockAbi() {
  const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  return abi > 0 ? static_cast<int>(abi) : 0;
}

const std::vector<std::string>& SystemLibraryPaths() {
  static const std::vector<std::string> paths = {
      "/lib", "/lib64", "/lib32", "/usr/lib", "/usr/lib64", "/usr/lib32", "/usr/local/lib",
      "/etc/ld.so.cache"};
  return paths;
}

LandlockResult RestrictFileAccess(const std::vector<std::string>& readable) {
  LandlockResult result;
  const int abi = LandlockAbi();
  if (abi == 0) {
    result.detail = errno == ENOSYS     ? "the kernel has no Landlock"
                    : errno == EOPNOTSUPP ? "Landlock is turned off in this kernel"
                                          : std::strerror(errno);
    return result;
  }
  // A kernel offering ABI 7 is used as ABI 6, and one offering ABI 3 as ABI 3. The size passed
  // grows to match: 8 bytes below ABI 4, 16 for ABI 4 and 5, 24 from ABI 6.
  const int used = abi < KnownAbi ? abi : KnownAbi;
  RulesetAttr attr{HandledFs(used), 0, 0};
  std::size_t attrSize = sizeof attr.handledAccessFs;
  if (used >= 4) {
    // No network rule is added later, so handling these two rights refuses every TCP bind and
    // connect.
    attr.handledAccessNet = NetBindTcp | NetConnectTcp;
    attrSize += sizeof attr.handledAccessNet;
  }
  if (used >= 6) {
    attr.scoped = ScopeAbstractUnix | ScopeSignal;
    attrSize += sizeof attr.scoped;
  }
  const int ruleset = static_cast<int>(syscall(SYS_landlock_create_ruleset, &attr, attrSize, 0));
  if (ruleset < 0) {
    result.detail = std::string("cannot create a ruleset: ") + std::strerror(errno);
    return result;
  }
  std::string allowed;
  for (const std::string& path : readable) {
    // O_PATH is enough to name the place in a rule, without opening it for reading. Paths that
    // can't be opened, such as a /lib32 that doesn't exist, are skipped.
    const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    fstat(fd, &st);
    // The directory right is valid only on a directory; the kernel would refuse a rule asking for
    // it on a plain file such as /etc/ld.so.cache.
    PathBeneathAttr rule{S_ISDIR(st.st_mode) ? FsReadFile | FsReadDir : FsReadFile, fd};
    const long rc = syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
    close(fd);
    // Lists only the paths whose rule was accepted, so the detail text reports what can really be
    // read.
    if (rc == 0) allowed += (allowed.empty() ? "" : " ") + path;
  }
  // Nothing is restricted until this call, which covers the calling thread and the children it
  // creates afterwards.
  const long rc = syscall(SYS_landlock_restrict_self, ruleset, 0);
  close(ruleset);
  if (rc != 0) {
    result.detail = std::string("cannot restrict the process: ") + std::strerror(errno);
    return result;
  }
  result.inForce = true;
  result.detail = "ABI " + std::to_string(abi) +
                  (used < abi ? " (rules of ABI " + std::to_string(used) + ")" : std::string()) +
                  ", reading only " + allowed + "; writing nowhere" +
                  (used >= 4 ? "; no TCP" : "") +
                  (used >= 6 ? "; no signals or abstract sockets outside the sandbox" : "");
  return result;
}

}  // namespace km::host::sandbox
