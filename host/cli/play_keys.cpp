// SPDX-License-Identifier: MIT
#include "host/cli/play_keys.h"

#include <array>

namespace km::host {
namespace {

// Keeps the keys of the play window in one constant table and answers from it. A lookup turns an
// SDL key and its modifiers into an action, and two builders join the rows into a comma-separated
// text. Lookup and texts walk the same rows in the same order, so a row added here reaches them
// together.
constexpr std::array<PlayKey, 6> Keys{{
    {PlayAction::Pause, {{SDLK_SPACE, KMOD_NONE}, {}}, "Space", "pause", "pauses"},
    {PlayAction::Restart, {{SDLK_r, KMOD_NONE}, {}}, "R", "init again", "restarts (init again)"},
    {PlayAction::Screenshot, {{SDLK_s, KMOD_NONE}, {}}, "S", "save a PNG screenshot",
     "saves a screenshot into"},
    {PlayAction::Readout, {{SDLK_f, KMOD_NONE}, {}}, "F",
     "frame-time readout (ms per render call and calls per second, with units in the title)",
     "shows the frame time"},
    {PlayAction::FullScreen, {{SDLK_F11, KMOD_NONE}, {SDLK_RETURN, KMOD_ALT}}, "F11 or Alt+Enter",
     "full screen", "toggles full screen"},
    {PlayAction::Quit, {{SDLK_q, KMOD_NONE}, {SDLK_ESCAPE, KMOD_NONE}}, "Q or Escape", "quit",
     "quits"},
}};

}  // namespace

std::span<const PlayKey> PlayKeys() { return Keys; }

std::optional<PlayAction> PlayActionFor(SDL_Keycode key, Uint16 modifiers) {
  for (const PlayKey& k : Keys) {
    for (const KeyBinding& binding : k.keys) {
      // One-key rows leave their second binding at SDLK_UNKNOWN. Without this skip, a key SDL
      // reports as SDLK_UNKNOWN would match the first such row and pause.
      if (binding.key == SDLK_UNKNOWN || binding.key != key) continue;
      // KMOD_ALT is a mask of both Alt bits, so one shared bit is enough: right Alt with Enter
      // toggles full screen, Enter alone gives no action. A KMOD_NONE binding ignores what is
      // held, so Ctrl+S still takes a screenshot.
      if (binding.modifier == KMOD_NONE || (modifiers & binding.modifier) != 0) return k.action;
    }
  }
  return std::nullopt;
}

std::string PlayKeysHelp() {
  std::string text;
  for (const PlayKey& k : Keys) {
    if (!text.empty()) text += ", ";
    text += std::string(k.names) + " " + k.help;
  }
  return text;
}

std::string PlayKeysLine(const std::string& screenshotDirectory) {
  std::string line;
  for (const PlayKey& k : Keys) {
    if (!line.empty()) line += ", ";
    line += std::string(k.names) + " " + k.said;
    if (k.action == PlayAction::Screenshot) line += " " + screenshotDirectory;
  }
  return line;
}

}  // namespace km::host
