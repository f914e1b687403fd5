// SPDX-License-Identifier: MIT
// The protections a sandboxed plug-in runs under, listed once: their names,
// what is lost when the running system cannot offer one, and the record the
// child reports of each.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace km::host::sandbox {

enum class Protection : std::uint8_t {
  NoNewPrivileges,
  NetworkNamespace,
  ResourceLimits,
  FileAccess,
  SyscallFilter,
};

struct ProtectionInfo {
  Protection which;
  const char* name;     // "Landlock"
  const char* without;  // what is not restricted when it is unavailable
};

inline constexpr std::array<ProtectionInfo, 5> Protections = {{
    {Protection::NoNewPrivileges, "no-new-privileges",
     "the plug-in could gain privileges through a set-user-ID program"},
    {Protection::NetworkNamespace, "network namespace",
     "network access is refused by the system call filter alone"},
    {Protection::ResourceLimits, "resource limits", "memory and CPU time not limited"},
    {Protection::FileAccess, "Landlock", "file access not restricted"},
    {Protection::SyscallFilter, "seccomp", "system calls not restricted"},
}};

const ProtectionInfo& InfoOf(Protection which);

// One protection as the child set it up.
struct ProtectionStatus {
  Protection which = Protection::NoNewPrivileges;
  bool inForce = false;
  std::string detail;  // what is in force, or why it is not
};

// "sandbox: Landlock not available, file access not restricted (reason)".
std::string UnavailableLine(const ProtectionStatus& status);
// "sandbox: Landlock in force: detail".
std::string InForceLine(const ProtectionStatus& status);

// A set of protections, one bit each, for the tests that try each alone.
using ProtectionSet = std::uint32_t;
inline constexpr ProtectionSet Bit(Protection which) {
  return ProtectionSet{1} << static_cast<unsigned>(which);
}
inline constexpr ProtectionSet AllProtections = (ProtectionSet{1} << Protections.size()) - 1;

// The statuses as text lines and back, for the way from child to parent.
std::string EncodeStatuses(const std::vector<ProtectionStatus>& statuses);
std::vector<ProtectionStatus> DecodeStatuses(const std::string& text);

}  // namespace km::host::sandbox
