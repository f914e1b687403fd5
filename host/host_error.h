// The host's one error type: a message that fits on one line and says what
// went wrong in terms of what the user asked for.
#pragma once

#include <stdexcept>
#include <string>

namespace kmhost {

class HostError : public std::runtime_error {
 public:
  explicit HostError(const std::string& message) : std::runtime_error(message) {}
};

// Raised when the user interrupts a run (Ctrl-C); files being written are
// removed on the way out.
class Interrupted : public HostError {
 public:
  Interrupted() : HostError("interrupted") {}
};

}  // namespace kmhost
