// SPDX-License-Identifier: MIT
// Every fast glow disc path against the literal form: the same random discs
// drawn onto the same surfaces must give the same pixels, bit for bit, at
// every dispatch level this processor offers.
#include <gtest/gtest.h>

#include <cfenv>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "raster/internal/glow_disc_paths.h"
#include "raster/raster.h"
#include "scene/scene.h"
#include "tests/support/fp_traps.h"
#include "tests/support/guarded_surface.h"
#include "tests/support/limits.h"
#include "tests/support/splitmix.h"

namespace km {
namespace {

using test::IntMin;
using test::IntMax;
using internal::GlowDiscPath;
using test::GuardedSurface;

const double Inf = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

// The sanitizer and unoptimised builds run the same kinds of cases, fewer of them.
#if defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG)
constexpr std::int32_t Scale = 1;
#else
constexpr std::int32_t Scale = 20;
#endif

using test::Random;

struct Disc {
  double cx, cy, radius;
  BlendMode mode;
  Color color;
  std::int32_t intensity;
};

std::string Describe(const Disc& d) {
  char text[200];
  std::snprintf(text, sizeof text,
                "FillGlowDisc(%a, %a, %a, mode %" PRId32 ", 0x%08" PRIX32 ", %" PRId32 ")", d.cx,
                d.cy, d.radius, d.mode, d.color, d.intensity);
  return text;
}

struct Shape {
  std::int32_t width, height, pitch;
};

Shape RandomShape(Random& rng) {
  if (rng.Percent(1)) {
    // Wide and short: boxes wider than the fast paths' column tables.
    const std::int32_t width = rng.Between(501, 1100);
    return {width, rng.Between(1, 6), width + rng.Pick({0, 5})};
  }
  const auto side = [&rng]() {
    const std::int32_t kind = rng.Below(100);
    if (kind < 3) return rng.Between(-2, 0);  // empty
    if (kind < 10) return rng.Between(1, 3);
    if (kind < 85) return rng.Between(4, 48);
    return rng.Between(49, 140);
  };
  const std::int32_t width = side();
  const std::int32_t height = side();
  const std::int32_t pitch = (width > 0 ? width : 1) + rng.Pick({0, 0, 1, 3, 7});
  return {width, height, pitch};
}

// Radii of every kind: exact integers (whose rim falls on pixel centres),
// tiny, small, larger than the surface, huge, infinite, NaN and negative,
// and radii a few ulps either side of a power of two (where the estimate's
// roundings are at their largest relative to its values) and of the ends of
// the range the estimate is used for.
double RandomRadius(Random& rng, std::int32_t size) {
  const double special[] = {0.0,   -0.0, 5e-324,         1e-300, 1e-10, 1e-3,   0.5,   1.0,  -0.25,
                            -0.99, -1.0, -3.5,           Inf,    -Inf,  NaN,    1e300, 1e15, 4e9,
                            1e9,   2.0,  std::sqrt(2.0), 3.0,    5.0,   1.7e308};
  const std::int32_t kind = rng.Below(100);
  if (kind < 8) return rng.Pick(special);
  if (kind < 12) {
    const double ends[] = {internal::GlowDiscEstimateMinRadius,
                           internal::GlowDiscEstimateMaxRadius};
    const double base = rng.Percent(30) ? rng.Pick(ends) : std::ldexp(1.0, rng.Between(-5, 8));
    double r = base;
    for (std::int32_t steps = rng.Between(-3, 3); steps != 0; steps += steps < 0 ? 1 : -1)
      r = std::nextafter(r, steps < 0 ? 0.0 : Inf);
    return r;
  }
  if (kind < 28) return rng.Between(1, 12);
  if (kind < 36) return rng.Between(0, 12) + 0.5;
  if (kind < 74) return rng.Uniform(0.0, 8.0);
  if (kind < 94) return rng.Uniform(0.0, 1.5 * size + 2.0);
  return rng.Uniform(size, 4.0 * size + 8.0);
}

// A centre coordinate on an axis of the given size: special values, exact
// integers, halves, values a hair from an integer, and fractions spread over
// the surface and past each of its edges.
double RandomCoordinate(Random& rng, std::int32_t size, double radius) {
  const double special[] = {NaN,          Inf,           -Inf,   1e300,   -1e300, 3e9, -3e9,
                            2147483647.5, -2147483648.5, 1e-300, -1e-300, 5e-324, 0.0, -0.0};
  const std::int32_t kind = rng.Below(100);
  if (kind < 4) return rng.Pick(special);
  const double reach = std::isfinite(radius) && std::fabs(radius) < 1e6 ? std::fabs(radius) : 0.0;
  const std::int32_t lo = -static_cast<std::int32_t>(reach) - 3;
  const std::int32_t hi = size + static_cast<std::int32_t>(reach) + 3;
  const double whole = rng.Between(lo, hi);
  if (kind < 24) return whole;
  if (kind < 32) return whole + 0.5;
  if (kind < 42) {
    const double hair[] = {0x1p-40, -0x1p-40, 1e-9, -1e-9, 0x1p-52, -0x1p-52, 1e-15, 0.25};
    return whole + rng.Pick(hair);
  }
  return rng.Uniform(lo, hi);
}

// The intensities a disc is drawn with: 256 most, every other one the
// toolkit accepts too.
std::int32_t RandomIntensity(Random& rng) {
  const std::int32_t kind = rng.Below(100);
  if (kind < 60) return 256;
  if (kind < 85) return rng.Between(0, 256);
  if (kind < 93) return rng.Pick({0, 1, 127, 128, 255, 257, 4096, 65535, 65536, 65537});
  const std::int32_t outside[] = {-1, -2, -256, 257, 300, 1000, 65536, 1 << 20, IntMax, IntMin};
  return rng.Percent(70) ? rng.Pick(outside) : static_cast<std::int32_t>(rng.Word());
}

// A disc aimed at the estimate's hard cases: a pixel near the centre is put
// where f * intensity is an integer k (k = 0 is the rim itself), to within a
// few roundings, and then the radius is moved by a few ulps either way.
Disc TargetedDisc(Random& rng, const Shape& shape) {
  Disc d{};
  d.cx = rng.Uniform(0.0, shape.width > 0 ? shape.width : 1);
  d.cy = rng.Uniform(0.0, shape.height > 0 ? shape.height : 1);
  const std::int32_t intensities[] = {1, 2, 255, 256, 256, 256, 257, 1000, 65535, 65536};
  d.intensity = rng.Percent(20) ? rng.Between(1, 65536) : rng.Pick(intensities);
  // The pixel: a few columns and rows from the centre.
  const double px = std::floor(d.cx) + rng.Between(-6, 6);
  const double py = std::floor(d.cy) + rng.Between(-6, 6);
  const double dx = px - d.cx;
  const double dy = py - d.cy;
  const double distance = std::sqrt(dx * dx + dy * dy);
  const std::int32_t k = rng.Percent(25) ? 0 : rng.Below(d.intensity);
  double radius = distance / (1.0 - static_cast<double>(k) / d.intensity);
  for (std::int32_t steps = rng.Between(-4, 4); steps != 0; steps += steps < 0 ? 1 : -1)
    radius = std::nextafter(radius, steps < 0 ? 0.0 : Inf);
  d.radius = radius;
  d.mode = rng.Percent(80) ? BlendGlow : rng.Pick({BlendCarry, BlendMix, BlendAdd});
  d.color = rng.Word();
  return d;
}

// A disc aimed at the estimate's largest errors, at the rim: pixel (0, 5) at
// distance d from the centre, straight along the row (dy = 0, so that d is
// exact), with a radius that puts its f * intensity a small fraction of the
// bound's unit (intensity * 2^-24) inside or outside the rim. There every
// value the estimate rounds can be made to lose nearly a whole unit in the
// last place: d is just above a power of two (and so its square and its
// root), and the intensity 2^m + 1 makes both intensity / radius and the
// product D * c, which is close to the intensity there, just above powers of
// two too. In a directed rounding mode the four roundings then add up on one
// side to as much as 7 units, and to more than 4.5 often.
Disc RimDisc(Random& rng, const Shape&) {
  Disc d{};
  d.intensity = rng.Pick({257, 257, 513, 1025, 2049, 4097, 65536});
  const double distance = std::ldexp(1.0 + rng.Uniform(0.0, 0x1p-10), rng.Between(0, 5));
  d.cx = -distance;
  d.cy = 5.0;
  const double unit = d.intensity * 0x1p-24;
  const double p = rng.Uniform(0.05, 0.5) * unit * (rng.Percent(50) ? 1.0 : -1.0);
  d.radius = distance / (1.0 - p / d.intensity);
  d.mode = BlendGlow;
  d.color = rng.Word();
  return d;
}

// A disc whose box is one to twelve columns wide and as many rows high or
// fewer, as nearly all of a frame's are: radii from a fraction of a pixel to
// about 4 (a box of up to four columns that can be drawn, or of five to
// eight, on either side of radius 2), and from about 3.4 to 6 (a box of nine
// to twelve columns, of which five to eight, or nine to twelve, can be
// drawn), centres on whole pixels, on halves and a hair from either,
// anywhere from just outside one edge of the surface to just outside the
// other, so that the box is cut at every edge and corner.
Disc TinyBoxDisc(Random& rng, const Shape& shape) {
  Disc d{};
  const double radii[] = {0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0};
  const double wider[] = {3.5, 4.0, 4.5, 5.0, 5.5, 6.0};
  if (rng.Percent(60))
    d.radius = rng.Percent(50) ? rng.Uniform(0.05, 4.2) : rng.Pick(radii);
  else
    d.radius = rng.Percent(50) ? rng.Uniform(3.4, 6.1) : rng.Pick(wider);
  if (rng.Percent(30)) d.radius = std::nextafter(d.radius, rng.Percent(50) ? 0.0 : Inf);
  const auto coordinate = [&rng](std::int32_t size) {
    const double whole = rng.Between(-5, (size > 0 ? size : 1) + 5);
    const double offsets[] = {0.0, 0.5, 0x1p-40, -0x1p-40, 0.5 + 0x1p-40, 0.5 - 0x1p-40};
    return rng.Percent(60) ? whole + rng.Pick(offsets) : whole + rng.Uniform(0.0, 1.0);
  };
  d.cx = coordinate(shape.width);
  d.cy = coordinate(shape.height);
  d.mode = BlendGlow;
  d.intensity = rng.Percent(70) ? 256 : rng.Between(0, 256);
  d.color = rng.Word();
  return d;
}

Disc RandomDisc(Random& rng, const Shape& shape) {
  if (rng.Percent(25)) return TinyBoxDisc(rng, shape);
  if (rng.Percent(3)) return RimDisc(rng, shape);
  if (rng.Percent(15)) return TargetedDisc(rng, shape);
  Disc d{};
  const std::int32_t size = shape.width > shape.height ? shape.width : shape.height;
  d.radius = RandomRadius(rng, size > 0 ? size : 1);
  d.cx = RandomCoordinate(rng, shape.width, d.radius);
  d.cy = RandomCoordinate(rng, shape.height, d.radius);
  const std::int32_t mode = rng.Below(100);
  if (mode < 55) {
    d.mode = BlendGlow;
  } else if (mode < 67) {
    d.mode = BlendCarry;
  } else if (mode < 79) {
    d.mode = BlendMix;
  } else if (mode < 92) {
    d.mode = BlendAdd;
  } else {
    const BlendMode invalid[] = {2, 3, 4, 6, 7, 19, 21, -1, IntMax, IntMin};
    d.mode = rng.Percent(50) ? rng.Pick(invalid) : static_cast<BlendMode>(rng.Word());
  }
  d.intensity = RandomIntensity(rng);
  d.color = rng.Percent(90) ? rng.Word() : rng.Pick({0u, 0x00FFFFFFu, 0xFFFFFFFFu, 0x00FF0000u});
  return d;
}

// A run: one surface of a random shape and background, and the discs drawn on
// it in order.
struct Run {
  Shape shape;
  std::uint64_t background;
  std::vector<Disc> discs;
};

Run RandomRun(Random& rng, std::int32_t discs) {
  Run run{RandomShape(rng), rng.Next(), {}};
  for (std::int32_t i = 0; i < discs; ++i) run.discs.push_back(RandomDisc(rng, run.shape));
  return run;
}

void PaintBackground(GuardedSurface& g, std::uint64_t seed) {
  Random rng{seed};
  const std::int32_t kind = rng.Below(10);
  for (std::int32_t y = 0; y < g.Height(); ++y) {
    for (std::int32_t x = 0; x < g.Width(); ++x) {
      // Mostly random words; some surfaces near white, where the glow's
      // excess spills between channels.
      g.At(x, y) = kind < 7 ? rng.Word() : (rng.Word() | 0x00C0C0C0u);
    }
  }
}

// Draws the first `count` discs of the run with the given path; returns the
// surface's hash, and any damage outside the drawable rectangle in *damage.
std::uint64_t Draw(const Run& run, std::size_t count, GlowDiscPath path, std::string* damage) {
  GuardedSurface g(run.shape.width, run.shape.height, run.shape.pitch, 0u, 8);
  PaintBackground(g, run.background);
  EXPECT_TRUE(internal::SetGlowDiscPath(path));
  for (std::size_t i = 0; i < count; ++i) {
    const Disc& d = run.discs[i];
    FillGlowDisc(d.cx, d.cy, d.radius, d.mode, d.color, d.intensity, g.Get());
  }
  *damage = g.GuardDamage();
  return test::PixelHash(g.Get());
}

// Puts the automatic choice back when a test ends.
struct PathReset {
  ~PathReset() { internal::ResetGlowDiscPath(); }
};

std::vector<GlowDiscPath> FastPaths() {
  std::vector<GlowDiscPath> paths;
  const internal::GlowDiscPaths available = internal::AvailableGlowDiscPaths();
  for (std::int32_t i = 0; i < available.count; ++i) {
    if (available.paths[i] != GlowDiscPath::Literal) paths.push_back(available.paths[i]);
  }
  return paths;
}

// Compares every fast path with the literal form over `runs` random runs of
// `discs` discs each; on a difference, finds the first disc that shows it.
void CompareRuns(std::uint64_t seed, std::int32_t runs, std::int32_t discs) {
  PathReset reset;
  const std::vector<GlowDiscPath> paths = FastPaths();
  Random rng{seed};
  std::int32_t failures = 0;
  for (std::int32_t r = 0; r < runs && failures < 5; ++r) {
    const Run run = RandomRun(rng, discs);
    std::string damage;
    const std::uint64_t want = Draw(run, run.discs.size(), GlowDiscPath::Literal, &damage);
    ASSERT_EQ(damage, "") << "literal form, run " << r;
    for (GlowDiscPath path : paths) {
      const std::uint64_t got = Draw(run, run.discs.size(), path, &damage);
      ASSERT_EQ(damage, "") << internal::GlowDiscPathName(path) << ", run " << r;
      if (got == want) continue;
      ++failures;
      for (std::size_t n = 1; n <= run.discs.size(); ++n) {
        if (Draw(run, n, path, &damage) != Draw(run, n, GlowDiscPath::Literal, &damage)) {
          ADD_FAILURE() << internal::GlowDiscPathName(path)
                        << " differs from the literal form in run " << r << " (" << run.shape.width
                        << " x " << run.shape.height << ", pitch " << run.shape.pitch << "), disc "
                        << n - 1 << ": " << Describe(run.discs[n - 1]);
          break;
        }
      }
    }
  }
}

// The literal form everywhere, SSE2 on every x86 processor, NEON on every
// aarch64 one and simd128 in every WebAssembly engine that loads the module; each row of the table found by its path, under its own name.
TEST(GlowDiscPaths, TheBaselinePathsAreAlwaysThere) {
  const internal::GlowDiscPaths available = internal::AvailableGlowDiscPaths();
  ASSERT_GE(available.count, 1);
  EXPECT_EQ(available.paths[0], GlowDiscPath::Literal);
#if KM_GLOW_DISC_X86
  ASSERT_GE(available.count, 2);
  EXPECT_EQ(available.paths[1], GlowDiscPath::Sse2);
#endif
#if KM_GLOW_DISC_NEON
  ASSERT_EQ(available.count, 2);
  EXPECT_EQ(available.paths[1], GlowDiscPath::Neon);
#endif
#if KM_GLOW_DISC_SIMD128
  ASSERT_EQ(available.count, 2);
  EXPECT_EQ(available.paths[1], GlowDiscPath::Simd128);
#endif
  EXPECT_EQ(internal::GlowDiscPathTable[0].path, GlowDiscPath::Literal);
  for (const internal::GlowDiscPathRow& row : internal::GlowDiscPathTable) {
    EXPECT_EQ(internal::FindGlowDiscPath(row.path), &row);
    EXPECT_STREQ(internal::GlowDiscPathName(row.path), row.name);
  }
  // The automatic choice: the last available row it may take.
  const internal::GlowDiscPathRow* widest = internal::FindGlowDiscPath(internal::WidestGlowDiscPath());
  ASSERT_NE(widest, nullptr);
  EXPECT_TRUE(widest->automatic && widest->runsHere());
  for (const internal::GlowDiscPathRow* row = widest + 1;
       row < internal::GlowDiscPathTable + internal::GlowDiscPathCount; ++row)
    EXPECT_FALSE(row->automatic && row->runsHere()) << row->name;
  for (std::int32_t i = 0; i < available.count; ++i)
    std::printf("glow disc path available: %s\n", internal::GlowDiscPathName(available.paths[i]));
}

TEST(GlowDiscPaths, ForcingAPathAndResetting) {
  PathReset reset;
  internal::ResetGlowDiscPath();
  EXPECT_EQ(internal::CurrentGlowDiscPath(), internal::WidestGlowDiscPath());
  const internal::GlowDiscPaths available = internal::AvailableGlowDiscPaths();
  for (std::int32_t i = 0; i < available.count; ++i) {
    EXPECT_TRUE(internal::SetGlowDiscPath(available.paths[i]));
    EXPECT_EQ(internal::CurrentGlowDiscPath(), available.paths[i]);
  }
  // A path the processor cannot run is refused, and the choice stays.
  for (const GlowDiscPath path : {GlowDiscPath::Avx2, GlowDiscPath::Avx512}) {
    const internal::GlowDiscPathRow* row = internal::FindGlowDiscPath(path);
    if (row == nullptr || row->runsHere()) continue;
    EXPECT_FALSE(internal::SetGlowDiscPath(path));
    EXPECT_EQ(internal::CurrentGlowDiscPath(), available.paths[available.count - 1]);
  }
  // So is a path this build has no code for.
#if KM_GLOW_DISC_NEON
  const GlowDiscPath foreign = GlowDiscPath::Sse2;
#else
  const GlowDiscPath foreign = GlowDiscPath::Neon;
#endif
  EXPECT_EQ(internal::FindGlowDiscPath(foreign), nullptr);
  EXPECT_FALSE(internal::SetGlowDiscPath(foreign));
  EXPECT_STREQ(internal::GlowDiscPathName(foreign), "unknown");
  internal::ResetGlowDiscPath();
  EXPECT_EQ(internal::CurrentGlowDiscPath(), internal::WidestGlowDiscPath());
}

// The small discs computed by hand (glow_disc_test), on every path: nine pixels around (4, 4), twelve
// around (4.5, 4.5).
TEST(GlowDiscPaths, EveryPathDrawsTheHandComputedDiscs) {
  PathReset reset;
  const internal::GlowDiscPaths available = internal::AvailableGlowDiscPaths();
  for (std::int32_t i = 0; i < available.count; ++i) {
    SCOPED_TRACE(internal::GlowDiscPathName(available.paths[i]));
    ASSERT_TRUE(internal::SetGlowDiscPath(available.paths[i]));
    GuardedSurface whole(10, 9, 12), half(10, 9, 12);
    FillGlowDisc(4.0, 4.0, 2.0, BlendGlow, 0x00FF8040u, 256, whole.Get());
    FillGlowDisc(4.5, 4.5, 2.0, BlendGlow, 0x00FF8040u, 256, half.Get());
    std::int32_t drawnWhole = 0;
    std::int32_t drawnHalf = 0;
    for (std::int32_t y = 0; y < 9; ++y) {
      for (std::int32_t x = 0; x < 10; ++x) {
        const std::int32_t ring = (x - 4) * (x - 4) + (y - 4) * (y - 4);
        const std::int32_t w = ring == 0 ? 256 : ring == 1 ? 128 : ring == 2 ? 74 : -1;
        EXPECT_EQ(whole.At(x, y), w < 0 ? 0xFF000000u : ColorGlowAdd(0xFF000000u, 0x00FF8040u, w))
            << x << ", " << y;
        drawnWhole += whole.At(x, y) != 0xFF000000u ? 1 : 0;
        const std::int32_t ring2 = (2 * x - 9) * (2 * x - 9) + (2 * y - 9) * (2 * y - 9);
        const std::int32_t w2 = ring2 == 2 ? 165 : ring2 == 10 ? 53 : -1;
        EXPECT_EQ(half.At(x, y), w2 < 0 ? 0xFF000000u : ColorGlowAdd(0xFF000000u, 0x00FF8040u, w2))
            << x << ", " << y;
        drawnHalf += half.At(x, y) != 0xFF000000u ? 1 : 0;
      }
    }
    EXPECT_EQ(drawnWhole, 9);
    EXPECT_EQ(drawnHalf, 12);
    EXPECT_EQ(whole.GuardDamage(), "");
    EXPECT_EQ(half.GuardDamage(), "");
  }
}

// A random disc of the runs' kinds in *d and its box in *disc, on a surface of
// a random shape whose pixels are never touched; false where the disc has no
// box to draw in.
bool RandomBox(Random& rng, Disc* d, internal::GlowDisc* disc) {
  static std::uint32_t dummy = 0;
  const Shape shape = RandomShape(rng);
  *d = RandomDisc(rng, shape);
  const Surface s = {&dummy, shape.width, shape.height, shape.pitch};
  return internal::SetUpGlowDisc(d->cx, d->cy, d->radius, BlendGlow, 0, 256, &s, disc);
}

// The span a fast row visits leaves out only pixels whose f, as the literal
// form computes it, is not above 0.
TEST(GlowDiscPaths, SpansLeaveOutOnlyPixelsThatAreNotDrawn) {
  Random rng{0x5EA5u};
  std::int64_t outside = 0;
  for (std::int32_t i = 0; i < 20000 * Scale; ++i) {
    Disc d{};
    internal::GlowDisc disc;
    if (!RandomBox(rng, &d, &disc)) continue;
    for (std::int32_t py = disc.y0; py < disc.y1; ++py) {
      const double dy = py - d.cy;
      std::int32_t begin = disc.x1;
      std::int32_t end = disc.x1;
      if (internal::GlowDiscSpan(disc, dy, &begin, &end)) {
        ASSERT_LE(disc.x0, begin) << Describe(d);
        ASSERT_LT(begin, end) << Describe(d);
        ASSERT_LE(end, disc.x1) << Describe(d);
      }
      for (std::int32_t px = disc.x0; px < disc.x1; ++px) {
        if (px >= begin && px < end) continue;
        ++outside;
        const double dx = px - d.cx;
        const double f = 1.0 - std::sqrt(dx * dx + dy * dy) / d.radius;
        ASSERT_FALSE(f > 0.0) << "pixel (" << px << ", " << py << ") left out of the span of "
                              << Describe(d);
      }
    }
  }
  EXPECT_GT(outside, 0);
}

#if KM_GLOW_DISC_X86
// The AVX2 and AVX-512 paths find a large disc's spans four rows at once:
// each row's must be the one GlowDiscSpan gives it, bit for bit, and a row
// past the box's last must have none.
TEST(GlowDiscPaths, FourRowSpansAreEachRowsOwn) {
  if (!internal::ProcessorRunsAvx2()) GTEST_SKIP() << "this processor does not run AVX2 code";
  Random rng{0x5EA6u};
  std::int64_t rows = 0;
  for (std::int32_t i = 0; i < 20000 * Scale; ++i) {
    Disc d{};
    internal::GlowDisc disc;
    if (!RandomBox(rng, &d, &disc)) continue;
    if (!(disc.radius <= 0x1p500)) continue;  // every row is the whole box row
    for (std::int32_t py = disc.y0; py < disc.y1; py += 4) {
      std::int32_t begin[4];
      std::int32_t end[4];
      const unsigned spans = internal::GlowDiscFourSpansAvx2(disc, py, begin, end);
      for (std::int32_t k = 0; k < 4; ++k) {
        std::int32_t wantBegin = 0;
        std::int32_t wantEnd = 0;
        const bool want =
            py + k < disc.y1 && internal::GlowDiscSpan(disc, (py + k) - d.cy, &wantBegin, &wantEnd);
        ASSERT_EQ((spans >> k & 1u) != 0, want) << "row " << py + k << " of " << Describe(d);
        if (!want) continue;
        ++rows;
        ASSERT_EQ(begin[k], wantBegin) << "row " << py + k << " of " << Describe(d);
        ASSERT_EQ(end[k], wantEnd) << "row " << py + k << " of " << Describe(d);
      }
    }
  }
  EXPECT_GT(rows, 0);
}
#endif

// Discs whose rim runs through pixel centres or a hair beside them, where a
// span one pixel too narrow or a weight one rounding off would show.
TEST(GlowDiscPaths, RimsOnPixelCentresMatchTheLiteralForm) {
  PathReset reset;
  const double hairs[] = {0.0, 0x1p-52, -0x1p-52, 0x1p-40, -0x1p-40, 0.5};
  const double radii[] = {
      1.0, 2.0, 3.0, 5.0, 5.0 + 0x1p-50, 5.0 - 0x1p-50, std::sqrt(2.0), std::sqrt(5.0), 12.5, 25.0};
  for (GlowDiscPath path : FastPaths()) {
    SCOPED_TRACE(internal::GlowDiscPathName(path));
    for (double radius : radii) {
      for (double hx : hairs) {
        for (double hy : hairs) {
          for (BlendMode mode : {BlendGlow, BlendCarry, BlendMix, BlendAdd}) {
            const Disc d = {16.0 + hx, 15.0 + hy, radius, mode, 0x00FF8040u, 256};
            GuardedSurface want(33, 31, 35, 0xFF204060u), got(33, 31, 35, 0xFF204060u);
            ASSERT_TRUE(internal::SetGlowDiscPath(GlowDiscPath::Literal));
            FillGlowDisc(d.cx, d.cy, d.radius, d.mode, d.color, d.intensity, want.Get());
            ASSERT_TRUE(internal::SetGlowDiscPath(path));
            FillGlowDisc(d.cx, d.cy, d.radius, d.mode, d.color, d.intensity, got.Get());
            EXPECT_EQ(test::PixelHash(got.Get()), test::PixelHash(want.Get())) << Describe(d);
            EXPECT_EQ(got.GuardDamage(), "");
          }
        }
      }
    }
  }
}

// Discs swept across a small surface and out past each of its edges, at
// quarter-pixel steps, clipped on every side and at every corner. Each disc
// is drawn on the background afresh and compared on its own: the thousands
// of a sweep drawn on one surface would saturate it, and hide a wrong pixel.
TEST(GlowDiscPaths, DiscsClippedAtEveryEdgeMatchTheLiteralForm) {
  PathReset reset;
  constexpr std::int32_t W = 13;
  constexpr std::int32_t H = 9;
  for (GlowDiscPath path : FastPaths()) {
    SCOPED_TRACE(internal::GlowDiscPathName(path));
    for (double radius : {0.75, 1.5, 2.0, 2.6, 3.3, 4.2, 5.0, 5.5, 7.0}) {
      GuardedSurface want(W, H, W + 2), got(W, H, W + 2);
      std::int32_t wrong = 0;
      std::string first;
      for (double cy = -radius - 1.0; cy <= H + radius + 1.0; cy += 0.25) {
        for (double cx = -radius - 1.0; cx <= W + radius + 1.0; cx += 0.25) {
          PaintBackground(want, 7);
          PaintBackground(got, 7);
          ASSERT_TRUE(internal::SetGlowDiscPath(GlowDiscPath::Literal));
          FillGlowDisc(cx, cy, radius, BlendGlow, 0x00302010u, 96, want.Get());
          ASSERT_TRUE(internal::SetGlowDiscPath(path));
          FillGlowDisc(cx, cy, radius, BlendGlow, 0x00302010u, 96, got.Get());
          if (test::PixelHash(got.Get()) != test::PixelHash(want.Get()) && wrong++ == 0)
            first = "centre (" + std::to_string(cx) + ", " + std::to_string(cy) + ")";
        }
      }
      EXPECT_EQ(wrong, 0) << "radius " << radius << ", first at " << first;
      EXPECT_EQ(got.GuardDamage(), "");
    }
  }
}

#if defined(__i386__)
// A 32-bit player may call in with its stack aligned to 4 bytes only, and
// the vector paths must not count on more. Each path draws from a stack
// misaligned by every multiple of 4 below 32.

// The work done on the misaligned stack: a few discs of each kind drawn with
// the current path, hashed.
std::uint64_t misalignedHash = 0;
void DrawOnCurrentPath() {
  GuardedSurface g(57, 41, 61);
  PaintBackground(g, 11);
  Random rng{99};
  const Shape shape = {57, 41, 61};
  for (std::int32_t i = 0; i < 300; ++i) {
    const Disc d = RandomDisc(rng, shape);
    FillGlowDisc(d.cx, d.cy, d.radius, d.mode, d.color, d.intensity, g.Get());
  }
  misalignedHash = test::PixelHash(g.Get()) ^ (g.GuardDamage().empty() ? 0u : 1u);
}

// Calls f with esp at `offset` past a 32-byte boundary.
void CallWithStackOffset(void (*f)(), std::uint32_t offset) {
  __asm__ volatile(
      "movl %%esp, %%esi\n\t"
      "andl $-32, %%esp\n\t"
      "subl %1, %%esp\n\t"
      "call *%0\n\t"
      "movl %%esi, %%esp"
      :
      : "r"(f), "r"(offset)
      : "eax", "ecx", "edx", "esi", "memory", "cc", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5",
        "xmm6", "xmm7");
}

TEST(GlowDiscPaths, EveryPathDrawsFromAMisalignedStack) {
  PathReset reset;
  ASSERT_TRUE(internal::SetGlowDiscPath(GlowDiscPath::Literal));
  DrawOnCurrentPath();
  const std::uint64_t want = misalignedHash;
  const internal::GlowDiscPaths available = internal::AvailableGlowDiscPaths();
  for (std::int32_t i = 0; i < available.count; ++i) {
    ASSERT_TRUE(internal::SetGlowDiscPath(available.paths[i]));
    for (std::uint32_t offset = 0; offset < 32; offset += 4) {
      misalignedHash = 0;
      CallWithStackOffset(DrawOnCurrentPath, offset);
      EXPECT_EQ(misalignedHash, want)
          << internal::GlowDiscPathName(available.paths[i]) << ", stack offset " << offset;
    }
  }
}
#endif

// Random discs of every kind on random surfaces: about 1.5 million discs per
// fast path in the optimised build.
TEST(GlowDiscPaths, RandomDiscsMatchTheLiteralForm) { CompareRuns(0x600D5EEDu, 1200 * Scale, 64); }

// Many short runs on fresh surfaces, so that the first discs on an unsaturated
// background weigh as much as the rest.
TEST(GlowDiscPaths, ShortRandomRunsMatchTheLiteralForm) { CompareRuns(0xD15C0u, 4000 * Scale, 4); }

// Whether the arithmetic the library does (SSE2 on x86) rounds other than to
// nearest now: a runtime whose fesetround sets only the x87 unit would leave
// it rounding to nearest.
bool DirectedRoundingInForce() {
  volatile double one = 1.0;
  volatile double tiny = 0x1p-60;
  volatile double up = one + tiny;
  volatile double down = one - tiny;
  return up != 1.0 || down != 1.0;
}

// The rounding modes this target can be put in and that take effect
// (WebAssembly has only the first).
std::vector<int> RoundingModes() {
  std::vector<int> modes = {FE_TONEAREST};
#if defined(FE_UPWARD) && defined(FE_DOWNWARD) && defined(FE_TOWARDZERO)
  for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    if (std::fesetround(mode) == 0 && DirectedRoundingInForce()) modes.push_back(mode);
  }
  std::fesetround(FE_TONEAREST);
#endif
  return modes;
}

// A toolkit caller may draw in any rounding mode, and every path must still
// give the literal form's pixels in that mode.
TEST(GlowDiscPaths, RandomDiscsMatchTheLiteralFormInEveryRoundingMode) {
  for (int mode : RoundingModes()) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(std::fesetround(mode), 0);
    CompareRuns(0x40D35u + static_cast<std::uint64_t>(mode), 150 * Scale, 16);
    std::fesetround(FE_TONEAREST);
  }
}

// --- The estimate on its own ---
//
// EstimateGlowDiscWeight is the vector paths' estimate one pixel at a time,
// with the bound as a parameter.

// The literal form's weight for squared distances a and b (GlowDiscNotDrawn
// when not drawn), computed between volatile accesses so that it runs in the
// rounding mode in force and is not moved across the mode's change.
std::int32_t LiteralWeight(double a, double b, double radius, std::int32_t intensity) {
  volatile double va = a;
  volatile double vb = b;
  volatile double vr = radius;
  volatile double f = 1.0 - std::sqrt(va + vb) / vr;
  if (!(f > 0.0)) return internal::GlowDiscNotDrawn;
  volatile double product = f * intensity;
  return static_cast<std::int32_t>(product);
}

struct EstimateCount {
  std::int64_t pixels = 0;
  std::int64_t drawn = 0;
  std::int64_t undecided = 0;
  std::int64_t wrong = 0;
  std::string firstWrong;
};

// Every box pixel of `discs` targeted discs (intensity 1 .. 65536, the
// estimate's own range) through the estimate with the bound `units`, in the
// rounding mode in force, against the literal form.
EstimateCount EstimateTargetedPixels(std::uint64_t seed, std::int32_t discs, float units,
                                     Disc (*make)(Random&, const Shape&) = TargetedDisc) {
  Random rng{seed};
  std::uint32_t dummy = 0;
  const Surface s = {&dummy, 48, 48, 48};
  EstimateCount count;
  for (std::int32_t n = 0; n < discs; ++n) {
    Disc d = make(rng, {48, 48, 48});
    internal::GlowDisc disc;
    if (!internal::SetUpGlowDisc(d.cx, d.cy, d.radius, BlendGlow, 0, d.intensity, &s, &disc))
      continue;
    const internal::GlowDiscEstimate e = internal::SetUpGlowDiscEstimate(disc, units);
    for (std::int32_t py = disc.y0; py < disc.y1; ++py) {
      const double dy = py - d.cy;
      for (std::int32_t px = disc.x0; px < disc.x1; ++px) {
        const double dx = px - d.cx;
        const double a = dx * dx;
        const double b = dy * dy;
        const std::int32_t want = LiteralWeight(a, b, d.radius, d.intensity);
        const std::int32_t got = internal::EstimateGlowDiscWeight(e, a, b);
        ++count.pixels;
        count.drawn += want >= 0 ? 1 : 0;
        if (got == internal::GlowDiscUndecided) {
          ++count.undecided;
        } else if (got != want) {
          if (count.wrong++ == 0) {
            count.firstWrong = Describe(d) + " at pixel (" + std::to_string(px) + ", " +
                               std::to_string(py) + "): " + std::to_string(got) + " for " +
                               std::to_string(want);
          }
        }
      }
    }
  }
  return count;
}

// With the proved bound, no pixel the estimate decides differs from the
// literal form, in any rounding mode; and it decides nearly all of them
// (otherwise the paths would be exact but slow).
TEST(GlowDiscEstimate, DecidedPixelsAreTheLiteralFormsInEveryRoundingMode) {
  for (int mode : RoundingModes()) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(std::fesetround(mode), 0);
    const EstimateCount c =
        EstimateTargetedPixels(0xE57u, 1000 * Scale, internal::GlowDiscMarginUnits);
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(c.wrong, 0) << c.firstWrong;
    EXPECT_GT(c.drawn, 25000 * Scale);
    // Targeted pixels sit on steps far more often than a frame's do, and
    // intensities up to 65536 widen the bound with them (to 3.5 % of a step);
    // still, nearly all are decided.
    EXPECT_LT(c.undecided * 20, c.drawn) << c.undecided << " of " << c.drawn;
    std::printf("rounding mode %d: %lld of %lld drawn pixels undecided\n", mode,
                static_cast<long long>(c.undecided), static_cast<long long>(c.drawn));
  }
}

// A margin smaller than the error the estimate really makes is caught: in a
// directed rounding mode, where the roundings add up on one side, a quarter
// of the margin decides pixels of the targeted discs wrongly. (Those discs
// rarely line every rounding up at once; half the margin is caught at the
// rim, below.)
TEST(GlowDiscEstimate, ABoundTooSmallDecidesPixelsWrongly) {
  const std::vector<int> modes = RoundingModes();
  if (modes.size() < 2) GTEST_SKIP() << "this target's arithmetic rounds to nearest only";
  std::int64_t wrong = 0;
  for (std::size_t i = 1; i < modes.size(); ++i) {
    ASSERT_EQ(std::fesetround(modes[i]), 0);
    wrong += EstimateTargetedPixels(0xB0D5u, 4000, internal::GlowDiscMarginUnits / 4).wrong;
    std::fesetround(FE_TONEAREST);
  }
  EXPECT_GT(wrong, 0);
}

// Half the proved margin is caught too, at the rim, where the estimate's
// roundings can be lined up on one side (RimDisc): in each directed rounding
// mode some of its pixels are then decided wrongly, while the proved margin
// decides none of them wrongly.
TEST(GlowDiscEstimate, HalfTheBoundDecidesPixelsAtTheRimWrongly) {
  const std::vector<int> modes = RoundingModes();
  if (modes.size() < 2) GTEST_SKIP() << "this target's arithmetic rounds to nearest only";
  for (std::size_t i = 1; i < modes.size(); ++i) {
    SCOPED_TRACE(modes[i]);
    ASSERT_EQ(std::fesetround(modes[i]), 0);
    const EstimateCount half =
        EstimateTargetedPixels(0x4A1Fu, 20000, internal::GlowDiscMarginUnits / 2, RimDisc);
    const EstimateCount proved =
        EstimateTargetedPixels(0x4A1Fu, 20000, internal::GlowDiscMarginUnits, RimDisc);
    std::fesetround(FE_TONEAREST);
    EXPECT_GT(half.wrong, 0);
    EXPECT_EQ(proved.wrong, 0) << proved.firstWrong;
    std::printf("rounding mode %d: half the margin decides %lld of %lld pixels wrongly\n",
                modes[i], static_cast<long long>(half.wrong), static_cast<long long>(half.pixels));
  }
}

// The estimate is not used where its argument does not hold: intensities
// outside 1 .. 65536, radii outside 2^-4 .. 2^40. Those pixels are all
// undecided, and the paths draw them with the literal form's operations.
TEST(GlowDiscEstimate, IsNotUsedOutsideItsRange) {
  std::uint32_t dummy = 0;
  const Surface s = {&dummy, 48, 48, 48};
  struct Case {
    double radius;
    std::int32_t intensity;
    bool usable;
  };
  const Case cases[] = {
      {5.0, 256, true},           {5.0, 1, true},
      {5.0, 65536, true},         {5.0, 0, false},
      {5.0, -1, false},           {5.0, 65537, false},
      {0x1p-4, 256, true},        {std::nextafter(0x1p-4, 0.0), 256, false},
      {0x1p40, 256, true},        {std::nextafter(0x1p40, Inf), 256, false},
      {Inf, 256, false},
  };
  for (const Case& c : cases) {
    internal::GlowDisc disc;
    ASSERT_TRUE(internal::SetUpGlowDisc(20.5, 20.5, c.radius, BlendGlow, 0, c.intensity, &s, &disc));
    EXPECT_EQ(disc.estimate.usable, c.usable) << c.radius << ", " << c.intensity;
    if (!c.usable) {
      EXPECT_EQ(internal::EstimateGlowDiscWeight(disc.estimate, 0.25, 0.25),
                internal::GlowDiscUndecided);
    }
  }
}

// The proved margin's constants are exact for every intensity, in every
// rounding mode: 1 plus and minus the least multiple of 2^-23 at or above
// (11 intensity + 2) 2^-24, with nothing rounded either way. A margin handed
// in otherwise gets ends at least as wide.
TEST(GlowDiscEstimate, TheBoundIsExactForEveryIntensityInEveryRoundingMode) {
  std::uint32_t dummy = 0;
  const Surface s = {&dummy, 48, 48, 48};
  for (int mode : RoundingModes()) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(std::fesetround(mode), 0);
    for (std::int32_t intensity : {1, 2, 3, 255, 256, 257, 1000, 4097, 65535, 65536}) {
      internal::GlowDisc disc;
      ASSERT_TRUE(internal::SetUpGlowDisc(20.5, 20.5, 5.0, BlendGlow, 0, intensity, &s, &disc));
      const volatile double least = (11.0 * intensity + 2.0) * 0x1p-24;
      const volatile double margin = std::ceil(least * 0x1p23) * 0x1p-23;
      EXPECT_EQ(static_cast<double>(disc.estimate.high), 1.0 + margin) << intensity;
      EXPECT_EQ(static_cast<double>(disc.estimate.low), 1.0 - margin) << intensity;
      const internal::GlowDiscEstimate other =
          internal::SetUpGlowDiscEstimate(disc, internal::GlowDiscMarginUnits + 0.5f);
      EXPECT_GE(static_cast<double>(other.high), 1.0 + least + 0.5 * intensity * 0x1p-24);
      EXPECT_LE(static_cast<double>(other.low), 1.0 - least - 0.5 * intensity * 0x1p-24);
    }
    std::fesetround(FE_TONEAREST);
  }
}

#if KM_TEST_FP_FLAGS
// --- Floating-point exceptions ---
//
// A host may run with invalid-operation, divide-by-zero and overflow
// unmasked, and programs linking the toolkit call FillGlowDisc in whatever
// environment they have. No path may raise one of these where the literal
// form does not: a lane that is not drawn (NaN, infinite or far outside the
// disc) must not reach a multiplication or a conversion.

std::string Flags(int raised) {
  std::string text;
  if (raised & FE_INVALID) text += " invalid";
  if (raised & FE_DIVBYZERO) text += " divide-by-zero";
  if (raised & FE_OVERFLOW) text += " overflow";
  return text.empty() ? " none" : text;
}

// The random runs' discs, each drawn by the literal form and then by every
// fast path on surfaces of their own: the flags each path raises must be
// among the literal form's. Returns the discs the literal form draws without
// raising any, for the trapping test.
std::vector<std::pair<Shape, Disc>> DiscsAndTheirFlags(std::uint64_t seed, std::int32_t runs) {
  PathReset reset;
  const std::vector<GlowDiscPath> paths = FastPaths();
  Random rng{seed};
  std::vector<std::pair<Shape, Disc>> quiet;
  std::int32_t failures = 0;
  for (std::int32_t r = 0; r < runs && failures < 5; ++r) {
    const Run run = RandomRun(rng, 16);
    GuardedSurface want(run.shape.width, run.shape.height, run.shape.pitch);
    GuardedSurface got(run.shape.width, run.shape.height, run.shape.pitch);
    for (const Disc& d : run.discs) {
      const auto draw = [&d](GuardedSurface& g) {
        FillGlowDisc(d.cx, d.cy, d.radius, d.mode, d.color, d.intensity, g.Get());
      };
      EXPECT_TRUE(internal::SetGlowDiscPath(GlowDiscPath::Literal));
      const int literal = test::RaisedBy([&] { draw(want); });
      if (literal == 0) quiet.push_back({run.shape, d});
      for (GlowDiscPath path : paths) {
        EXPECT_TRUE(internal::SetGlowDiscPath(path));
        const int raised = test::RaisedBy([&] { draw(got); });
        if ((raised & ~literal) != 0) {
          ++failures;
          ADD_FAILURE() << internal::GlowDiscPathName(path) << " raised" << Flags(raised)
                        << " where the literal form raised" << Flags(literal) << ": " << Describe(d)
                        << " on " << run.shape.width << " x " << run.shape.height;
        }
      }
    }
  }
  return quiet;
}

TEST(GlowDiscPaths, NoPathRaisesAnExceptionTheLiteralFormDoesNot) {
  // The flags are seen at all here (under an emulator too).
  volatile double zero = 0.0;
  ASSERT_EQ(test::RaisedBy([&zero] { zero = 1.0 / zero; }), FE_DIVBYZERO);
  const std::vector<std::pair<Shape, Disc>> quiet = DiscsAndTheirFlags(0xF1A65u, 400 * Scale);
  EXPECT_GT(quiet.size(), 1000u);
}

#if KM_TEST_FP_TRAPS
// The same discs (those the literal form draws without raising anything) and
// 300 frames of the visual, with the exceptions unmasked: on x86 any of them
// would trap. Every path in turn.
TEST(GlowDiscPaths, NoPathTrapsWithExceptionsUnmasked) {
  PathReset reset;
  const std::vector<std::pair<Shape, Disc>> quiet = DiscsAndTheirFlags(0x7A95u, 100 * Scale);
  const internal::GlowDiscPaths available = internal::AvailableGlowDiscPaths();
  for (std::int32_t i = 0; i < available.count; ++i) {
    const char* name = internal::GlowDiscPathName(available.paths[i]);
    ASSERT_TRUE(internal::SetGlowDiscPath(available.paths[i]));
    std::size_t k = 0;
    const test::TrapResult discs = test::RunTrapping([&] {
      for (k = 0; k < quiet.size(); ++k) {
        const auto& [shape, d] = quiet[k];
        GuardedSurface g(shape.width, shape.height, shape.pitch);
        FillGlowDisc(d.cx, d.cy, d.radius, d.mode, d.color, d.intensity, g.Get());
      }
    });
    if (discs == test::TrapResult::Unsupported) GTEST_SKIP() << "this processor does not trap";
    EXPECT_EQ(discs, test::TrapResult::Ran)
        << name << " trapped on " << (k < quiet.size() ? Describe(quiet[k].second) : "?");

    GuardedSurface frame(320, 240, 323);
    std::int32_t n = 0;
    VisualInitWithSeed(20251222u);
    const test::TrapResult frames = test::RunTrapping([&] {
      for (n = 1; n <= 300; ++n) {
        const Surface* g = frame.Get();
        VisualRender(g->pixels, g->width, g->height, g->pitch);
      }
    });
    EXPECT_EQ(frames, test::TrapResult::Ran) << name << " trapped in frame " << n;
  }
}
#endif
#endif  // KM_TEST_FP_FLAGS

}  // namespace
}  // namespace km
