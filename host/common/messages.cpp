// SPDX-License-Identifier: MIT
#include "host/common/messages.h"

#include <iostream>

namespace km::host {

void PrintError(const std::string& message) { std::cerr << ErrorPrefix << message << std::endl; }

void PrintWarning(const std::string& message) {
  std::cerr << WarningPrefix << message << std::endl;
}

int Fail(int status, const std::string& message) {
  PrintError(message);
  return status;
}

}  // namespace km::host
