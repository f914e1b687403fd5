// SPDX-License-Identifier: MIT
// Runs risky work in a child process: inspecting an arbitrary library means
// running its code, and a library that crashes, hangs or exits must not take
// the host with it.
#pragma once

#include <functional>
#include <string>

namespace km::host {

// Marks the step the child is about to take, for the message should it never
// come back.
using StageMarker = std::function<void(const std::string& stage)>;

// Runs body in a forked child and returns its result. When the child dies
// (a signal, or an exit of its own before body returned) or takes longer than
// timeoutSeconds, prints one line "kaleidomist: error: SUBJECT: what happened
// while STAGE" on standard error and returns 1. The child's standard streams
// are the parent's.
int RunIsolated(const std::string& subject, int timeoutSeconds,
                const std::function<int(const StageMarker&)>& body);

}  // namespace km::host
