/* SPDX-License-Identifier: MIT */
/**
 * @file kaleidomist_plugin.h
 * @brief The visual plug-in's binary interface, for the authors of players
 *        that load it.
 *
 * Kaleidomist is a visual plug-in: a dynamic library (kaleidomist.dll on
 * 32-bit Windows, kaleidomist.so on Linux) with exactly one export,
 * QueryModule. A player loads the library, looks QueryModule up by name, calls
 * it to obtain the library's one descriptor and from then on drives the visual
 * only through the four callbacks the descriptor holds:
 *
 * @code
 * HMODULE library = LoadLibraryA("kaleidomist.dll");
 * KaleidomistQueryFunction query =
 *     (KaleidomistQueryFunction)GetProcAddress(library, KALEIDOMIST_QUERY_NAME);
 * KaleidomistModuleDescriptor *module = query();
 * module->init();
 * while (playing) {  // once per frame, on the thread that called init
 *   // ... the player's backdrop into pixels ...
 *   module->render(pixels, width, height, pitch);
 * }
 * FreeLibrary(library);
 * @endcode
 *
 * This header is plain C: it compiles as C89 (given a <stdint.h>, which every
 * current compiler has), C99 and later, and C++, and declares nothing but
 * types and constants.
 *
 * Calling order. QueryModule any number of times (it does no work and returns
 * the same address every time), then init once, then render once per frame.
 * init may be called again at any later point between frames; it starts the
 * fountain afresh. The hooks may be called at any time.
 *
 * Threads. The plug-in creates no threads and takes no locks. Call the
 * callbacks one at a time, never two at once, and call init and render on the
 * same thread: the generator the fountain draws from keeps its state per
 * calling thread, and a thread that never ran init draws from an unseeded one.
 *
 * Floating point. init and render switch the processor to the environment the
 * frames are defined in (round to nearest, no flush-to-zero, every exception
 * masked, and on 32-bit x86 the x87 unit at 64-bit precision) and put the
 * caller's exact state back before they return, exception flags included. The
 * frames do not depend on the player's settings, and no setting (unmasked
 * exceptions, another rounding mode or precision) makes the plug-in trap.
 *
 * Loading and unloading. No plug-in code runs when the library is loaded; the
 * descriptor and the module name are initialised data, valid from load until
 * unload. On Windows the library's entry point gives back the one TLS slot the
 * generator uses when the library is unloaded. A player may load and unload
 * the plug-in any number of times, and nothing is left behind.
 *
 * What the plug-in does not do: it owns no window, opens no files, reads no
 * settings or audio, allocates nothing and never reports failure. No callback
 * checks its arguments.
 */
#ifndef KALEIDOMIST_PLUGIN_H
#define KALEIDOMIST_PLUGIN_H

#include <stdint.h>

/**
 * @brief The calling convention of QueryModule and of every callback.
 *
 * The platform's convention for plain C functions: on 32-bit Windows
 * (i386) that is __cdecl, spelled out here so that a player compiled with
 * another default (/Gz, /Gr) still calls correctly: the arguments are 32-bit
 * stack slots pushed from the last to the first, and the caller removes them
 * after the call returns (so a callback that reads fewer arguments than the
 * caller passed is unharmed). The 32-bit result comes back in eax. Empty on
 * every other target, which has one C convention.
 */
#if defined(_WIN32) && (defined(_M_IX86) || defined(__i386__))
#define KALEIDOMIST_CDECL __cdecl
#else
#define KALEIDOMIST_CDECL
#endif

/** @brief The name the library exports its one function under (ordinal 1 on Windows). */
#define KALEIDOMIST_QUERY_NAME "QueryModule"

/** @brief What the descriptor's @c version word holds. */
#define KALEIDOMIST_MODULE_VERSION 0u

/** @brief What the descriptor's @c kind word holds: a visual module. */
#define KALEIDOMIST_MODULE_KIND 6u

/**
 * @brief The plug-in's display name, which the descriptor's @c name points
 *        at: 16 characters and a terminating zero.
 *
 * A fixed name, not the release version: releases of the library change their
 * version number, while players keep showing this name.
 */
#define KALEIDOMIST_MODULE_NAME "Kaleidomist v0.2"

#ifdef __cplusplus
extern "C" {
#endif

/**
 * @brief The initialisation callback: call it once before the first frame.
 *
 * Reads no arguments. Builds the colour palette, seeds the fountain's
 * generator from the clock (whole seconds since 1970) and empties the scene.
 * Must run before the first render: before it, the camera is all zero and the
 * frames have no meaning. Calling it again between frames starts the fountain
 * afresh (the palette's colour cursor carries on where it was).
 *
 * @return Always 500, the number of particle slots; it carries no error.
 */
typedef int32_t(KALEIDOMIST_CDECL *KaleidomistInitFunction)(void);

/**
 * @brief The render callback: call it once per frame.
 *
 * Draws one frame of the fountain onto whatever the buffer holds (it is not
 * cleared: the glowing particles are added onto the player's backdrop) and
 * advances the animation by one step. Pixels outside every particle's glow and
 * the padding words beyond @p width in each row are left exactly as passed.
 *
 * The buffer belongs to the player. The plug-in uses it only during this call
 * and keeps neither the pointer nor anything else of it.
 *
 * @param pixels The frame's first pixel word (row 0, column 0). Each pixel is
 *               a 32-bit word 0xAARRGGBB: red in bits 16-23, green 8-15, blue
 *               0-7; the top byte is not opacity.
 * @param width  Pixels per row that are drawn.
 * @param height Rows.
 * @param pitch  The distance from one row to the next in pixels (32-bit
 *               words), not bytes. The buffer must hold @p height rows of
 *               @p pitch words, and @p pitch must not be smaller than
 *               @p width. A width or height of 0 or less receives no pixels.
 * @return Always 1.
 */
typedef int32_t(KALEIDOMIST_CDECL *KaleidomistRenderFunction)(uint32_t *pixels, int32_t width,
                                                              int32_t height, int32_t pitch);

/**
 * @brief The two hooks: call them whenever the player likes, or never.
 *
 * They read no arguments, neither read nor change any state (the next frame
 * is the same as without the call) and do nothing but answer.
 *
 * @return Always 1.
 */
typedef int32_t(KALEIDOMIST_CDECL *KaleidomistHookFunction)(void);

/**
 * @brief The descriptor QueryModule hands out: the display name, two fixed
 *        words and the four callbacks.
 *
 * Its layout is the binary interface between player and plug-in. On 32-bit
 * Windows it is exactly seven consecutive 32-bit little-endian words, 28
 * bytes, with no gaps, at the byte offsets given with each field; on 64-bit
 * targets the same fields in the same order, with native pointers. The record
 * is static data of the library, valid while the library is loaded; the
 * player only reads it.
 */
typedef struct KaleidomistModuleDescriptor {
  /** Offset 0: always KALEIDOMIST_MODULE_VERSION (0). */
  uint32_t version;
  /** Offset 4: the display name KALEIDOMIST_MODULE_NAME, zero-terminated. */
  char *name;
  /** Offset 8: always KALEIDOMIST_MODULE_KIND (6). */
  uint32_t kind;
  /** Offset 12: the initialisation callback. */
  KaleidomistInitFunction init;
  /** Offset 16: the render callback. */
  KaleidomistRenderFunction render;
  /** Offset 20: the first hook. */
  KaleidomistHookFunction hookA;
  /** Offset 24: the second hook. */
  KaleidomistHookFunction hookB;
} KaleidomistModuleDescriptor;

/**
 * @brief The type of the library's one export, QueryModule
 *        (KALEIDOMIST_QUERY_NAME).
 *
 * Takes no arguments and returns the address of the descriptor, the same on
 * every call. It does no work; in particular it does not initialise the
 * scene (that is the init callback's job).
 */
typedef KaleidomistModuleDescriptor *(KALEIDOMIST_CDECL *KaleidomistQueryFunction)(void);

#ifdef __cplusplus
}
#endif

#endif /* KALEIDOMIST_PLUGIN_H */
