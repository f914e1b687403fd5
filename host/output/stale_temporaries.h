// SPDX-License-Identifier: MIT
// The hidden files a killed run can leave in a sequence's directory: a frame
// that replaces an existing file is written under a hidden name first, and a
// SIGKILL between the write and the rename leaves that name behind. The next
// run into the same directory removes them, and nothing else.
#pragma once

#include <string>

namespace km::host {

// Removes, from the directory of the first frame of pattern, the hidden
// files a run of this program left there when it was killed. A file goes
// only when all of these hold: its name is a hidden name of a frame of
// pattern (HiddenName: ".FRAME.PID.XXXXXX"), no process with that PID runs,
// it is a regular file of this user, and it is empty or starts as a PNG
// does. Anything else, such as a file made by hand, is left alone. Returns
// how many were removed.
int RemoveStaleFrameFiles(const std::string& pattern);

}  // namespace km::host
