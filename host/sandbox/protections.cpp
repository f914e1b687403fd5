// SPDX-License-Identifier: MIT
#include "host/sandbox/protections.h"

#include <sstream>

namespace km::host::sandbox {

// Turns protection statuses into the sandbox's message lines and into the text that carries them
// from child to parent. Both message builders take their wording from InfoOf, which falls back to
// the table's first entry for a value it does not find. EncodeStatuses and DecodeStatuses must
// keep the same field order, and a detail must hold no newline, since each line is one status.
const ProtectionInfo& InfoOf(Protection which) {
  for (const ProtectionInfo& info : Protections) {
    if (info.which == which) return info;
  }
  return Protections[0];
}

std::string UnavailableLine(const ProtectionStatus& status) {
  const ProtectionInfo& info = InfoOf(status.which);
  std::string line = std::string("sandbox: ") + info.name + " not available, " + info.without;
  if (!status.detail.empty()) line += " (" + status.detail + ")";
  return line;
}

std::string InForceLine(const ProtectionStatus& status) {
  return std::string("sandbox: ") + InfoOf(status.which).name + " in force: " + status.detail;
}

// One line a protection: its index, 1 or 0, the detail.
std::string EncodeStatuses(const std::vector<ProtectionStatus>& statuses) {
  std::string text;
  for (const ProtectionStatus& s : statuses) {
    text += std::to_string(static_cast<unsigned>(s.which)) + ' ' + (s.inForce ? '1' : '0') + ' ' +
            s.detail + '\n';
  }
  return text;
}

std::vector<ProtectionStatus> DecodeStatuses(const std::string& text) {
  std::vector<ProtectionStatus> statuses;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    unsigned index = 0;
    int inForce = 0;
    // A line that does not parse, or whose index is past the table (5 with five entries), is
    // skipped, so the cast below yields a listed protection.
    if (!(fields >> index >> inForce) || index >= Protections.size()) continue;
    ProtectionStatus s;
    s.which = static_cast<Protection>(index);
    s.inForce = inForce == 1;
    // The rest of the line is the detail, spaces included; with nothing left it stays empty.
    std::getline(fields >> std::ws, s.detail);
    statuses.push_back(s);
  }
  return statuses;
}

}  // namespace km::host::sandbox
