// SPDX-License-Identifier: MIT
#include "host/plugin_host/descriptor_check.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "host/common/host_error.h"
#include "host/plugin_host/untrusted_memory.h"

namespace km::host {
namespace {

// Reads a zero-terminated text one page piece at a time, so that a name lying
// just before an unmapped page is read up to its terminator and no further.
std::string ReadName(const char* name, const MemoryAccess& memory) {
  if (name == nullptr) throw HostError("the descriptor's name pointer is null");
  const std::size_t page = MemoryPageSize();
  std::string text;
  auto at = reinterpret_cast<std::uintptr_t>(name);
  // The loop also bounds a name without a terminator: after MaxNameLength bytes it ends and the
  // error below is thrown.
  while (text.size() < MaxNameLength) {
    // With pages of 4096 bytes, a name that starts 16 bytes before a page's end is read as 16
    // bytes first. The next page is touched only if those hold no zero.
    std::size_t piece = page - at % page;
    // The cap keeps the total at MaxNameLength, and so keeps each piece within buffer.
    if (piece > MaxNameLength - text.size()) piece = MaxNameLength - text.size();
    char buffer[MaxNameLength];
    if (!memory.read(at, buffer, piece)) {
      throw HostError("the descriptor's name pointer " + HexAddress(name) +
                      " does not point at readable memory");
    }
    // The search runs over the copy in buffer, not over the module's memory.
    const void* zero = std::memchr(buffer, 0, piece);
    if (zero != nullptr) {
      // The length stops short of the zero. A zero in the first byte gives an empty name, which is
      // accepted here.
      text.append(buffer, static_cast<std::size_t>(static_cast<const char*>(zero) - buffer));
      return text;
    }
    text.append(buffer, piece);
    // After a piece that reached the page's end, at sits on a page boundary, so the next piece can
    // be a whole page, subject to the cap.
    at += piece;
  }
  throw HostError("the descriptor's name has no terminating zero within " +
                  std::to_string(MaxNameLength) + " bytes");
}

// A template, because the callbacks need not share one function type; field serves only to name
// the callback in the errors.
template <typename Function>
void CheckCallback(const char* field, Function f, const MemoryAccess& memory) {
  // The address of a function is compared, never called, here.
  const void* address = reinterpret_cast<const void*>(f);
  if (address == nullptr) throw HostError(std::string("the descriptor's ") + field + " is null");
  if (!memory.executable(reinterpret_cast<std::uintptr_t>(address))) {
    throw HostError(std::string("the descriptor's ") + field + " " + HexAddress(address) +
                    " does not point into executable memory");
  }
}

}  // namespace

// Reads through OwnMemory; the overload below lets the caller supply another way to reach memory.
DescriptorView ReadDescriptor(const km::ModuleDescriptor* address) {
  return ReadDescriptor(address, OwnMemory());
}

DescriptorView ReadDescriptor(const km::ModuleDescriptor* address, const MemoryAccess& memory) {
  if (address == nullptr) throw HostError("QueryModule returned a null descriptor");
  DescriptorView view;
  view.address = address;
  // The fields are copied before they are used, so the checks below and the caller see the same
  // values even if the module changes its descriptor later.
  if (!memory.read(reinterpret_cast<std::uintptr_t>(address), &view.fields, sizeof view.fields)) {
    throw HostError("QueryModule returned " + HexAddress(address) +
                    ", which does not point at a readable descriptor");
  }
  // The name and callback pointers come from the copy, so these steps must follow the read. The
  // first failure throws, which means a returned view has a terminated name and four callbacks
  // that passed the executable test.
  view.name = ReadName(view.fields.name, memory);
  CheckCallback("init", view.fields.init, memory);
  CheckCallback("render", view.fields.render, memory);
  CheckCallback("hookA", view.fields.hookA, memory);
  CheckCallback("hookB", view.fields.hookB, memory);
  return view;
}

// Passed and failed checks are both returned, each with the expected value in words and the value
// found, so a caller can list them all or pick out the failures.
std::vector<FieldCheck> IdentityChecks(const km::ModuleDescriptor& fields) {
  return {
      {fields.version == km::ModuleVersion, "version is " + std::to_string(km::ModuleVersion),
       std::to_string(fields.version)},
      {fields.kind == km::ModuleKind, "kind is " + std::to_string(km::ModuleKind),
       std::to_string(fields.kind)},
  };
}

void RequireKnownDescriptor(const km::ModuleDescriptor& fields) {
  // Failures are collected before throwing, so a descriptor with both a wrong version and a wrong
  // kind gets one error naming the two, separated by a comma.
  std::string failed;
  for (const FieldCheck& check : IdentityChecks(fields)) {
    if (check.holds) continue;
    failed += (failed.empty() ? "" : ", ") + check.what + " (got " + check.found + ")";
  }
  if (!failed.empty()) throw HostError("the descriptor fails inspect's checks: " + failed);
}

std::string HexAddress(const void* p) {
  // Room for "0x", two digits for each byte of a pointer and the terminator: 19 characters with
  // 8-byte pointers.
  char text[2 + 2 * sizeof(void*) + 1];
  // The j length modifier expects a uintmax_t, hence the second cast; it fits whatever width a
  // pointer has.
  std::snprintf(text, sizeof text, "0x%jx",
                static_cast<std::uintmax_t>(reinterpret_cast<std::uintptr_t>(p)));
  return text;
}

}  // namespace km::host
