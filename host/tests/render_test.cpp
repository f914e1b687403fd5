// SPDX-License-Identifier: MIT
// render, end to end: every output format read back, the seeded runs
// reproduced byte for byte, and what the host leaves alone left alone.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <thread>

#include "host/tests/read_back.h"
#include "host/tests/run_program.h"
#include "host/tests/temp_dir.h"

namespace km::host::test {
namespace {

constexpr std::uint32_t CheckerDark = 0x282828u;
constexpr std::uint32_t CheckerLight = 0x404040u;

// Renders with the given arguments and expects success.
Outcome Render(std::vector<std::string> args) {
  args.insert(args.begin(), "render");
  const Outcome r = RunHost(args);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return r;
}

std::size_t CountDifferent(const Picture& p, std::uint32_t background) {
  return static_cast<std::size_t>(
      std::count_if(p.pixels.begin(), p.pixels.end(), [&](std::uint32_t w) { return w != background; }));
}

class RenderTest : public ::testing::Test {
 protected:
  TempDir dir;
};

// Twenty frames in, the fountain is a small cloud about the centre: the
// corners are far outside every glow disc.
TEST_F(RenderTest, SeededPngIsReproducibleAndLeavesTheGroundAlone) {
  const Outcome r = Render({"--seed", "42", "--size", "96x64", "--frames", "20", "-o", dir / "a.png"});
  EXPECT_NE(r.err.find("seed 42 (repeat this run with --seed 42)"), std::string::npos) << r.err;
  Render({"--seed", "42", "--size", "96x64", "--frames", "20", "-o", dir / "b.png"});
  EXPECT_EQ(ReadFile(dir / "a.png"), ReadFile(dir / "b.png"));

  const Picture a = ReadPng(dir / "a.png");
  ASSERT_EQ(a.width, 96);
  ASSERT_EQ(a.height, 64);
  for (const auto& [x, y] : {std::pair{0, 0}, {95, 0}, {0, 63}, {95, 63}}) {
    EXPECT_EQ(a.at(x, y), 0u) << x << "," << y;
  }
  EXPECT_GT(CountDifferent(a, 0), 20u) << "the fountain was drawn";

  Render({"--seed", "42", "--size", "96x64", "--frames", "20", "--background", "checker", "-o",
          dir / "c.png"});
  const Picture c = ReadPng(dir / "c.png");
  EXPECT_EQ(c.at(0, 0), CheckerDark);
  EXPECT_EQ(c.at(16, 0), CheckerLight);
  EXPECT_EQ(c.at(95, 63), CheckerDark);
  EXPECT_NE(ReadFile(dir / "c.png"), ReadFile(dir / "a.png"));
}

TEST_F(RenderTest, RowPaddingDoesNotChangeThePicture) {
  Render({"--seed", "9", "--size", "96x64", "--frames", "30", "-o", dir / "plain.png"});
  Render({"--seed", "9", "--size", "96x64", "--pitch", "131", "--frames", "30", "-o",
          dir / "padded.png"});
  EXPECT_EQ(ReadFile(dir / "plain.png"), ReadFile(dir / "padded.png"));
}

// With --keep the last frame is drawn onto every frame before it instead of
// onto black. The glow only ever adds, so no channel of any pixel can be
// darker than in the same frame drawn onto black, and the trails light more.
TEST_F(RenderTest, KeepLeavesTrails) {
  Render({"--seed", "5", "--size", "96x64", "--frames", "30", "-o", dir / "fresh.png"});
  Render({"--seed", "5", "--size", "96x64", "--frames", "30", "--keep", "-o", dir / "kept.png"});
  const Picture fresh = ReadPng(dir / "fresh.png");
  const Picture kept = ReadPng(dir / "kept.png");
  int darker = 0;
  for (std::size_t i = 0; i < fresh.pixels.size(); ++i) {
    for (const int shift : {16, 8, 0}) {
      darker += ((kept.pixels[i] >> shift) & 0xFF) < ((fresh.pixels[i] >> shift) & 0xFF);
    }
  }
  EXPECT_EQ(darker, 0);
  EXPECT_GT(CountDifferent(kept, 0), CountDifferent(fresh, 0) + 50);
}

TEST_F(RenderTest, PicturedBackgroundSetsTheSizeAndShowsThrough) {
  Picture red{64, 48, std::vector<std::uint32_t>(64 * 48, 0xFF0000u)};
  WritePng(dir / "red.png", red);
  Render({"--seed", "1", "--frames", "10", "--background", dir / "red.png", "-o", dir / "out.png"});
  const Picture out = ReadPng(dir / "out.png");
  ASSERT_EQ(out.width, 64);
  ASSERT_EQ(out.height, 48);
  EXPECT_EQ(out.at(0, 0), 0xFF0000u);
  EXPECT_EQ(out.at(63, 47), 0xFF0000u);
}

TEST_F(RenderTest, PatternWritesOnePngPerFrame) {
  std::filesystem::create_directory(dir / "seq");
  Render({"--seed", "7", "--size", "48x32", "--frames", "5", "-o", dir / "seq/f%d.png"});
  std::vector<std::string> names = dir.Names();
  std::filesystem::directory_iterator it(dir.path() / "seq");
  names.clear();
  for (const auto& e : it) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"f1.png", "f2.png", "f3.png", "f4.png", "f5.png"}))
      << "one file a frame, numbered from 1, no temporary files left";
  for (const std::string& name : names) {
    const Picture p = ReadPng(dir / ("seq/" + name));
    EXPECT_EQ(p.width, 48);
    EXPECT_EQ(p.height, 32);
  }
  // The pooled encoders write the same bytes as a single thread, and frame N
  // of a sequence is the single PNG of an N-frame run.
  std::filesystem::create_directory(dir / "one");
  Render({"--seed", "7", "--size", "48x32", "--frames", "5", "--jobs", "1", "-o",
          dir / "one/f%d.png"});
  Render({"--seed", "7", "--size", "48x32", "--frames", "3", "-o", dir / "three.png"});
  for (const std::string& name : names) {
    EXPECT_EQ(ReadFile(dir / ("seq/" + name)), ReadFile(dir / ("one/" + name))) << name;
  }
  EXPECT_EQ(ReadFile(dir / "seq/f3.png"), ReadFile(dir / "three.png"));
}

TEST_F(RenderTest, GifHoldsEveryFrameInItsOwnColours) {
  Render({"--seed", "3", "--size", "64x48", "--frames", "12", "-o", dir / "a.gif"});
  const Animation gif = ReadGif(dir / "a.gif");
  EXPECT_EQ(gif.width, 64);
  EXPECT_EQ(gif.height, 48);
  EXPECT_TRUE(gif.loops);
  ASSERT_EQ(gif.frames.size(), 12u);
  for (const int delay : gif.delays) EXPECT_EQ(delay, 2);
  for (const Picture& frame : gif.frames) {
    EXPECT_EQ(frame.width, 64);
    EXPECT_EQ(frame.at(0, 0), 0u);
    EXPECT_EQ(frame.at(63, 47), 0u);
  }
  // The last GIF frame is the last PNG frame, up to quantisation: a swapped
  // channel or a shifted row would be far off.
  Render({"--seed", "3", "--size", "64x48", "--frames", "12", "--background", "checker", "-o",
          dir / "checker.gif"});
  Render({"--seed", "3", "--size", "64x48", "--frames", "12", "--background", "checker", "-o",
          dir / "checker.png"});
  const Picture expected = ReadPng(dir / "checker.png");
  const Picture got = ReadGif(dir / "checker.gif").frames.back();
  double error = 0;
  for (std::size_t i = 0; i < expected.pixels.size(); ++i) {
    for (const int shift : {16, 8, 0}) {
      error += std::abs(static_cast<int>((expected.pixels[i] >> shift) & 0xFF) -
                        static_cast<int>((got.pixels[i] >> shift) & 0xFF));
    }
  }
  EXPECT_LT(error / static_cast<double>(3 * expected.pixels.size()), 2.0);
  EXPECT_EQ(got.at(0, 0), CheckerDark);
  EXPECT_EQ(got.at(16, 0), CheckerLight);
}

TEST_F(RenderTest, VideoOnStandardOutputHoldsEveryFrame) {
  Picture red{64, 48, std::vector<std::uint32_t>(64 * 48, 0xFF0000u)};
  WritePng(dir / "red.png", red);
  for (const std::string& background : {std::string("black"), dir / "red.png"}) {
    const Outcome r = Render({"--seed", "3", "--size", "64x48", "--frames", "6", "--background",
                              background, "-o", "-"});
    const Video video = ParseY4m(r.out);
    EXPECT_EQ(video.width, 64);
    EXPECT_EQ(video.height, 48);
    EXPECT_NE(video.header.find(" F60:1 "), std::string::npos) << video.header;
    EXPECT_NE(video.header.find(" C420jpeg"), std::string::npos) << video.header;
    ASSERT_EQ(video.frames.size(), 6u);
    // The corner of the first frame in limited-range BT.601: black is
    // (16, 128, 128); pure red (82, 90, 240).
    const std::string& f = video.frames[0];
    const int y = static_cast<unsigned char>(f[0]);
    const int u = static_cast<unsigned char>(f[64 * 48]);
    const int v = static_cast<unsigned char>(f[64 * 48 + 32 * 24]);
    if (background == "black") {
      EXPECT_EQ(y, 16);
      EXPECT_EQ(u, 128);
      EXPECT_EQ(v, 128);
    } else {
      EXPECT_NEAR(y, 82, 1);
      EXPECT_NEAR(u, 90, 1);
      EXPECT_NEAR(v, 240, 1);
    }
  }
}

TEST_F(RenderTest, ContactSheetShowsEvenlySpacedFrames) {
  Render({"--seed", "11", "--size", "96x64", "--frames", "6", "--sheet", "-o", dir / "sheet.png"});
  const Picture sheet = ReadPng(dir / "sheet.png");
  // Six thumbnails, four a row, at full size (96 <= 320): 8 + 4 * (96 + 8)
  // wide, 8 + 2 * (64 + 12 + 8) high.
  ASSERT_EQ(sheet.width, 424);
  ASSERT_EQ(sheet.height, 176);
  // The sixth thumbnail (second row, second column) is frame 6, the last.
  Render({"--seed", "11", "--size", "96x64", "--frames", "6", "-o", dir / "six.png"});
  const Picture six = ReadPng(dir / "six.png");
  const int left = 8 + 104;
  const int top = 8 + 84;
  int mismatches = 0;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 96; ++x) mismatches += sheet.at(left + x, top + y) != six.at(x, y);
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(sheet.at(0, 0), 0x202020u) << "the sheet's ground";
}

TEST_F(RenderTest, LoadedPluginRepeatsWithItsPrintedSeed) {
  const std::regex seedLine(R"(^seed (\d+) \(repeat this run with --seed \d+\)$)");
  for (int attempt = 0; attempt < 5; ++attempt) {
    const Outcome loaded =
        Render({"--size", "96x64", "--frames", "40", "-o", dir / "loaded.png"});
    std::smatch match;
    const std::string first = Lines(loaded.err).at(0);
    // The clock's second changed during init: the seed is not certain, so
    // the run proves nothing. Try again.
    if (!std::regex_match(first, match, seedLine)) continue;
    Render({"--seed", match[1].str(), "--size", "96x64", "--frames", "40", "-o",
            dir / "seeded.png"});
    EXPECT_EQ(ReadFile(dir / "loaded.png"), ReadFile(dir / "seeded.png"));
    return;
  }
  FAIL() << "the clock ticked during init five times in a row";
}

// Ctrl-C stops a run between frames; the file being written is removed, and
// a file of the same name from before is left as it was.
TEST_F(RenderTest, InterruptedRenderLeavesNoPartialFile) {
  std::ofstream(dir / "out.gif") << "before";
  Program program(KM_HOST_EXE, {"render", "--seed", "1", "--size", "64x48", "--frames", "1000000",
                                "-o", dir / "out.gif"});
  ASSERT_TRUE(program.WaitForError("seed 1", std::chrono::seconds(20)));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  program.Signal(SIGINT);
  const Outcome r = program.Finish();
  EXPECT_EQ(r.exitCode, 130);
  EXPECT_NE(r.err.find("kaleidomist: interrupted"), std::string::npos) << r.err;
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.gif"});
  EXPECT_EQ(ReadFile(dir / "out.gif"), "before");
}

TEST_F(RenderTest, RefusesAFlawedPluginAndWarnsOfStrayWrites) {
  const Outcome refused = RunHost({"render", "--plugin",
                                   std::string(KM_BAD_PLUGIN_DIR) + "/bad_null_descriptor.so",
                                   "-o", dir / "out.png"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(Lines(refused.err).size(), 1u) << refused.err;
  EXPECT_NE(refused.err.find("QueryModule returned a null descriptor"), std::string::npos);
  EXPECT_TRUE(dir.Names().empty());

  const Outcome stray = Render({"--plugin", std::string(KM_BAD_PLUGIN_DIR) + "/bad_stray_render.so",
                                "--size", "64x48", "--pitch", "80", "--frames", "3", "-o",
                                dir / "out.png"});
  EXPECT_NE(stray.err.find("warning: the plug-in wrote outside its surface"), std::string::npos)
      << stray.err;
}

}  // namespace
}  // namespace km::host::test
