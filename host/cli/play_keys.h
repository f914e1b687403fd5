// SPDX-License-Identifier: MIT
// play's keys, in one table: the window's key handling, the keys in --help
// and the line play prints at start all read it.
#pragma once

#include <SDL.h>

#include <optional>
#include <span>
#include <string>

namespace km::host {

enum class PlayAction { Pause, Restart, Screenshot, Readout, FullScreen, Quit };

struct KeyBinding {
  SDL_Keycode key = SDLK_UNKNOWN;
  SDL_Keymod modifier = KMOD_NONE;  // held with the key (either side's), or none needed
};

struct PlayKey {
  PlayAction action;
  KeyBinding keys[2];  // a second binding, or SDLK_UNKNOWN
  const char* names;   // as the texts name the keys: "F11 or Alt+Enter"
  const char* help;    // what --help says it does: "full screen"
  const char* said;    // what the start-up line says: "toggles full screen"
};

// Every key, in the order the texts list them.
std::span<const PlayKey> PlayKeys();

// The action of a key pressed with the modifiers held; none for other keys.
std::optional<PlayAction> PlayActionFor(SDL_Keycode key, Uint16 modifiers);

// "Space pause, R init again, ...": the keys for play's --help.
std::string PlayKeysHelp();

// "Space pauses, R restarts (init again), S saves a screenshot into DIR,
// ...": the line play prints when its window opens.
std::string PlayKeysLine(const std::string& screenshotDirectory);

}  // namespace km::host
