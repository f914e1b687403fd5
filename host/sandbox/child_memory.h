// SPDX-License-Identifier: MIT
// The host's view of a sandboxed child's memory: what the plug-in's
// descriptor holds is read from outside, with process_vm_readv and the
// child's /proc maps, so that a wild pointer costs the host nothing and the
// child needs no calls for it.
#pragma once

#include <sys/types.h>

#include "host/memory_probe.h"

namespace km::host::sandbox {

MemoryAccess ChildMemory(pid_t child);

}  // namespace km::host::sandbox
