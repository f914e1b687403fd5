/* SPDX-License-Identifier: MIT */
/*
 * A player written in plain C99 against kaleidomist_plugin.h alone: it loads
 * the plug-in by file, looks up its one export, checks the descriptor and
 * replays the recorded frame runs through the callbacks, comparing each
 * checked frame's checksum with the recorded one.
 *
 * The runs are replayed twice, each time in a freshly loaded plug-in (so
 * unloading and loading again must start it afresh): first in the default
 * floating-point environment, then with the rounding direction set upwards,
 * which the plug-in must neither depend on nor change.
 *
 * The plug-in seeds its generator from the clock; this program supplies the
 * clock it reads. On ELF systems it defines time() itself and exports it
 * (linked with -rdynamic), and the loaded library binds to the program's
 * definition before the C library's. On Windows it replaces the clock in the
 * DLL's import address table.
 *
 *   c_host PLUGIN RUNS
 *
 * RUNS is the file recorded_runs writes: one run a line,
 *   name seed width height pitch background frames frame:checksum ...
 * Prints one line and exits 0 when everything matches; otherwise names the
 * first difference and exits 1.
 */
#include <fenv.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "plugin/kaleidomist_plugin.h"

#define MAX_RUNS 8
#define MAX_CHECKS 8
#define GUARD_WORDS 16
#define PADDING_WORD 0xA5C3F00Du
#define GUARD_WORD 0x5A3C0FF0u

typedef struct Check {
  int frame;
  uint64_t checksum;
} Check;

typedef struct Run {
  char name[32];
  unsigned long seed;
  int width;
  int height;
  int pitch;
  uint32_t background;
  int frames;
  int checkCount;
  Check checks[MAX_CHECKS];
} Run;

static const char *pluginPath;

static void Fail(const char *what) {
  fprintf(stderr, "c_host: %s: %s\n", pluginPath, what);
  exit(1);
}

/* --- The clock the plug-in reads ----------------------------------------- */

static time_t fixedSecond;

#if defined(_WIN32)

/* msvcrt exports the clock as time (a 32-bit time_t on i386), _time32 and
 * _time64; whichever the DLL imports is pointed at one of these. */
static int32_t __cdecl FixedTime32(int32_t *out) {
  int32_t second = (int32_t)fixedSecond;
  if (out != NULL) *out = second;
  return second;
}

static int64_t __cdecl FixedTime64(int64_t *out) {
  int64_t second = (int64_t)fixedSecond;
  if (out != NULL) *out = second;
  return second;
}

/* Walks the DLL's imports from msvcrt.dll and replaces the clock's address in
 * its import address table. Returns 0 when the DLL imports no clock. */
static int ReplaceClock(HMODULE library) {
  unsigned char *base = (unsigned char *)library;
  const IMAGE_DOS_HEADER *dos = (const IMAGE_DOS_HEADER *)base;
  const IMAGE_NT_HEADERS32 *nt = (const IMAGE_NT_HEADERS32 *)(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY *directory =
      &nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  const IMAGE_IMPORT_DESCRIPTOR *entry;
  if (directory->VirtualAddress == 0) return 0;
  for (entry = (const IMAGE_IMPORT_DESCRIPTOR *)(base + directory->VirtualAddress);
       entry->Name != 0; ++entry) {
    const IMAGE_THUNK_DATA32 *names;
    IMAGE_THUNK_DATA32 *slots;
    if (lstrcmpiA((const char *)(base + entry->Name), "msvcrt.dll") != 0) continue;
    names = (const IMAGE_THUNK_DATA32 *)(base + (entry->OriginalFirstThunk != 0
                                                     ? entry->OriginalFirstThunk
                                                     : entry->FirstThunk));
    slots = (IMAGE_THUNK_DATA32 *)(base + entry->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      const char *name;
      uintptr_t replacement;
      DWORD old;
      if (IMAGE_SNAP_BY_ORDINAL32(names->u1.Ordinal)) continue;
      name = (const char *)((const IMAGE_IMPORT_BY_NAME *)(base + names->u1.AddressOfData))->Name;
      if (strcmp(name, "time") == 0 || strcmp(name, "_time32") == 0) {
        replacement = (uintptr_t)&FixedTime32;
      } else if (strcmp(name, "_time64") == 0) {
        replacement = (uintptr_t)&FixedTime64;
      } else {
        continue;
      }
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old);
      slots->u1.Function = (DWORD)replacement;
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
      return 1;
    }
  }
  return 0;
}

#else

/* The plug-in's call of time() binds to this definition: the program's own
 * exported symbols come first in the lookup. */
time_t time(time_t *out) {
  if (out != NULL) *out = fixedSecond;
  return fixedSecond;
}

#endif

/* --- Loading --------------------------------------------------------------- */

typedef struct Plugin {
#if defined(_WIN32)
  HMODULE library;
#else
  void *library;
#endif
  KaleidomistModuleDescriptor *module;
} Plugin;

static Plugin Load(void) {
  Plugin plugin;
  KaleidomistQueryFunction query;
#if defined(_WIN32)
  FARPROC symbol;
  plugin.library = LoadLibraryA(pluginPath);
  if (plugin.library == NULL) Fail("LoadLibrary failed");
  symbol = GetProcAddress(plugin.library, KALEIDOMIST_QUERY_NAME);
  if (symbol == NULL) Fail("no export named " KALEIDOMIST_QUERY_NAME);
  if (!ReplaceClock(plugin.library)) Fail("the DLL imports no clock from msvcrt.dll");
#else
  void *symbol;
  plugin.library = dlopen(pluginPath, RTLD_NOW | RTLD_LOCAL);
  if (plugin.library == NULL) Fail(dlerror());
  symbol = dlsym(plugin.library, KALEIDOMIST_QUERY_NAME);
  if (symbol == NULL) Fail("no export named " KALEIDOMIST_QUERY_NAME);
#endif
  /* A data pointer cannot be converted to a function pointer in ISO C; the
   * bits are copied instead, as POSIX intends for dlsym. */
  memcpy(&query, &symbol, sizeof query);
  plugin.module = query();
  if (plugin.module == NULL) Fail(KALEIDOMIST_QUERY_NAME " returned a null descriptor");
  if (query() != plugin.module)
    Fail(KALEIDOMIST_QUERY_NAME " returned another address the second time");
  return plugin;
}

static void Unload(Plugin *plugin) {
#if defined(_WIN32)
  if (!FreeLibrary(plugin->library)) Fail("FreeLibrary failed");
#else
  if (dlclose(plugin->library) != 0) Fail(dlerror());
#endif
}

static void CheckDescriptor(const KaleidomistModuleDescriptor *module) {
  if (module->version != KALEIDOMIST_MODULE_VERSION)
    Fail("the descriptor's version word is not 0");
  if (module->kind != KALEIDOMIST_MODULE_KIND) Fail("the descriptor's kind word is not 6");
  if (module->name == NULL || strcmp(module->name, KALEIDOMIST_MODULE_NAME) != 0)
    Fail("the descriptor's name is not \"" KALEIDOMIST_MODULE_NAME "\"");
  if (module->init == NULL || module->render == NULL || module->hookA == NULL ||
      module->hookB == NULL)
    Fail("a callback of the descriptor is null");
  if (module->hookA() != 1 || module->hookB() != 1) Fail("a hook did not answer 1");
}

/* --- The recorded runs ----------------------------------------------------- */

static int ReadRuns(const char *path, Run *runs) {
  FILE *file = fopen(path, "r");
  char line[1024];
  int count = 0;
  if (file == NULL) {
    perror(path);
    exit(1);
  }
  while (fgets(line, sizeof line, file) != NULL) {
    Run *run = &runs[count];
    char *rest = line;
    int used = 0;
    if (count == MAX_RUNS) Fail("more recorded runs than this host has room for");
    if (sscanf(line, "%31s %lu %d %d %d %x %d%n", run->name, &run->seed, &run->width,
               &run->height, &run->pitch, &run->background, &run->frames, &used) != 7) {
      fprintf(stderr, "c_host: %s: line %d is not a run\n", path, count + 1);
      exit(1);
    }
    run->checkCount = 0;
    for (rest += used; run->checkCount < MAX_CHECKS; rest += used) {
      unsigned long high = 0;
      unsigned long low = 0;
      Check *check = &run->checks[run->checkCount];
      /* 16 hexadecimal digits as two halves: C99's scanf has no portable
       * 64-bit conversion that C89 libraries (msvcrt) also read. */
      if (sscanf(rest, " %d:%8lx%8lx%n", &check->frame, &high, &low, &used) != 3) break;
      check->checksum = ((uint64_t)high << 32) | (uint64_t)low;
      ++run->checkCount;
    }
    ++count;
  }
  fclose(file);
  if (count == 0) Fail("no recorded runs");
  return count;
}

/* The recorded checksum of a frame: its drawable pixels row by row, each
 * word's four bytes from the lowest, through FNV-1a's steps (xor a byte,
 * multiply by the 64-bit FNV prime) from the start value every recorded
 * checksum was made with. */
static uint64_t FrameChecksum(const uint32_t *pixels, int width, int height, int pitch) {
  uint64_t h = UINT64_C(1469598103934665603);
  int x, y, k;
  for (y = 0; y < height; ++y) {
    for (x = 0; x < width; ++x) {
      uint32_t v = pixels[(size_t)y * (size_t)pitch + (size_t)x];
      for (k = 0; k < 4; ++k) {
        h ^= (v >> (8 * k)) & 0xFFu;
        h *= UINT64_C(1099511628211);
      }
    }
  }
  return h;
}

static size_t Index(const Run *run, int x, int y) {
  return (size_t)y * (size_t)run->pitch + (size_t)x;
}

/* Replays one run: VisualInit with the clock at the run's seed, then the
 * frames, the drawable pixels filled with the background before each. The
 * buffer has guard words before and after it and a padding value beyond the
 * width in each row, none of which the plug-in may write. Returns the number
 * of frames checked. */
static int Replay(const KaleidomistModuleDescriptor *module, const Run *run) {
  size_t words = (size_t)run->height * (size_t)run->pitch;
  uint32_t *buffer = (uint32_t *)malloc((words + 2 * GUARD_WORDS) * sizeof *buffer);
  uint32_t *pixels = buffer + GUARD_WORDS;
  size_t i;
  int frame, next = 0, x, y;
  char text[256];
  if (buffer == NULL) Fail("out of memory");
  for (i = 0; i < words + 2 * GUARD_WORDS; ++i) buffer[i] = GUARD_WORD;
  for (y = 0; y < run->height; ++y)
    for (x = run->width; x < run->pitch; ++x) pixels[Index(run, x, y)] = PADDING_WORD;

  fixedSecond = (time_t)run->seed;
  if (module->init() != 500) Fail("the init callback did not answer 500");
  for (frame = 1; frame <= run->frames; ++frame) {
    for (y = 0; y < run->height; ++y)
      for (x = 0; x < run->width; ++x) pixels[Index(run, x, y)] = run->background;
    if (module->render(pixels, run->width, run->height, run->pitch) != 1)
      Fail("the render callback did not answer 1");
    if (next < run->checkCount && run->checks[next].frame == frame) {
      uint64_t got = FrameChecksum(pixels, run->width, run->height, run->pitch);
      if (got != run->checks[next].checksum) {
        sprintf(text, "run %s, frame %d: checksum %08lx%08lx, recorded %08lx%08lx", run->name,
                frame, (unsigned long)(got >> 32), (unsigned long)(got & 0xFFFFFFFFu),
                (unsigned long)(run->checks[next].checksum >> 32),
                (unsigned long)(run->checks[next].checksum & 0xFFFFFFFFu));
        Fail(text);
      }
      ++next;
    }
  }
  if (next != run->checkCount) Fail("a recorded frame lies beyond the run's last frame");
  for (i = 0; i < GUARD_WORDS; ++i)
    if (buffer[i] != GUARD_WORD || pixels[words + i] != GUARD_WORD)
      Fail("a word outside the buffer was written");
  for (y = 0; y < run->height; ++y)
    for (x = run->width; x < run->pitch; ++x)
      if (pixels[Index(run, x, y)] != PADDING_WORD)
        Fail("a padding word beyond the width was written");
  free(buffer);
  return next;
}

/* One load: the descriptor, every run in order, the unload. `rounding` is the
 * rounding direction the callbacks are called in; it and the exception flags
 * must be as they were after every call. */
static int ReplayAll(const Run *runs, int count, int rounding) {
  Plugin plugin = Load();
  int checked = 0, r;
  CheckDescriptor(plugin.module);
  if (fesetround(rounding) != 0) Fail("cannot set the rounding direction");
  feclearexcept(FE_ALL_EXCEPT);
  for (r = 0; r < count; ++r) {
    checked += Replay(plugin.module, &runs[r]);
    if (fegetround() != rounding) Fail("the callbacks did not give back the rounding direction");
    if (fetestexcept(FE_ALL_EXCEPT) != 0)
      Fail("the callbacks left floating-point exception flags raised");
  }
  fesetround(FE_TONEAREST);
  Unload(&plugin);
  return checked;
}

int main(int argc, char **argv) {
  Run runs[MAX_RUNS];
  int count, checked;
  if (argc != 3) {
    fprintf(stderr, "usage: c_host PLUGIN RUNS\n");
    return 2;
  }
  pluginPath = argv[1];
  count = ReadRuns(argv[2], runs);
  checked = ReplayAll(runs, count, FE_TONEAREST);
  checked += ReplayAll(runs, count, FE_UPWARD);
  printf("c_host: %s: descriptor as documented; %d recorded frames of %d runs match, loaded twice "
         "(the second time rounding upwards)\n",
         pluginPath, checked, count);
  return 0;
}
