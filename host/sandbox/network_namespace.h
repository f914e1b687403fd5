// SPDX-License-Identifier: MIT
// A sandboxed plug-in's own, empty network: a new network namespace inside a
// new user namespace, with no interface but a loopback that is down.
#pragma once

#include <string>

namespace km::host::sandbox {

// Moves this (single-threaded) process into a new user and network
// namespace. Empty on success, else why not.
std::string EnterEmptyNetwork();

}  // namespace km::host::sandbox
