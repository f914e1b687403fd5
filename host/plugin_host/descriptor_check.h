// SPDX-License-Identifier: MIT
// Reading a descriptor handed out by a library the host does not trust.
#pragma once

#include <string>
#include <vector>

#include "host/plugin_host/untrusted_memory.h"
#include "plugin/module.h"

namespace km::host {

// What the host read of a descriptor: a copy of its fields and the name text.
struct DescriptorView {
  const km::ModuleDescriptor* address = nullptr;
  km::ModuleDescriptor fields{};
  std::string name;  // the bytes before the terminating zero
};

// The longest name the host reads before it calls the name unterminated.
inline constexpr std::size_t MaxNameLength = 256;

// Reads the descriptor at address through memory probes. A null or unreadable
// descriptor, a name pointer that is null, unreadable or not terminated
// within MaxNameLength bytes, and a callback that is null or does not point
// into executable memory each throw HostError with a one-line reason.
DescriptorView ReadDescriptor(const km::ModuleDescriptor* address);

// The same for a descriptor in another process's memory: address is that
// process's, read through memory and never touched here.
DescriptorView ReadDescriptor(const km::ModuleDescriptor* address, const MemoryAccess& memory);

// One promise of the descriptor's plain fields, as inspect lists it.
struct FieldCheck {
  bool holds = false;
  std::string what;   // "version is 0"
  std::string found;  // what the field holds instead, for the message
};

// The fields that tell a host it is talking to this kind of plug-in at all:
// the version and the kind. inspect lists them among its checks; render,
// play and bench refuse a descriptor that fails one (RequireKnownDescriptor).
std::vector<FieldCheck> IdentityChecks(const km::ModuleDescriptor& fields);

// Throws HostError "the descriptor fails inspect's checks: version is 0 (got
// 99), kind is 6 (got 42)" when an identity check fails.
void RequireKnownDescriptor(const km::ModuleDescriptor& fields);

// An address as the host prints it, "0x" and lower-case hex digits.
std::string HexAddress(const void* p);

// The same for a callback's address.
template <typename Function>
std::string HexAddress(Function* f) {
  return HexAddress(reinterpret_cast<const void*>(f));
}

}  // namespace km::host
