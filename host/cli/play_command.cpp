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
#include "host/pipeline/memory_plan.h"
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
  std::string fps = "60";
  int frames = 0;
  std::string screenshots = ".";
  std::string memory;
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
    // Over an SDL_VIDEODRIVER that is set but empty, too.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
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
      // Where the program itself chose the display, name it: SDL only says
      // "x11 not available" when no X server answers there.
      const char* variable =
          Set("SDL_VIDEODRIVER") ? nullptr : Set("WAYLAND_DISPLAY") ? "WAYLAND_DISPLAY" : "DISPLAY";
      if (variable == nullptr) {
        throw HostError(std::string("play: cannot open a window: ") + SDL_GetError());
      }
      throw HostError(std::string("play: cannot open display ") + std::getenv(variable) + " (" +
                      variable + ", " + SDL_GetError() +
                      "); check that its server runs, or set SDL_VIDEODRIVER=offscreen to run "
                      "without showing anything");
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
  // A window of windowSize; with scaled, frames of frameSize shown scaled to
  // the window whatever its size, otherwise frames as large as the window.
  Player(const PlayOptions& o, Visual& visual, const Background& background,
         SurfaceSize frameSize, SurfaceSize windowSize, bool scaled)
      : o_(o), visual_(visual), background_(background), scaled_(scaled) {
    window_.reset(SDL_CreateWindow("Kaleidomist", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   windowSize.width, windowSize.height, SDL_WINDOW_RESIZABLE));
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
    if (scaled_) {
      // The whole frame in the window, its proportions kept.
      SDL_RenderSetLogicalSize(renderer_.get(), frameSize.width, frameSize.height);
      NewSurface(frameSize.width, frameSize.height);
      return;
    }
    int w = windowSize.width;
    int h = windowSize.height;
    SDL_GetRendererOutputSize(renderer_.get(), &w, &h);
    NewSurface(std::max(w, 1), std::max(h, 1));
  }

  void Run() {
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / ParseFrameRate(o_.fps, "--fps").perSecond()));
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
      // The rate only while running: paused, no calls are made.
      if (paused_) {
        std::snprintf(units, sizeof units, " - readout: %.2f ms a render call", ms);
      } else {
        std::snprintf(units, sizeof units, " - readout: %.2f ms a render call, %zu calls a second",
                      ms, renderStamps_.size());
      }
      title += units;
    }
    SDL_SetWindowTitle(window_.get(), title.c_str());
  }

  // The schedule and the rate start again from now: the calls before the
  // pause, and the steps during it, are not this second's.
  void Resume(Clock::time_point* next) {
    *next = Clock::now();
    renderStamps_.clear();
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
    // The guard words are checked as render and bench check them.
    const std::string stray = visual_.StrayWriteWarning(*frame_, totalFrames_ + 1);
    if (!stray.empty()) PrintWarning(stray);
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
  // last 30 calls) and, while running, render calls in the last second.
  void DrawReadout(km::Surface* s) const {
    if (renderTimes_.empty()) return;
    const double ms = std::accumulate(renderTimes_.begin(), renderTimes_.end(), 0.0) /
                      static_cast<double>(renderTimes_.size());
    char line1[32];
    char line2[32];
    std::snprintf(line1, sizeof line1, "%.2f", ms);
    // Paused, the second line is empty: no calls are being made.
    line2[0] = '\0';
    if (!paused_) std::snprintf(line2, sizeof line2, "%zu", renderStamps_.size());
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
        if (!paused_) Resume(next);
        UpdateTitle();
        Present();
        break;
      case PlayAction::Step:
        // One render call, shown at once; a running fountain pauses first.
        paused_ = true;
        RenderFrame();
        UpdateTitle();
        Present();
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
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && !scaled_) {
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
  bool scaled_ = false;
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

struct PlayWindow {
  SurfaceSize size;
  bool scaled = false;  // the frames stay as asked, shown scaled to the window
};

// The window for frames of asked on a screen: as asked where it fits, else
// the largest of the frames' proportions that fits, never below 1x1.
PlayWindow FitWindow(SurfaceSize asked, SurfaceSize screen) {
  if (asked.width <= screen.width && asked.height <= screen.height) return {asked, false};
  const double scale = std::min(static_cast<double>(screen.width) / asked.width,
                                static_cast<double>(screen.height) / asked.height);
  return {{std::max(1, static_cast<int>(asked.width * scale)),
           std::max(1, static_cast<int>(asked.height * scale))},
          true};
}

// The frame, the window's texture of it and the background, against the
// budget (--memory, or the default as render's). A window that follows its
// size may grow to the screen.
void CheckPlayMemory(SurfaceSize frame, SurfaceSize screen, bool scaled,
                     std::uint64_t backgroundBytes, std::uint64_t budget) {
  const SurfaceSize largest = scaled ? frame
                                     : SurfaceSize{std::max(frame.width, screen.width),
                                                   std::max(frame.height, screen.height)};
  const std::uint64_t frameBytes =
      4ull * static_cast<std::uint64_t>(largest.width) * static_cast<std::uint64_t>(largest.height);
  MemoryCost cost;
  cost.AddFixed(2 * frameBytes + backgroundBytes);  // the frame and the texture it is copied into
  CountTheProgram(&cost);
  (void)PlanMemory(cost, frameBytes, 1, budget, SystemMemoryLimit(),
                   "play --size " + std::to_string(frame.width) + "x" +
                       std::to_string(frame.height));
}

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
  // The screen: the part of the desktop windows may take, else the whole.
  SDL_Rect screen{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(0, &screen) != 0 || screen.w <= 0 || screen.h <= 0) {
    SDL_DisplayMode desktop{};
    screen = SDL_GetDesktopDisplayMode(0, &desktop) == 0
                 ? SDL_Rect{0, 0, desktop.w, desktop.h}
                 : SDL_Rect{0, 0, size.width, size.height};
  }
  const PlayWindow window = FitWindow(size, {screen.w, screen.h});
  // The window may grow to the screen's size; the background is decoded
  // that far (larger windows repeat it as tiles).
  const int fillWidth = std::min(std::max(size.width, screen.w), MaxFrameSide);
  const int fillHeight = std::min(std::max(size.height, screen.h), MaxFrameSide);
  CheckPlayMemory(size, {screen.w, screen.h}, window.scaled,
                  background.LoadBytes(fillWidth, fillHeight),
                  o.memory.empty() ? 0 : ParseMemorySize(o.memory));
  if (window.scaled) {
    std::cerr << "play: the " << size.width << "x" << size.height << " frames are shown scaled "
              << "to a " << window.size.width << "x" << window.size.height << " window, to fit the "
              << screen.w << "x" << screen.h << " screen" << std::endl;
  }
  background.Load(fillWidth, fillHeight);
  Player player(o, visual, background, size, window.size, window.scaled);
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
  app->add_option("--size", o->size,
                  "Initial window size WIDTHxHEIGHT; a size larger than the screen keeps its "
                  "frames and shows them scaled to fit" +
                      DefaultIs(o->size));
  app->add_option("--fps", o->fps,
                  "Render calls per second, whatever the display's refresh: a whole number, a "
                  "decimal (29.97) or a fraction (30000/1001)" + DefaultIs(o->fps))
      ->check(FrameRateCheck());
  app->add_option("--frames", o->frames, "Quit after this many render calls (default: run until quit)")
      ->check(WholeRange(1, 1000000000));
  app->add_option("--screenshots", o->screenshots,
                  "Directory that S saves kaleidomist-SEED-FRAME.png into, checked at start "
                  "(default: the current directory); after R the name adds -rSEED-FRAMES for "
                  "each init again");
  app->add_option("--memory", o->memory,
                  "Memory budget for the frame, the window's copy of it and the background, "
                  "such as 512M (default: as render's)");
  AddFillOptions(app, o->fill);
  AddSourceOptions(app, o->source);
  return {app, [o] { return Play(*o); }};
}

}  // namespace km::host
