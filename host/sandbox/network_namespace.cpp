// SPDX-License-Identifier: MIT
#include "host/sandbox/network_namespace.h"

#include <sched.h>

#include <cerrno>
#include <cstring>

namespace km::host::sandbox {

std::string EnterEmptyNetwork() {
  // The user namespace is what lets an unprivileged process have a network
  // namespace of its own; it also leaves a process started as root without
  // any privilege over the rest of the system.
  if (unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0) return {};
  const int error = errno;
  if (error == EPERM || error == ENOSPC) {
    return std::string("the system does not allow user namespaces (") + std::strerror(error) + ")";
  }
  return std::strerror(error);
}

}  // namespace km::host::sandbox
