// SPDX-License-Identifier: MIT
// The DLL's entry point, called by the runtime's DllMainCRTStartup after the
// runtime's own start-up and before its shut-down. It answers every notice
// with success and does one thing: when the library is unloaded with
// FreeLibrary, it gives back the TLS slot that holds the generator's
// per-thread state, so that a player may load and unload the plug-in any
// number of times. At process exit (reserved non-null) the system reclaims
// everything anyway, and other threads may already be gone: nothing is done.
//
// Linked into kaleidomist.dll only; the static library has no entry point.
#include <windows.h>

#include "scene/internal/random_state.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    km::internal::ReleaseRandomStateSlot();
  }
  return TRUE;
}
