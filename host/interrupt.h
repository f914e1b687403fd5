// Ctrl-C and termination requests become a flag that long loops poll, so a run
// stops between frames and removes its unfinished files on the way out.
#pragma once

namespace kmhost {

// Installs the handlers for SIGINT and SIGTERM.
void CatchInterrupts();

// Throws Interrupted once a handled signal has arrived.
void CheckInterrupted();

}  // namespace kmhost
