// What the window tells the tests and measurements that ask for it through
// the environment: where things are (KV_WINDOW_INFO, written once it is
// open), and a line per wake-up and per frame with how long the input the
// frame answers waited (KV_WINDOW_STATS).
#pragma once

#include "device/sdl/Layout.h"

#include <SDL.h>

#include <cstdio>
#include <string>

namespace kv::sdl {

class WindowReport {
public:
    WindowReport();
    ~WindowReport();
    WindowReport(const WindowReport&) = delete;
    WindowReport& operator=(const WindowReport&) = delete;

    struct Facts {
        const Layout& layout;
        int outputW, outputH;  // pixels
        std::string renderer;
        bool fullScreen;
        Rect display;  // window points
        int displayScale;  // the frames' pixels per display pixel
    };
    static void WriteInfo(const Facts& facts);

    void Wake();
    // An input at SDL time `timestamp`; the first one since the last frame counts.
    void Input(Uint32 timestamp);
    void Frame();

private:
    std::FILE* stats_ = nullptr;
    bool inputWaiting_ = false;  // an input whose effect is not on screen yet
    Uint32 inputStamp_ = 0;
};

}  // namespace kv::sdl
