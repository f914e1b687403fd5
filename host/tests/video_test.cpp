// SPDX-License-Identifier: MIT
// The encoded outputs, end to end: each format written by the program and
// read back with libav (or libwebp), against the PNG frames of the same run.
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <thread>

#include "host/pipeline/cpu_count.h"
#include "host/tests/read_back.h"
#include "host/tests/run_program.h"
#include "host/tests/temp_dir.h"
#include "tests/support/limits.h"

namespace km::host::test {
namespace {

// Small pictures keep the encoders fast, also under the sanitizers. The
// checker ground gives the encoders edges as well as glows.
const std::vector<std::string> Scene = {"--seed",   "5",         "--size",       "96x64",
                                        "--frames", "24",        "--background", "checker",
                                        "--fps",    "30000/1001"};
constexpr int SceneFrames = 24;

Outcome Render(std::vector<std::string> args) {
  args.insert(args.begin(), "render");
  const Outcome r = RunHost(args);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return r;
}

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The run's frames as PNGs, the reference every encoded output is held to.
std::vector<Picture> ReferenceFrames(const TempDir& dir) {
  std::filesystem::create_directories(dir.path() / "ref");
  Render(With(Scene, {"-o", dir / "ref/f%d.png"}));
  std::vector<Picture> frames;
  for (int i = 1; i <= SceneFrames; ++i)
    frames.push_back(ReadPng(dir / ("ref/f" + std::to_string(i) + ".png")));
  return frames;
}

struct VideoCase {
  std::string file;
  std::vector<std::string> args;
  std::string codec;
  std::string pixelFormat;
  double minPsnr;  // infinity: lossless, every pixel equal
};

void PrintTo(const VideoCase& c, std::ostream* out) { *out << c.file << " " << c.codec; }

class VideoFormat : public ::testing::TestWithParam<VideoCase> {};

// Frame count, size, rate, colour tags and pixels. The lossy bounds are
// below what the defaults give on these small frames (many edges for their
// size; 1080p frames score higher) with a margin for encoder versions.
TEST_P(VideoFormat, ReadsBackAsTheFramesWithItsColourTags) {
  const VideoCase& c = GetParam();
  TempDir dir;
  const std::vector<Picture> reference = ReferenceFrames(dir);
  Render(With(With(Scene, c.args), {"-o", dir / c.file}));
  const DecodedVideo video = ReadVideo(dir / c.file);
  EXPECT_EQ(video.codec, c.codec);
  EXPECT_EQ(video.pixelFormat, c.pixelFormat);
  EXPECT_EQ(video.width, 96);
  EXPECT_EQ(video.height, 64);
  EXPECT_EQ(static_cast<double>(video.rateNum) / video.rateDen, 30000.0 / 1001.0)
      << video.rateNum << "/" << video.rateDen;
  if (c.pixelFormat == "yuv420p" && c.codec != "rawvideo") {
    EXPECT_EQ(video.primaries, "bt709");
    EXPECT_EQ(video.transfer, "bt709");
    EXPECT_EQ(video.matrix, "smpte170m");
    EXPECT_EQ(video.range, "tv");
    EXPECT_EQ(video.chromaSite, "center");
  } else if (c.codec == "ffv1") {
    EXPECT_EQ(video.matrix, "gbr");
    EXPECT_EQ(video.range, "pc");
    EXPECT_EQ(video.transfer, "iec61966-2-1");
  }
  ASSERT_EQ(video.frames.size(), reference.size());
  double worst = km::test::Inf;
  for (std::size_t i = 0; i < reference.size(); ++i) {
    const double psnr = Psnr(reference[i], video.frames[i]);
    if (std::isinf(c.minPsnr)) {
      EXPECT_TRUE(std::isinf(psnr)) << "frame " << i + 1 << " differs: " << psnr << " dB";
    }
    worst = std::min(worst, psnr);
  }
  RecordProperty("worst_psnr_db", std::to_string(worst));
  EXPECT_GE(worst, c.minPsnr);
}

const double Exact = km::test::Inf;

INSTANTIATE_TEST_SUITE_P(
    Formats, VideoFormat,
    ::testing::Values(VideoCase{"a.mp4", {}, "h264", "yuv420p", 32.0},
                      VideoCase{"a.webm", {}, "vp9", "yuv420p", 32.0},
                      VideoCase{"a.mkv", {}, "h264", "yuv420p", 32.0},
                      VideoCase{"b.mkv", {"--codec", "ffv1"}, "ffv1", "bgr0", Exact},
                      VideoCase{"c.webm", {"--codec", "av1"}, "av1", "yuv420p", 32.0},
                      VideoCase{"a.apng", {}, "apng", "rgb24", Exact},
                      VideoCase{"a.y4m", {}, "rawvideo", "yuv420p", 35.0}),
    [](const ::testing::TestParamInfo<VideoCase>& param) {
      std::string name = param.param.codec + "_";
      for (const char ch : param.param.file)
        name += std::isalnum(static_cast<unsigned char>(ch)) != 0 ? ch : '_';
      return name;
    });

TEST(Video, AnimatedWebpIsLosslessAndLoops) {
  TempDir dir;
  const std::vector<Picture> reference = ReferenceFrames(dir);
  Render(With(Scene, {"-o", dir / "a.webp"}));
  const WebpAnimation webp = ReadWebp(dir / "a.webp");
  EXPECT_EQ(webp.width, 96);
  EXPECT_EQ(webp.height, 64);
  EXPECT_EQ(webp.loops, 0);
  ASSERT_EQ(webp.frames.size(), reference.size());
  for (std::size_t i = 0; i < reference.size(); ++i) {
    EXPECT_TRUE(webp.frames[i].pixels == reference[i].pixels) << "frame " << i + 1;
  }
  // 24 frames at 29.97 a second end at 801 ms (WebP counts milliseconds).
  EXPECT_NEAR(webp.endMs.back(), 24 * 1001.0 / 30.0, 1.0);

  Render(With(Scene, {"--quality", "80", "-o", dir / "lossy.webp"}));
  const WebpAnimation lossy = ReadWebp(dir / "lossy.webp");
  ASSERT_EQ(lossy.frames.size(), reference.size());
  EXPECT_GE(Psnr(reference.back(), lossy.frames.back()), 25.0);
  EXPECT_FALSE(lossy.frames.back().pixels == reference.back().pixels);
}

// 4:2:0 halves the picture both ways: an odd size is refused before any
// frame is drawn, naming the even size; --pad adds a column or row; the
// lossless and RGB formats take any size.
TEST(Video, OddSizesAreRefusedOrPaddedFor420) {
  TempDir dir;
  for (const std::string file : {"a.mp4", "a.webm", "a.mkv"}) {
    const Outcome r =
        RunHost({"render", "--seed", "1", "--size", "97x63", "--frames", "3", "-o", dir / file});
    EXPECT_EQ(r.exitCode, 2) << file;
    EXPECT_NE(r.err.find("takes even sizes only, and 97x63 is odd; use --size 98x64, or --pad"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("seed 1"), std::string::npos) << "refused before init: " << r.err;
  }
  EXPECT_TRUE(dir.Names().empty());

  Render({"--seed", "1", "--size", "97x63", "--frames", "3", "--pad", "-o", dir / "padded.mp4"});
  const DecodedVideo padded = ReadVideo(dir / "padded.mp4");
  EXPECT_EQ(padded.width, 98);
  EXPECT_EQ(padded.height, 64);
  EXPECT_EQ(padded.frames.size(), 3u);

  for (const std::string file : {"odd.apng", "odd.y4m"}) {
    Render({"--seed", "1", "--size", "97x63", "--frames", "3", "-o", dir / file});
    const DecodedVideo any = ReadVideo(dir / file);
    EXPECT_EQ(any.width, 97) << file;
    EXPECT_EQ(any.height, 63) << file;
  }
  Render({"--seed", "1", "--size", "97x63", "--frames", "3", "--codec", "ffv1", "-o",
          dir / "odd.mkv"});
  EXPECT_EQ(ReadVideo(dir / "odd.mkv").width, 97);
  Render({"--seed", "1", "--size", "97x63", "--frames", "3", "-o", dir / "odd.webp"});
  EXPECT_EQ(ReadWebp(dir / "odd.webp").width, 97);
}

// GIF delays are hundredths: the time shown after each frame is the exact
// time rounded, so the whole lasts the requested duration within one
// hundredth; no delay is below 2, so above 50 frames a second it plays at 50.
TEST(Video, GifDelaysAddUpToTheDuration) {
  TempDir dir;
  struct Case {
    std::string fps;
    std::string duration;
    double seconds;  // what the frames last at that rate
  };
  for (const Case& c : {Case{"30", "1s", 1.0}, Case{"29.97", "1s", 30 * 1001.0 / 30000.0},
                        Case{"24", "0.5s", 0.5}, Case{"7", "1s", 1.0}, Case{"60", "0.5s", 0.6}}) {
    Render({"--seed", "2", "--size", "16x16", "--fps", c.fps, "--duration", c.duration, "-o",
            dir / "a.gif"});
    const Animation gif = ReadGif(dir / "a.gif");
    const int total = std::accumulate(gif.delays.begin(), gif.delays.end(), 0);
    EXPECT_NEAR(total, c.seconds * 100.0, 1.0) << c.fps;
    for (const int delay : gif.delays) EXPECT_GE(delay, 2) << c.fps;
    if (c.fps == "30") {
      EXPECT_EQ(gif.frames.size(), 30u);
      EXPECT_EQ(std::vector<int>(gif.delays.begin(), gif.delays.begin() + 3),
                (std::vector<int>{3, 4, 3}));
    }
  }
}

TEST(Video, PatternsTakePrintfWidthsAndAStartNumber) {
  TempDir dir;
  Render({"--seed", "2", "--size", "16x16", "--frames", "3", "--start-number", "9", "-o",
          dir / "f%05d.png"});
  Render({"--seed", "2", "--size", "16x16", "--frames", "2", "-o", dir / "g%-3d.png"});
  Render({"--seed", "2", "--size", "16x16", "--frames", "1", "-o", dir / "h%+d.png"});
  std::vector<std::string> names = dir.Names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"f00009.png", "f00010.png", "f00011.png", "g1  .png",
                                             "g2  .png", "h+1.png"}));
}

// Every PNG says what made it: program version, seed and frame, in tEXt
// chunks beside an sRGB chunk.
TEST(Video, PngsCarryTheirSeedFrameAndVersion) {
  TempDir dir;
  Render({"--seed", "77", "--size", "32x24", "--frames", "4", "-o", dir / "one.png"});
  Render({"--seed", "77", "--size", "32x24", "--frames", "4", "--sheet", "-o", dir / "sheet.png"});
  Render({"--seed", "77", "--size", "32x24", "--frames", "2", "-o", dir / "s%d.png"});
  struct Expected {
    std::string file;
    std::string frame;
  };
  for (const Expected& e :
       {Expected{"one.png", "Frame=4"}, Expected{"sheet.png", "Frame=1, 2, 3, 4"},
        Expected{"s2.png", "Frame=2"}}) {
    const PngChunks chunks = ReadPngChunks(dir / e.file);
    EXPECT_TRUE(chunks.srgb) << e.file;
    ASSERT_EQ(chunks.texts.size(), 3u) << e.file;
    EXPECT_EQ(chunks.texts[0].rfind("Software=kaleidomist ", 0), 0u) << chunks.texts[0];
    EXPECT_EQ(chunks.texts[1], "Seed=77");
    EXPECT_EQ(chunks.texts[2], e.frame);
  }
}

// Ctrl-C during a video leaves nothing behind, and the file of the same name
// from before as it was.
TEST(Video, InterruptedVideoLeavesNoFile) {
  TempDir dir;
  for (const std::string file : {"out.mp4", "out.webp"}) {
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directories(dir.path());
    { std::ofstream(dir / file) << "before"; }
    Program program(KM_HOST_EXE, {"render", "--seed", "1", "--size", "64x48", "--frames", "1000000",
                                  "-o", dir / file});
    ASSERT_TRUE(program.WaitForError("seed 1", std::chrono::seconds(20)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    program.Signal(SIGINT);
    const Outcome r = program.Finish();
    EXPECT_EQ(r.exitCode, 130) << r.err;
    EXPECT_EQ(dir.Names(), std::vector<std::string>{file});
    EXPECT_EQ(ReadFile(dir / file), "before");
  }
}

TEST(Video, DurationAndRationalRatesGiveTheFrameCount) {
  struct Case {
    std::vector<std::string> args;
    std::size_t frames;
    std::string rate;  // as the Y4M header writes it
  };
  for (const Case& c : {Case{{"--fps", "30000/1001", "--duration", "1s"}, 30, "F30000:1001"},
                        Case{{"--fps", "29.97", "--duration", "2s"}, 60, "F30000:1001"},
                        Case{{"--fps", "12.5", "--duration", "400ms"}, 5, "F25:2"},
                        Case{{"--fps", "25", "--duration", "0.1m"}, 150, "F25:1"},
                        Case{{"--duration", "0.05"}, 3, "F60:1"}}) {
    std::vector<std::string> args = {"render", "--seed", "1", "--size", "8x8", "-o", "-"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome r = RunHost(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Video video = ParseY4m(r.out);
    EXPECT_EQ(video.frames.size(), c.frames) << c.args[1];
    EXPECT_NE(video.header.find(" " + c.rate + " "), std::string::npos) << video.header;
  }
}

TEST(CpuCount, ReadsCgroupQuotas) {
  EXPECT_EQ(CpusFromCpuMax("max 100000\n"), std::nullopt);
  EXPECT_EQ(CpusFromCpuMax("200000 100000\n"), 2u);
  EXPECT_EQ(CpusFromCpuMax("150000 100000"), 2u) << "a part of a CPU counts as one";
  EXPECT_EQ(CpusFromCpuMax("50000 100000"), 1u);
  EXPECT_EQ(CpusFromCpuMax(""), std::nullopt);
  EXPECT_EQ(CpusFromCpuMax("x 100000"), std::nullopt);
  EXPECT_EQ(CpusFromCfs("-1\n", "100000\n"), std::nullopt);
  EXPECT_EQ(CpusFromCfs("400000", "100000"), 4u);
  EXPECT_EQ(CpusFromCfs("", "100000"), std::nullopt);
}

// The affinity mask counts: the default pool under a 2-CPU mask is 2 threads
// in all, the render thread and one encoder.
TEST(CpuCount, FollowsTheAffinityMask) {
  cpu_set_t set;
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  EXPECT_EQ(UsableCpuCount(),
            std::min<unsigned>(static_cast<unsigned>(CPU_COUNT(&set)), UsableCpuCount()));
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  // A thread of its own carries the narrowed mask; the test's own is kept.
  unsigned seen = 0;
  std::thread([&] {
    if (sched_setaffinity(0, sizeof one, &one) == 0) seen = UsableCpuCount();
  }).join();
  EXPECT_EQ(seen, 1u);
}

}  // namespace
}  // namespace km::host::test
