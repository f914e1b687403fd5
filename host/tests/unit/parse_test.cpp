// SPDX-License-Identifier: MIT
// The host's parsers, called in the test's own process: frame rates and
// durations, sizes, memory sizes and output targets.
#include <gtest/gtest.h>

#include <string>

#include "host/cli/common_options.h"
#include "host/common/host_error.h"
#include "host/output/output_target.h"
#include "host/pipeline/frame_rate.h"
#include "host/pipeline/memory_plan.h"
#include "host/pipeline/progress.h"

namespace km::host::test {
namespace {

// The message a refused value gets, or "" when it was taken.
template <typename Parse>
std::string Refusal(Parse parse) {
  // Only UsageError counts as a refusal; an exception of another type passes through and fails the
  // test that called.
  try {
    parse();
  } catch (const UsageError& e) {
    return e.what();
  }
  return "";
}

// A decimal is normally taken as written and reduced, so 12.5 is 125/10 and then 25/2. The NTSC
// decimals are the exception: 29.97 would be 2997/100 by that rule but must come out as
// 30000/1001. A denominator of 1 is left out of the text.
TEST(FrameRate, TakesWholeDecimalAndFractionRates) {
  const struct {
    const char* text;
    int num, den;
    const char* shown;
  } cases[] = {
      {"60", 60, 1, "60"},
      {"1000", 1000, 1, "1000"},
      {"0.1", 1, 10, "1/10"},
      {"12.5", 25, 2, "25/2"},             // other decimals exactly
      {"29.97", 30000, 1001, "30000/1001"},  // the NTSC rates, as video tools read them
      {"23.976", 24000, 1001, "24000/1001"},
      {"59.94", 60000, 1001, "60000/1001"},
      {"119.88", 120000, 1001, "120000/1001"},
      {"30000/1001", 30000, 1001, "30000/1001"},
      {"50/2", 25, 1, "25"},  // fractions in lowest terms
      {"60000/2002", 30000, 1001, "30000/1001"},
  };
  for (const auto& c : cases) {
    const FrameRate rate = ParseFrameRate(c.text, "--fps");
    EXPECT_EQ(rate.num, c.num) << c.text;
    EXPECT_EQ(rate.den, c.den) << c.text;
    EXPECT_EQ(rate.text(), c.shown) << c.text;
  }
}

// The values sit close to both ends of the range: 0.09 and 1/11 (about 0.091) fall just below 0.1,
// and 1000.5 just above 1000. The others are malformed, have a zero on one side of the fraction,
// or carry extra characters such as the leading space in " 60".
TEST(FrameRate, RefusesRatesOutsideATenthToAThousand) {
  for (const char* text : {"0", "0.09", "1000.5", "1001", "30/0", "0/5", "-5", "abc", "", "60fps",
                           "1/11", "29.97.1", " 60"}) {
    // The whole message is compared, so a change to its wording has to be made here as well.
    EXPECT_EQ(Refusal([&] { ParseFrameRate(text, "--fps"); }),
              std::string("--fps ") + text +
                  ": expected frames a second from 0.1 to 1000, as a whole number, a decimal "
                  "(29.97) or a fraction (30000/1001)")
        << text;
  }
}

// A bare number is seconds, so "3" at 60 is 180 frames. At 30000/1001, 10s is about 299.7 frames
// and becomes 300, and 0.5s is about 14.99 and becomes 15. At 60, 1ms is 0.06 of a frame, which
// would round to none and is lifted to one.
TEST(FrameRate, DurationsBecomeFramesRoundedAndAtLeastOne) {
  const FrameRate sixty{60, 1};
  const FrameRate ntsc{30000, 1001};
  const struct {
    const char* text;
    FrameRate rate;
    long long frames;
  } cases[] = {
      {"10s", sixty, 600},  {"1.5s", sixty, 90},  {"500ms", sixty, 30}, {"2m", sixty, 7200},
      {"3", sixty, 180},    {"1ms", sixty, 1},    {"10s", ntsc, 300},   {"1s", ntsc, 30},
      {"0.5s", ntsc, 15},   {"100s", {1, 10}, 10},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FramesForDuration(c.text, c.rate), c.frames) << c.text << " at " << c.rate.text();
  }
  // A duration of zero is refused, not lifted to one frame like 1ms. Only the start of the message
  // is compared, up to the colon after the refused text.
  for (const char* text : {"0s", "0", "-1s", "ten", "1h", "s", ""}) {
    EXPECT_EQ(Refusal([&] { FramesForDuration(text, sixty); }).rfind(std::string("--duration ") + text + ":", 0),
              0u)
        << text;
  }
}

// Either case of the x separates the sides, and leading zeros are allowed. Signs, spaces, decimals
// and a third side are not, and 16385 is one past the limit on either side.
TEST(Size, TakesWidthByHeightFromOneToTheLargestSide) {
  const struct {
    const char* text;
    int width, height;
  } cases[] = {{"640x480", 640, 480}, {"1x1", 1, 1}, {"16384x16384", 16384, 16384},
               {"320X240", 320, 240}, {"007x9", 7, 9}};
  for (const auto& c : cases) {
    const SurfaceSize size = ParseSize(c.text, "--size");
    EXPECT_EQ(size.width, c.width) << c.text;
    EXPECT_EQ(size.height, c.height) << c.text;
  }
  for (const char* text : {"0x5", "5x0", "16385x1", "1x16385", "640", "x480", "640x", "", "axb",
                           "-5x5", "+5x5", " 5x5", "5x5 ", "5x5x5", "99999999x1", "1.5x2"}) {
    EXPECT_EQ(Refusal([&] { ParseSize(text, "--size"); }),
              std::string("--size ") + text +
                  ": expected WIDTHxHEIGHT, each from 1 to 16384, such as 640x480")
        << text;
  }
}

// The limit is on the product of pitch and height, 16384 x 16384 = 268435456 words, so a pitch may
// exceed the largest side if the height makes up for it. 32768 x 8192 is exactly the limit and
// passes; one more row adds 32768 words and is refused.
TEST(Size, AFrameOfMoreThanTheLargestSideSquaredIsRefused) {
  EXPECT_EQ(Refusal([] { CheckBufferSize(32768, 8192); }), "");
  EXPECT_EQ(Refusal([] { CheckBufferSize(16384, 16384); }), "");
  EXPECT_EQ(Refusal([] { CheckBufferSize(32768, 8193); }),
            "--pitch 32768 with height 8193: the frame would take 268468224 words, more than "
            "268435456");
}

// M, MB and MiB all mean 2^20 bytes; no spelling selects powers of ten. 1.5GiB is 3 x 2^29 bytes,
// which is why the table writes it as a shift of 3.
TEST(MemorySize, BinaryUnitsWithAnOptionalB) {
  const struct {
    const char* text;
    std::uint64_t bytes;
  } cases[] = {
      {"65536", 65536},      {"1", 1},
      {"512M", 512ull << 20}, {"512m", 512ull << 20},
      {"2G", 2ull << 30},    {"1.5GiB", 3ull << 29},
      {"800MB", 800ull << 20}, {"64K", 64ull << 10},
      {"1T", 1ull << 40},    {"100B", 100},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseMemorySize(c.text), c.bytes) << c.text;
  // A unit needs a number directly before it, and the number a digit before its point, so "M",
  // ".5G" and "1 G" are refused. An exponent is not taken either.
  for (const char* text : {"lots", "", "0", "0.5", "-1M", "5Q", "M", "1e30", ".5G", "1 G"}) {
    EXPECT_EQ(Refusal([&] { ParseMemorySize(text); }),
              std::string("--memory ") + text +
                  ": expected a size such as 512M, 2G or 1.5GiB (units K, M, G, T)")
        << text;
  }
}

// GiB figures carry one decimal even when it is zero, while the KiB and MiB ones here are whole.
TEST(MemorySize, BytesForAPerson) {
  const struct {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {{16384, "16 KiB"}, {512ull << 20, "512 MiB"}, {3ull << 29, "1.5 GiB"},
               {1ull << 30, "1.0 GiB"}};
  for (const auto& c : cases) EXPECT_EQ(FormatBytes(c.bytes), c.text) << c.bytes;
}

// A null format means that the row does not compare the name, not that the target has no format.
// The suffix is matched in either case, and a %d before .png turns a single picture into a
// sequence.
TEST(OutputTarget, TheSuffixOrPatternPicksTheFormat) {
  const struct {
    const char* value;
    const char* format;
    OutputKind kind;
  } cases[] = {
      {"a.png", "png", OutputKind::Png},          {"dir/A.PNG", "png", OutputKind::Png},
      {"f%05d.png", nullptr, OutputKind::PngSequence}, {"f%d.PNG", nullptr, OutputKind::PngSequence},
      {"a.gif", "gif", OutputKind::Gif},          {"a.y4m", "y4m", OutputKind::Y4m},
      {"-", nullptr, OutputKind::Y4m},            {"a.mp4", "mp4", OutputKind::Video},
      {"a.webm", "webm", OutputKind::Video},      {"a.mkv", "mkv", OutputKind::Video},
      {"a.webp", "webp", OutputKind::Video},      {"a.apng", "apng", OutputKind::Video},
  };
  for (const auto& c : cases) {
    const OutputTarget target = ParseOutputTarget(c.value);
    EXPECT_EQ(target.kind(), c.kind) << c.value;
    // The path is kept exactly as given, so A.PNG does not become lower case on the way.
    EXPECT_EQ(target.path, c.value);
    if (c.format != nullptr) {
      EXPECT_STREQ(target.format->name, c.format) << c.value;
    }
  }
  // Both targets have the kind Y4m; toStdout is what tells the stream from the file.
  EXPECT_TRUE(ParseOutputTarget("-").format->toStdout);
  EXPECT_FALSE(ParseOutputTarget("a.y4m").format->toStdout);
}

// Each pattern breaks one rule: two conversions, a conversion other than d, a precision, a width
// of 99, a percent sign with no conversion, or a good pattern before the wrong suffix.
TEST(OutputTarget, RefusesUnknownFormsAndStrayPercentSigns) {
  const struct {
    const char* value;
    const char* message;  // what the refusal says after "-o VALUE: "
  } cases[] = {
      {"a.jpg", "expected a .png file"},
      {"a", "expected a .png file"},
      {"f%d%d.png", "a pattern takes exactly one %d"},
      {"f%s.png", "a pattern takes exactly one %d"},
      {"f%5.2d.png", "a pattern takes exactly one %d"},
      {"f%099d.png", "width at most 64"},
      {"100%.png", "a pattern takes exactly one %d"},
      {"f%d.gif", "a %d pattern writes PNG files and must end in .png"},
  };
  for (const auto& c : cases) {
    std::string message;
    try {
      ParseOutputTarget(c.value);
    } catch (const HostError& e) {
      message = e.what();
    }
    // If nothing was thrown the message is still empty, so this check fails and an accepted value
    // cannot slip through.
    EXPECT_EQ(message.rfind(std::string("-o ") + c.value + ": ", 0), 0u) << message;
    EXPECT_NE(message.find(c.message), std::string::npos) << c.value << ": " << message;
  }
}

// Flags and widths work as in printf: "%-4d" pads 3 on the right to four characters, "%3d" pads 12
// on the left to three, and "%+d" writes the sign.
TEST(OutputTarget, FrameNamesAsPrintfWouldFormatThem) {
  const struct {
    const char* pattern;
    long long number;
    const char* path;
  } cases[] = {
      {"f%05d.png", 7, "f00007.png"}, {"f%d.png", 0, "f0.png"},
      {"f%d.png", 2147483647, "f2147483647.png"}, {"%-4d.png", 3, "3   .png"},
      {"%+d.png", 3, "+3.png"},       {"d%3d.png", 12, "d 12.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(FramePath(c.pattern, c.number), c.path) << c.pattern;
}

TEST(ProgressMode, AutoDrawsForFilesOnly) {
  EXPECT_EQ(ParseProgressMode("never"), ProgressMode::Never);
  EXPECT_FALSE(ProgressWanted(ProgressMode::Never, false));
  EXPECT_TRUE(ProgressWanted(ProgressMode::Always, true));
  // The refusal only has to exist; its wording is not fixed here.
  EXPECT_NE(Refusal([] { ParseProgressMode("sometimes"); }), "");
}

}  // namespace
}  // namespace km::host::test
