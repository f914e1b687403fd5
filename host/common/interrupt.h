// SPDX-License-Identifier: MIT
// Ctrl-C and termination requests become a flag that long loops poll, so a run
// stops between frames and removes its unfinished files on the way out.
//
// The plug-in's own code cannot poll: while one of its calls runs, a second
// Ctrl-C, or a SIGTERM once the call has run longer than a moment, ends the
// program at once, removing the files being written. A crash inside a
// plug-in call is reported naming the call, the files being written are
// removed, and the program exits with status 1; so is an exit the plug-in
// asks for during a call.
#pragma once

namespace km::host {

// Installs the handlers for SIGINT, SIGTERM and the crash signals, and the
// exit hooks: a plug-in that calls exit() or quick_exit() during one of its
// calls ends the program with status 1 and a message naming the call, its
// files being written removed, never with a status of its choosing.
void CatchInterrupts();

// Throws Interrupted once a handled signal has arrived.
void CheckInterrupted();
// True once a handled signal has arrived.
bool InterruptRequested();

// Which plug-in call is running, for the messages of a forced stop or a
// crash. Loading the library (its constructors) and unloading it (its
// destructors) run the plug-in's code as much as its callbacks do.
enum class PluginCall { None, Load, Query, Init, Render, Unload };

// Marks the plug-in call running on this thread for as long as it lives.
// frame is the frame being rendered (0 for init).
class PluginCallScope {
 public:
  PluginCallScope(PluginCall call, long long frame);
  ~PluginCallScope();
  PluginCallScope(const PluginCallScope&) = delete;
  PluginCallScope& operator=(const PluginCallScope&) = delete;
};

// Where the plug-in's code lies, so a crash in a thread the plug-in started
// itself is named as the plug-in's too. [begin, end) of its executable
// segments; nothing is named so before this is called.
void SetPluginCodeRange(const void* begin, const void* end);

// The library named in the crash message's hint (kaleidomist inspect
// LIBRARY); empty for the library built into the program.
void SetPluginPathForMessages(const char* path);

// Files the signal handlers remove before a forced exit. Register returns a
// slot (or -1 when the table is full: the file is then only removed on the
// normal way out) that Unregister frees.
int RegisterTemporaryFile(const char* path);
void UnregisterTemporaryFile(int slot);

}  // namespace km::host
