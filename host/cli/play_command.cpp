// SPDX-License-Identifier: MIT
// kaleidomist play: the fountain live in a resizable window. Render calls run
// at a fixed rate (--fps) whatever the display's refresh rate, because the
// animation advances one step per call; each present shows the newest frame.
#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <iostream>
#include <memory>
#include <numeric>
#include <string>
#include <vector>
#include <string_view>

#include "host/cli/commands.h"
#include "host/cli/common_options.h"
#include "host/cli/play_keys.h"
#include "host/common/host_error.h"
#include "host/common/image.h"
#include "host/common/interrupt.h"
#include "host/common/messages.h"
#include "host/output/png_io.h"
#include "host/plugin_host/visual.h"
#include "raster/raster.h"

namespace km::host {
namespace {

using Clock = std::chrono::steady_clock;

// After a stall (a dragged window, a slow frame) at most this many render
// calls catch up; beyond that the schedule restarts from now rather than
// racing through the missed frames.
constexpr int MaxCatchUp = 4;
// The readout averages the render time of this many frames.
constexpr std::size_t ReadoutFrames = 30;
constexpr int DigitSize = 3;
constexpr km::Color ReadoutColour = 0xFFFFFFu;
constexpr std::uint32_t ReadoutBox = 0xFF000000u;

struct PlayOptions {
  std::string size = "640x480";
  int fps = 60;
  int frames = 0;
  std::string screenshots = ".";
  SourceOptions source;
  FillOptions fill;
};

struct SdlDeleter {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
  void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

// The video driver: the user's choice in SDL_VIDEODRIVER, else Wayland or X11
// from the environment. SDL would fall back to its offscreen or dummy
// driver and run invisibly; and probing Wayland with no Wayland session
// prints libwayland's XDG_RUNTIME_DIR complaint.
void ChooseVideoDriver() {
  if (Set("SDL_VIDEODRIVER")) return;
  if (Set("WAYLAND_DISPLAY")) return;  // SDL's own order: Wayland, then X11
  if (Set("DISPLAY")) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    return;
  }
  throw HostError(
      "play: there is no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is "
      "set); run it in a desktop session, or set SDL_VIDEODRIVER=offscreen to run without "
      "showing anything");
}

class SdlVideo {
 public:
  SdlVideo() {
    ChooseVideoDriver();
    // Ctrl-C and SIGTERM stay the host's own (see interrupt.h).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      const char* display = std::getenv("DISPLAY");
      throw HostError(std::string("play: cannot open a window") +
                      (display != nullptr && !Set("SDL_VIDEODRIVER")
                           ? std::string(" on display ") + display
                           : std::string()) +
                      ": " + SDL_GetError());
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string name = driver != nullptr ? driver : "";
    if ((name == "offscreen" || name == "dummy") && !Set("SDL_VIDEODRIVER")) {
      SDL_Quit();
      throw HostError("play: there is no display to open a window on (SDL chose its " + name +
                      " driver); set SDL_VIDEODRIVER=" + name + " to run without one");
    }
  }
  ~SdlVideo() { SDL_Quit(); }
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;
};

// True when the renderer draws through OpenGL and the OpenGL is a software
// rasteriser, unless the user chose a render driver (SDL_RENDER_DRIVER).
bool OnSoftwareOpenGl(SDL_Renderer* renderer) {
  if (SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr) return false;
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr ||
      std::string_view(info.name).rfind("opengl", 0) != 0) {
    return false;
  }
  using GetString = const unsigned char* (*)(unsigned);
  constexpr unsigned GlRenderer = 0x1F01;
  auto* getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = getString != nullptr ? getString(GlRenderer) : nullptr;
  if (name == nullptr) return false;
  const std::string_view text(reinterpret_cast<const char*>(name));
  for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast", "SWR"}) {
    if (text.find(software) != std::string_view::npos) return true;
  }
  return false;
}

class Player {
 public:
  Player(const PlayOptions& o, Visual& visual, const Background& background, SurfaceSize size)
      : o_(o), visual_(visual), background_(background) {
    window_.reset(SDL_CreateWindow("Kaleidomist", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   size.width, size.height, SDL_WINDOW_RESIZABLE));
    if (!window_) throw HostError(std::string("play: cannot open a window: ") + SDL_GetError());
    renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
    // Through a software OpenGL (llvmpipe and the like) presenting a frame
    // cost 12 ms at 1080p against 0.9 ms for SDL's own software renderer.
    if (renderer_ && OnSoftwareOpenGl(renderer_.get())) {
      renderer_.reset();
      renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
    }
    // Headless and minimal displays may lack an accelerated renderer.
    if (!renderer_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
    if (!renderer_) throw HostError(std::string("play: cannot draw in the window: ") + SDL_GetError());
    int w = size.width;
    int h = size.height;
    SDL_GetRendererOutputSize(renderer_.get(), &w, &h);
    NewSurface(std::max(w, 1), std::max(h, 1));
  }

  void Run() {
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / o_.fps));
    Restart();
    std::cerr << "play: " << PlayKeysLine(o_.screenshots) << std::endl;
    Clock::time_point next = Clock::now();
    Clock::time_point titled = Clock::now();
    while (running_) {
      if (InterruptRequested()) {
        interrupted_ = true;
        break;
      }
      const Clock::time_point now = Clock::now();
      if (now - titled >= std::chrono::milliseconds(250)) {
        UpdateTitle();
        titled = now;
      }
      int wait = 100;
      if (!paused_) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
        wait = static_cast<int>(std::clamp<long long>(left, 0, 100));
      }
      SDL_Event event;
      if (SDL_WaitEventTimeout(&event, wait) != 0) {
        Handle(event, &next);
        while (running_ && SDL_PollEvent(&event) != 0) Handle(event, &next);
      }
      if (!running_ || paused_) continue;

      int rendered = 0;
      while (running_ && Clock::now() >= next && rendered < MaxCatchUp) {
        RenderFrame();
        ++rendered;
        next += period;
      }
      if (Clock::now() >= next) next = Clock::now() + period;
      if (rendered > 0) Present();
    }
    if (interrupted_) throw Interrupted();
  }

 private:
  void NewSurface(int width, int height) {
    frame_ = std::make_unique<FrameBuffer>(width, height, width);
    background_.Fill(*frame_);
    texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888,
                                     SDL_TEXTUREACCESS_STREAMING, width, height));
    if (!texture_) throw HostError(std::string("play: cannot draw in the window: ") + SDL_GetError());
  }

  void Restart() {
    seed_ = visual_.Init();
    frameSinceInit_ = 0;
    runs_.push_back({seed_.seed, 0});
    std::cerr << SeedLine(seed_) << std::endl;
    UpdateTitle();
  }

  // What the picture is: "frame N of seed S" while that is true. After R it
  // is not (init keeps the palette's place, so no single run reproduces it),
  // and the label says what led to it.
  std::string Label() const {
    if (runs_.size() == 1) {
      return "frame " + std::to_string(runs_[0].frames) + " of seed " + std::to_string(runs_[0].seed);
    }
    std::string label = "seed " + std::to_string(runs_[0].seed) + " for " +
                        std::to_string(runs_[0].frames) + " frames";
    for (std::size_t i = 1; i < runs_.size(); ++i) {
      label += ", init again (seed " + std::to_string(runs_[i].seed) + ") and " +
               std::to_string(runs_[i].frames) + " frames";
    }
    return label;
  }

  // kaleidomist-SEED-FRAME, and -rSEED-FRAMES for each init again.
  std::string FileStem() const {
    std::string stem = "kaleidomist-" + std::to_string(runs_[0].seed) + "-" + std::to_string(runs_[0].frames);
    for (std::size_t i = 1; i < runs_.size(); ++i) {
      stem += "-r" + std::to_string(runs_[i].seed) + "-" + std::to_string(runs_[i].frames);
    }
    return stem;
  }

  void UpdateTitle() {
    if (!window_) return;
    std::string title = "Kaleidomist - " + Label();
    if (paused_) title += " (paused)";
    if (readout_ && !renderTimes_.empty()) {
      const double ms = std::accumulate(renderTimes_.begin(), renderTimes_.end(), 0.0) /
                        static_cast<double>(renderTimes_.size());
      char units[96];
      std::snprintf(units, sizeof units, " - readout: %.2f ms a render call, %zu calls a second",
                    ms, renderStamps_.size());
      title += units;
    }
    SDL_SetWindowTitle(window_.get(), title.c_str());
  }

  void ToggleFullScreen() {
    fullScreen_ = !fullScreen_;
    SDL_SetWindowFullscreen(window_.get(), fullScreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  }

  void RenderFrame() {
    if (pendingWidth_ > 0) {
      // A resize takes effect from the next frame on: a new surface, filled
      // the way the first one was.
      NewSurface(pendingWidth_, pendingHeight_);
      pendingWidth_ = 0;
    } else if (!o_.fill.keep) {
      background_.Fill(*frame_);
    }
    const Clock::time_point start = Clock::now();
    visual_.Render(*frame_);
    const Clock::time_point end = Clock::now();
    renderTimes_.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    if (renderTimes_.size() > ReadoutFrames) renderTimes_.pop_front();
    renderStamps_.push_back(end);
    while (end - renderStamps_.front() >= std::chrono::seconds(1)) renderStamps_.pop_front();
    ++frameSinceInit_;
    ++runs_.back().frames;
    ++totalFrames_;
    if (o_.frames > 0 && totalFrames_ >= o_.frames) running_ = false;
  }

  // Copies the newest frame into the window, with the readout drawn on the
  // copy only: the plug-in's buffer is never written by the host after a
  // render.
  void Present() {
    void* pixels = nullptr;
    int pitchBytes = 0;
    if (SDL_LockTexture(texture_.get(), nullptr, &pixels, &pitchBytes) == 0) {
      auto* words = static_cast<std::uint32_t*>(pixels);
      const int pitch = pitchBytes / 4;
      for (int y = 0; y < frame_->height(); ++y) {
        std::copy(frame_->row(y), frame_->row(y) + frame_->width(),
                  words + static_cast<std::ptrdiff_t>(y) * pitch);
      }
      if (readout_) {
        km::Surface surface{words, frame_->width(), frame_->height(), pitch};
        DrawReadout(&surface);
      }
      SDL_UnlockTexture(texture_.get());
    }
    SDL_RenderClear(renderer_.get());
    SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, nullptr);
    SDL_RenderPresent(renderer_.get());
  }

  // Two lines of digits: milliseconds per render call (averaged over the
  // last 30 calls) and render calls in the last second.
  void DrawReadout(km::Surface* s) const {
    if (renderTimes_.empty()) return;
    const double ms = std::accumulate(renderTimes_.begin(), renderTimes_.end(), 0.0) /
                      static_cast<double>(renderTimes_.size());
    char line1[32];
    char line2[32];
    std::snprintf(line1, sizeof line1, "%.2f", ms);
    std::snprintf(line2, sizeof line2, "%zu", renderStamps_.size());
    constexpr int Margin = 6;
    constexpr int LineStep = 6 * DigitSize;
    const int chars = static_cast<int>(std::max(std::strlen(line1), std::strlen(line2)));
    const int boxWidth = chars * 3 * DigitSize + 2 * Margin;
    const int boxHeight = 2 * LineStep + Margin;
    for (int y = 0; y < std::min(boxHeight, s->height); ++y) {
      for (int x = 0; x < std::min(boxWidth, s->width); ++x) *km::PixelAt(s, x, y) = ReadoutBox;
    }
    DrawText(line1, Margin, Margin, s);
    DrawText(line2, Margin, Margin + LineStep, s);
  }

  // DrawDigits leaves a point's cell empty; a square dot on the base line
  // makes the decimal point readable.
  static void DrawText(const char* text, int x, int y, km::Surface* s) {
    km::DrawDigits(text, x, y, DigitSize, ReadoutColour, s);
    for (int i = 0; text[i] != '\0'; ++i) {
      if (text[i] != '.') continue;
      const int left = x + 3 * DigitSize * i + DigitSize / 2;
      for (int dy = 0; dy < DigitSize - 1; ++dy) {
        for (int dx = 0; dx < DigitSize - 1; ++dx) {
          const int px = left + dx;
          const int py = y + 4 * DigitSize - dy;
          if (km::InsideSurface(s, px, py)) *km::PixelAt(s, px, py) = ReadoutColour;
        }
      }
    }
  }

  void Screenshot() {
    const std::filesystem::path path =
        std::filesystem::path(o_.screenshots) / (FileStem() + ".png");
    try {
      WritePngFile(path.string(), CopyPicture(*frame_),
                   {std::to_string(runs_[0].seed),
                    runs_.size() == 1 ? std::to_string(runs_[0].frames) : Label()});
      std::cerr << "saved " << path.string() << " (" << Label()
                << (runs_.size() > 1 ? "; render cannot repeat an init in the middle of a run"
                                     : "")
                << ")" << std::endl;
    } catch (const HostError& e) {
      // A failed screenshot is reported; the window goes on.
      PrintError(e.what());
    }
  }

  void Do(PlayAction action, Clock::time_point* next) {
    switch (action) {
      case PlayAction::Pause:
        paused_ = !paused_;
        if (!paused_) *next = Clock::now();
        UpdateTitle();
        break;
      case PlayAction::FullScreen:
        ToggleFullScreen();
        break;
      case PlayAction::Restart:
        Restart();
        break;
      case PlayAction::Screenshot:
        Screenshot();
        break;
      case PlayAction::Readout:
        readout_ = !readout_;
        UpdateTitle();
        Present();
        break;
      case PlayAction::Quit:
        running_ = false;
        break;
    }
  }

  void Handle(const SDL_Event& event, Clock::time_point* next) {
    switch (event.type) {
      case SDL_QUIT:
        running_ = false;
        break;
      case SDL_KEYDOWN:
        if (const std::optional<PlayAction> action =
                PlayActionFor(event.key.keysym.sym, event.key.keysym.mod)) {
          Do(*action, next);
        }
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          int w = event.window.data1;
          int h = event.window.data2;
          SDL_GetRendererOutputSize(renderer_.get(), &w, &h);
          if (w > 0 && h > 0 && (w != frame_->width() || h != frame_->height())) {
            pendingWidth_ = std::min(w, MaxFrameSide);
            pendingHeight_ = std::min(h, MaxFrameSide);
          }
        } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
          Present();
        }
        break;
      default:
        break;
    }
  }

  const PlayOptions& o_;
  Visual& visual_;
  const Background& background_;
  std::unique_ptr<SDL_Window, SdlDeleter> window_;
  std::unique_ptr<SDL_Renderer, SdlDeleter> renderer_;
  std::unique_ptr<SDL_Texture, SdlDeleter> texture_;
  std::unique_ptr<FrameBuffer> frame_;
  struct InitRun {
    std::uint32_t seed;
    int frames;
  };
  SeedReport seed_;
  std::vector<InitRun> runs_;  // one for each init: its seed and frames since
  bool running_ = true;
  bool interrupted_ = false;
  bool fullScreen_ = false;
  bool paused_ = false;
  bool readout_ = false;
  int pendingWidth_ = 0;
  int pendingHeight_ = 0;
  int frameSinceInit_ = 0;
  int totalFrames_ = 0;
  std::deque<double> renderTimes_;
  std::deque<Clock::time_point> renderStamps_;
};

// S should not be the first time the directory is tried.
void CheckScreenshotDirectory(const std::string& dir) {
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0) {
    throw HostError("--screenshots " + dir + ": " + std::strerror(errno) +
                    (errno == ENOENT ? " (create it with mkdir -p " + dir + ")" : std::string()));
  }
  if (!S_ISDIR(st.st_mode)) throw UsageError("--screenshots " + dir + ": not a directory");
  if (access(dir.c_str(), W_OK | X_OK) != 0) {
    throw HostError("--screenshots " + dir + ": cannot write there: " + std::strerror(errno));
  }
}

int Play(const PlayOptions& o) {
  const SurfaceSize size = ParseSize(o.size, "--size");
  CheckScreenshotDirectory(o.screenshots);
  Background background = OpenBackground(o.fill);
  const SourcePlan sourcePlan = PlanSource(o.source);
  CatchInterrupts();
  // The window may grow as large as the host allows a frame.
  constexpr std::uint64_t LargestFrame = 4ull * MaxFrameSide * MaxFrameSide;
  const ModuleSource source = OpenSource(sourcePlan, false, LargestFrame);
  Visual visual(source);
  SdlVideo video;
  // The window may grow to the desktop's size; the background is decoded
  // that far (larger windows repeat it as tiles).
  SDL_DisplayMode desktop{};
  int maxWidth = size.width;
  int maxHeight = size.height;
  if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
    maxWidth = std::max(maxWidth, desktop.w);
    maxHeight = std::max(maxHeight, desktop.h);
  }
  background.Load(std::min(maxWidth, MaxFrameSide), std::min(maxHeight, MaxFrameSide));
  Player player(o, visual, background, size);
  player.Run();
  return ExitSuccess;
}

}  // namespace

Command AddPlayCommand(CLI::App& program) {
  auto o = std::make_shared<PlayOptions>();
  CLI::App* app = program.add_subcommand(
      "play",
      "Show the plug-in live in a resizable window; its title shows the seed, the frame and "
      "whether it is paused. Keys: " +
          PlayKeysHelp() +
          ". Needs a display (DISPLAY or WAYLAND_DISPLAY); SDL_VIDEODRIVER=offscreen runs "
          "without one");
  app->add_option("--size", o->size, "Initial window size WIDTHxHEIGHT" + DefaultIs(o->size));
  app->add_option("--fps", o->fps,
                  "Render calls per second, whatever the display's refresh" + DefaultIs(o->fps))
      ->check(WholeRange(1, 1000));
  app->add_option("--frames", o->frames, "Quit after this many render calls (default: run until quit)")
      ->check(WholeRange(1, 1000000000));
  app->add_option("--screenshots", o->screenshots,
                  "Directory that S saves kaleidomist-SEED-FRAME.png into, checked at start "
                  "(default: the current directory); after R the name adds -rSEED-FRAMES for "
                  "each init again");
  AddFillOptions(app, o->fill);
  AddSourceOptions(app, o->source);
  return {app, [o] { return Play(*o); }};
}

}  // namespace km::host
