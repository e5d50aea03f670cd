#include "device/sdl/WindowDevice.h"

#include "core/Outside.h"

#include "device/sdl/MixerAudio.h"
#include "device/sdl/Motion.h"
#include "device/sdl/Window.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace kv::sdl {

namespace {

constexpr const char* kAppId = "org.kelvora.Kelvora";

void SetHints() {
    SDL_SetHint(SDL_HINT_APP_NAME, "Kelvora");
    // The window's class (X11) and app id (Wayland) are the desktop entry's
    // id, so that the shell shows the entry's name and icon for the window
    // and knows the launch has arrived. SDL 2.26 reads both from the
    // environment only; one the user set stays.
    ::setenv("SDL_VIDEO_X11_WMCLASS", kAppId, 0);
    ::setenv("SDL_VIDEO_WAYLAND_WMCLASS", kAppId, 0);
    // The sound server sees streams named after us; the guard's alarm opens
    // its own in the alarm role (MixerAudioOut).
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Kelvora");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "Kelvora");
    // The first click on the window is a touch, not just a focus change.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The display may sleep unless the application holds it on.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
}

}  // namespace

int RunWindow(const WindowConfig& config, std::function<int()> runApplication) {
    auto env = [](const char* name) {
        const char* v = std::getenv(name);
        return std::string(v ? v : "");
    };
    const std::string askedDriver = env("SDL_VIDEODRIVER");
    if (env("DISPLAY").empty() && env("WAYLAND_DISPLAY").empty() && askedDriver.empty()) {
        std::fprintf(stderr, "kelvora: no display to open a window on; without one use --headless --script FILE\n");
        return kNoDisplayStatus;
    }
    SetHints();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "kelvora: cannot open a window (%s); without a display use --headless --script FILE\n",
                     SDL_GetError());
        SDL_Quit();
        return kNoDisplayStatus;
    }
    // SDL falls back to drawing nowhere when no display answers; that is no
    // window unless someone asked for it.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if ((driver == "offscreen" || driver == "dummy" || driver == "evdev") && askedDriver != driver) {
        std::fprintf(stderr, "kelvora: no display answers; without one use --headless --script FILE\n");
        SDL_Quit();
        return kNoDisplayStatus;
    }
    int status = 1;
    {
        SteadyClock clock(config.wallStartEpochSec);
        PanelAccelerometer accel(clock);
        Window window(clock, accel, (std::filesystem::path(config.paths.dataDir) / "shots").string(),
                      config.fullScreen);
        std::string error;
        if (!window.Open(error)) {
            std::fprintf(stderr, "kelvora: cannot open a window: %s\n", error.c_str());
        } else {
            MixerAudioOut audioOut(clock);
            window.SetSound(&audioOut);
            SdlMic mic;
            Device device;
            device.clock = &clock;
            device.events = &window;
            device.display = &window;
            device.audioOut = &audioOut;
            device.audioIn = &mic;
            device.accel = &accel;
            device.sms = config.sms;
            device.observer = &window;
            device.location = &window.Location();
            if (config.customize) config.customize(device);
            Runtime::Install(device, config.paths);
            // Replies from other threads wake the window's wait for events.
            outside::SetWake([] {
                SDL_Event wake{};
                wake.type = SDL_USEREVENT;
                SDL_PushEvent(&wake);
            });
            if (!config.logFile.empty() && !Runtime::Get().log.Open(config.logFile)) {
                std::fprintf(stderr, "kelvora: cannot write the log %s: %s\n", config.logFile.c_str(),
                             Runtime::Get().log.OpenError().c_str());
            } else {
                if (config.announce) config.announce();
                status = runApplication() == 0 ? 0 : 1;
            }
            Runtime::Uninstall();
            window.SetSound(nullptr);
        }
    }
    SDL_Quit();
    return status;
}

}  // namespace kv::sdl
