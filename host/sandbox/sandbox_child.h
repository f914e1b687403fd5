// SPDX-License-Identifier: MIT
// The child side of a sandboxed plug-in: locks itself down, then answers
// the host's requests one at a time until told to quit or the host is gone.
#pragma once

#include "host/sandbox/call_channel.h"
#include "host/sandbox/lockdown.h"

namespace km::host::sandbox {

// The descriptor number the sandbox socket has in the child.
inline constexpr int ChildSocket = 3;

// Runs in the freshly forked child; never returns. Each request is rung on
// channel's bell (call_channel.h).
[[noreturn]] void RunSandboxChild(int socket, const LockdownPlan& plan, CallChannel* channel);

}  // namespace km::host::sandbox
