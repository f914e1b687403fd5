// SPDX-License-Identifier: MIT
// The glow disc's drawing paths: the literal reference form, the SSE2, AVX2,
// AVX-512, NEON and WebAssembly SIMD forms, the pieces they share, and the
// choice between them.
//
// Every path gives the same pixels, bit for bit. They share the argument
// handling and the clipped box (SetUpGlowDisc) and the walk over the box's
// rows (DrawGlowDiscRows); they differ only in the row function that draws
// one row. The literal row visits every pixel of the box row. The fast rows
// visit the row's span (GlowDiscSpan), outside which no pixel can have a
// weight above 0, in groups of four pixels that may reach a few pixels past
// it inside the box. A pixel visited gets its weight from a single-precision
// estimate with a proved error bound (GlowDiscEstimate) wherever that decides
// it, and otherwise the literal form's exact test, in the literal form's
// double operations.
// A fast path may carry work from one row into the next through the context
// it hands DrawGlowDiscRows, and finish it after the last row.
//
// The SIMD files call no inline function of the shared headers (the colour
// operations, PixelAt): compiled there with -mavx2, such a function could be
// emitted out of line and then picked by the linker for every other caller,
// which would then need AVX2 too. They blend with BlendGlowDiscPixels, which
// is compiled for the baseline processor, wherever they need a colour step of
// their own.
#pragma once

#include <cstdint>

#include "raster/raster.h"

// Which instruction sets this build has disc paths for: SSE2, AVX2 and AVX-512 on x86
// (32- and 64-bit), Advanced SIMD (NEON) on aarch64, where every processor has
// it, and WebAssembly's 128-bit SIMD (simd128) in a WebAssembly build, whose
// file alone is compiled for it. Elsewhere the literal form is the only path.
#if defined(__x86_64__) || defined(__i386__)
#define KM_GLOW_DISC_X86 1
#else
#define KM_GLOW_DISC_X86 0
#endif
#if defined(__aarch64__) && defined(__ARM_NEON)
#define KM_GLOW_DISC_NEON 1
#else
#define KM_GLOW_DISC_NEON 0
#endif
#if defined(__wasm__)
#define KM_GLOW_DISC_SIMD128 1
#else
#define KM_GLOW_DISC_SIMD128 0
#endif

namespace km::internal {

// What the fast paths need to decide a pixel's weight in single precision
// (the argument is beside EstimateGlowDiscWeight in glow_disc.cpp). A pixel with
// squared distances a = dx dx and b = dy dy (doubles, as the literal form
// rounds them) has the estimate
//   t = fl(A + B), A and B the floats of GlowDiscSquareAsFloat,
//   v = fl(intensity - fl(fl(sqrt t) * scale))
// in float, and then, with c = max(v, -1), the two truncations
// n = trunc(fl(c + high)) and trunc(fl(c + low)):
//   - where they are equal, the pixel is decided: weight n - 1, which is -1
//     (GlowDiscNotDrawn) for a pixel not drawn;
//   - where they differ, it is undecided and takes the literal computation.
struct GlowDiscEstimate {
  bool usable;      // false: every pixel takes the literal computation
  float scale;      // intensity / radius, rounded to float
  float intensity;  // the intensity, exactly
  float high;       // 1 + the decision's margin, rounded up
  float low;        // 1 - the decision's margin, rounded down
};

// The decision's margin, in units of intensity * 2^-24 (and 2^-23 more):
// the argument proves that a pixel that can be drawn has its v within 8.002
// of them of the literal form's f * intensity, in any rounding mode, and the
// decision's two sums may round away 2 more (and 2^-23).
inline constexpr float GlowDiscMarginUnits = 11.0f;

// The floor below which A and B are 0, and their cap: below the floor and
// above the cap the estimate is no longer a relative one, and the argument
// shows why that does not matter. So t = fl(A + B) is 0 or a normal float.
inline constexpr float GlowDiscLeast = 0x1p-80f;
inline constexpr double GlowDiscSquareCap = 0x1p100;

// The discs the estimate is used for: intensity 1 .. 65536 and radius
// 2^-4 .. 2^40. Outside, every pixel takes the literal computation.
inline constexpr std::int32_t GlowDiscEstimateMaxIntensity = 65536;
inline constexpr double GlowDiscEstimateMinRadius = 0x1p-4;
inline constexpr double GlowDiscEstimateMaxRadius = 0x1p40;

// A squared distance as the estimate reads it: 0 below 2^-80 (no subnormal
// float ever enters the arithmetic), capped at 2^100 (no overflow), rounded
// to float. Written out again in glow_disc_rows.h, which may call no inline
// function of the shared headers.
inline float GlowDiscSquareAsFloat(double a) {
  if (!(a < GlowDiscSquareCap)) return static_cast<float>(GlowDiscSquareCap);
  return a < static_cast<double>(GlowDiscLeast) ? 0.0f : static_cast<float>(a);
}

// A disc's arguments as FillGlowDisc received them, and its box
// x0 <= px < x1, y0 <= py < y1, already clipped to the surface.
struct GlowDisc {
  double cx;
  double cy;
  double radius;
  BlendMode mode;
  Color color;
  std::int32_t intensity;
  Color flat;  // BlendAdd's colour, ColorLerp(color, 0, intensity) (0 for the other modes)
  std::uint32_t* pixels;
  std::int32_t pitch;
  std::int32_t x0;
  std::int32_t y0;
  std::int32_t x1;
  std::int32_t y1;
  GlowDiscEstimate estimate;  // with the margin GlowDiscMarginUnits
};

// Checks the mode, the surface and the radius and works out the clipped box.
// False when the disc draws nothing at all; otherwise *disc holds the
// arguments and a non-empty box inside the surface.
bool SetUpGlowDisc(double cx, double cy, double radius, BlendMode mode, Color color,
                   std::int32_t intensity, const Surface* s, GlowDisc* disc);

// SetUpGlowDisc without the estimate's constants (disc->estimate is left not
// usable), for a path that never reads them: a division and a few roundings
// less for each disc.
bool SetUpGlowDiscBox(double cx, double cy, double radius, BlendMode mode, Color color,
                      std::int32_t intensity, const Surface* s, GlowDisc* disc);

// The estimate's constants for a disc, with the margin (units intensity + 2)
// 2^-24 (GlowDiscMarginUnits is the proved one, and a test passes a smaller
// one to see that it fails).
GlowDiscEstimate SetUpGlowDiscEstimate(const GlowDisc& disc, float units);

// What the estimate decides for a pixel with squared distances a and b, as
// the vector paths decide it lane by lane: the weight (0 .. intensity) when it
// is decided drawn, GlowDiscNotDrawn when decided not drawn, and
// GlowDiscUndecided when it needs the literal computation (always, when the
// estimate is not usable).
inline constexpr std::int32_t GlowDiscNotDrawn = -1;
inline constexpr std::int32_t GlowDiscUndecided = -2;
std::int32_t EstimateGlowDiscWeight(const GlowDiscEstimate& e, double a, double b);

// Draws pixels begin <= px < end of one box row; row points at the row's
// pixel 0 and dy is py - cy. context is what the path handed to
// DrawGlowDiscRows (the literal row has none).
using GlowDiscRowFn = void (*)(const GlowDisc& disc, void* context, std::uint32_t* row, double dy,
                               std::int32_t begin, std::int32_t end);

// How DrawGlowDiscRows hands rows to the row function: the whole box row, or
// only the row's span.
enum class GlowDiscRows { WholeBox, Spans };

// Calls row for every row of the box, top to bottom.
void DrawGlowDiscRows(const GlowDisc& disc, GlowDiscRowFn row, void* context, GlowDiscRows rows);

// The part of box row dy that can hold a drawn pixel: *begin <= px < *end.
// Every pixel of the box row outside it has f <= 0 (or NaN) as the literal
// form computes f. False when no pixel of the row can be drawn.
bool GlowDiscSpan(const GlowDisc& disc, double dy, std::int32_t* begin, std::int32_t* end);

#if KM_GLOW_DISC_X86
// The AVX2 and AVX-512 paths' spans of rows py .. min(py + 3, y1 - 1), found
// four at a time: bit i is set where row py + i has a span, begin[i] <= px <
// end[i]; for a radius of at most 2^500 (above it every row is the whole box
// row). For tests: each is GlowDiscSpan's. Only where the processor runs AVX2.
unsigned GlowDiscFourSpansAvx2(const GlowDisc& disc, std::int32_t py, std::int32_t* begin,
                               std::int32_t* end);
#endif

// Blends pixels p[i], i < count, whose bit i is set in drawn, by the disc's
// mode with the weights w[i]: the literal form's colour step, for the modes
// and intensities the SIMD colour code does not handle.
void BlendGlowDiscPixels(const GlowDisc& disc, std::uint32_t* p, const std::int32_t* w,
                         unsigned drawn, std::int32_t count);

// The paths. Each has FillGlowDisc's signature and contract.
using FillGlowDiscFn = void (*)(double cx, double cy, double radius, BlendMode mode, Color color,
                                std::int32_t intensity, Surface* s);

void FillGlowDiscLiteral(double cx, double cy, double radius, BlendMode mode, Color color,
                         std::int32_t intensity, Surface* s);
#if KM_GLOW_DISC_X86
void FillGlowDiscSse2(double cx, double cy, double radius, BlendMode mode, Color color,
                      std::int32_t intensity, Surface* s);
void FillGlowDiscAvx2(double cx, double cy, double radius, BlendMode mode, Color color,
                      std::int32_t intensity, Surface* s);
void FillGlowDiscAvx512(double cx, double cy, double radius, BlendMode mode, Color color,
                        std::int32_t intensity, Surface* s);
#endif
#if KM_GLOW_DISC_NEON
void FillGlowDiscNeon(double cx, double cy, double radius, BlendMode mode, Color color,
                      std::int32_t intensity, Surface* s);
#endif
#if KM_GLOW_DISC_SIMD128
void FillGlowDiscSimd128(double cx, double cy, double radius, BlendMode mode, Color color,
                         std::int32_t intensity, Surface* s);
#endif

// --- Choosing the path (dispatch.cpp) ---

enum class GlowDiscPath : std::int32_t {
  Literal = 0,
  Sse2 = 1,
  Avx2 = 2,
  Neon = 3,
  Avx512 = 4,
  Simd128 = 5
};

// Whether this processor and system run the path's code (dispatch.cpp).
bool RunsEverywhere();
bool ProcessorRunsAvx2();
bool ProcessorRunsAvx512();

struct GlowDiscPathRow {
  GlowDiscPath path;
  const char* name;  // as tests, fuzzers and benchmarks print it
  FillGlowDiscFn fill;
  bool (*runsHere)();
  // Whether the automatic choice may take it. Every row may now: the AVX-512
  // row draws what the AVX2 row draws with the AVX2 row's code, and only a
  // large disc's rows with its own sixteen-pixel steps, which measured faster
  // on the AVX-512 machine it was measured on (AMD Zen 5). The flag stays for
  // a row that is there only for tests, benchmarks and forcing.
  bool automatic;
};

// Every path this build has, narrowest first; the literal form is always the
// first row. Dispatch, tests, fuzzers and benchmarks all read this table: a
// new instruction set is one new file and one row.
inline constexpr GlowDiscPathRow GlowDiscPathTable[] = {
    {GlowDiscPath::Literal, "literal", &FillGlowDiscLiteral, &RunsEverywhere, true},
#if KM_GLOW_DISC_X86
    {GlowDiscPath::Sse2, "sse2", &FillGlowDiscSse2, &RunsEverywhere, true},
    {GlowDiscPath::Avx2, "avx2", &FillGlowDiscAvx2, &ProcessorRunsAvx2, true},
    {GlowDiscPath::Avx512, "avx512", &FillGlowDiscAvx512, &ProcessorRunsAvx512, true},
#endif
#if KM_GLOW_DISC_NEON
    {GlowDiscPath::Neon, "neon", &FillGlowDiscNeon, &RunsEverywhere, true},
#endif
#if KM_GLOW_DISC_SIMD128
    // Runs wherever the module loads: a module with SIMD code in it fails to
    // load as a whole where the engine lacks SIMD.
    {GlowDiscPath::Simd128, "simd128", &FillGlowDiscSimd128, &RunsEverywhere, true},
#endif
};
inline constexpr std::int32_t GlowDiscPathCount =
    static_cast<std::int32_t>(sizeof GlowDiscPathTable / sizeof GlowDiscPathTable[0]);

// The table's row for a path, or null when this build has no such path.
const GlowDiscPathRow* FindGlowDiscPath(GlowDiscPath path);

// The paths this processor and this build can run, narrowest first (the
// literal form is always there).
struct GlowDiscPaths {
  GlowDiscPath paths[GlowDiscPathCount];
  std::int32_t count;
};
GlowDiscPaths AvailableGlowDiscPaths();

// The widest available path the automatic choice may take: what FillGlowDisc
// uses unless told otherwise.
GlowDiscPath WidestGlowDiscPath();

// Makes FillGlowDisc draw with the given path from now on. Returns false, and
// changes nothing, when the path is not available here. For tests and
// benchmarks; the library itself never calls it.
bool SetGlowDiscPath(GlowDiscPath path);

// Back to the automatic choice (the widest path).
void ResetGlowDiscPath();

// The path FillGlowDisc draws with now (choosing it if no disc has been drawn).
GlowDiscPath CurrentGlowDiscPath();

// The path's name in the table ("unknown" for a path this build lacks).
const char* GlowDiscPathName(GlowDiscPath path);

}  // namespace km::internal
