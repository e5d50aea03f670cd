/*
 * Writes timing lines to a file held open for the object's life, and window geometry to another
 * opened and closed within one call. Input() only stores a timestamp; Frame() turns it into a
 * delay and clears it.
 */
#include "device/sdl/WindowReport.h"

#include <cstdlib>

namespace kv::sdl {

WindowReport::WindowReport() {
    const char* path = std::getenv("KV_WINDOW_STATS");
    // An unset or empty variable, or a failed open, leaves stats_ null, which turns the timing
    // lines off.
    if (path && *path) stats_ = std::fopen(path, "w");
}

WindowReport::~WindowReport() {
    if (stats_) std::fclose(stats_);
}

void WindowReport::WriteInfo(const Facts& facts) {
    // For the smoke test and the measurements: where things are, in window points.
    const char* path = std::getenv("KV_WINDOW_INFO");
    if (!path || !*path) return;
    std::FILE* f = std::fopen(path, "w");
    if (!f) return;
    auto rect = [&](const char* name, const Rect& r) { std::fprintf(f, "%s %d %d %d %d\n", name, r.x, r.y, r.w, r.h); };
    const Layout& l = facts.layout;
    std::fprintf(f, "window %d %d\nscale %d\npixels %d %d\nrenderer %s\n", l.width, l.height, l.scale, facts.outputW,
                 facts.outputH, facts.renderer.c_str());
    if (facts.fullScreen) std::fprintf(f, "fullscreen 1\n");
    std::fprintf(f, "display_scale %d\n", facts.displayScale);
    rect("display", facts.display);
    rect("volume_up", l.volumeUp);
    rect("volume_down", l.volumeDown);
    rect("panel", l.panel);
    std::fclose(f);
}

void WindowReport::Wake() {
    if (!stats_) return;
    std::fprintf(stats_, "wake %llu\n", static_cast<unsigned long long>(SDL_GetTicks64()));
    std::fflush(stats_);
}

void WindowReport::Input(Uint32 timestamp) {
    // Inputs at 100 and 108 ms followed by a frame at 120 report 20, the longest wait.
    if (inputWaiting_) return;
    inputWaiting_ = true;
    inputStamp_ = timestamp;
}

void WindowReport::Frame() {
    if (stats_) {
        // 32 bits wide like the stored stamp, so the unsigned difference survives the counter's
        // wrap; -1 marks a frame with no input waiting.
        const Uint32 t = SDL_GetTicks();
        std::fprintf(stats_, "frame %llu %d\n", static_cast<unsigned long long>(SDL_GetTicks64()),
                     inputWaiting_ ? static_cast<int>(t - inputStamp_) : -1);
        std::fflush(stats_);
    }
    inputWaiting_ = false;
}

}  // namespace kv::sdl
