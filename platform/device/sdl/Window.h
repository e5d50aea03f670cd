// The simulator window: the phone's display (mouse = finger), its volume
// buttons and the side panel. It is the window device's event source and
// display, and watches the platform for the panel.
#pragma once

#include "device/Device.h"
#include "device/sdl/Finger.h"
#include "device/sdl/Layout.h"
#include "device/sdl/MixerAudio.h"
#include "device/sdl/Motion.h"
#include "device/sdl/SidePanel.h"
#include "device/sdl/WindowReport.h"

#include <SDL.h>

#include <chrono>
#include <string>

namespace kv::sdl {

// Device time on the monotonic clock, from the moment the device was made.
class SteadyClock : public IClock {
public:
    explicit SteadyClock(std::int64_t wallStartEpochSec)
        : start_(std::chrono::steady_clock::now()), wallStart_(wallStartEpochSec) {}
    std::int64_t NowMs() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
    }
    std::int64_t WallStartEpochSec() const override { return wallStart_; }

private:
    std::chrono::steady_clock::time_point start_;
    std::int64_t wallStart_;
};

class Window final : public IEventSource, public IDisplay, public IDeviceObserver {
public:
    // `shotsDir`: where F12 puts pictures of the window. `fullScreen`: the
    // phone's own screen, the display alone filling it (fingers or mouse).
    Window(const IClock& clock, PanelAccelerometer& accel, std::string shotsDir, bool fullScreen = false);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Creates the window and its renderer; false with a reason on failure.
    bool Open(std::string& error);
    // The sound output, closed by the window once it has been idle a moment
    // (null: none).
    void SetSound(MixerAudioOut* sound) { sound_ = sound; }

    bool Pump(EventLoop& loop, std::int64_t nextDueMs) override;
    void Present(cairo_surface_t* frame) override;

    void OnLogLine(const std::string& jsonLine) override;
    void OnSmsSent(const std::vector<std::string>& to, const std::string& text) override;
    void OnScreenHold(bool on) override;
    void OnSmsRecipient(const std::string& number, const std::string& state, const std::string& reason,
                        int attempt) override;

    // Where the phone is, as the side panel's location fields say.
    ILocationSource& Location() { return location_; }

private:
    void Handle(const SDL_Event& e);
    void MouseDown(int x, int y);
    void MouseUp(int x, int y);
    void Key(const SDL_KeyboardEvent& k);
    void Text(const char* utf8);
    void Wheel(const SDL_MouseWheelEvent& w);
    void Touch(const SDL_TouchFingerEvent& f);
    // Hands one event to the loop now pumping; false when nothing took it.
    bool Send(InputEvent::Kind kind, int x = 0, int y = 0, int value = 0, std::string text = {});
    bool Deliver(const std::optional<InputEvent>& e);

    bool MeasurePixels();
    bool MakeTextures();
    void Repaint();
    void PaintChrome();
    void PaintPanel();
    void SaveShot();
    void WriteInfo() const;
    Rect ToPixels(const Rect& r) const;
    Point ToFinger(int pixelX, int pixelY) const;
    std::int64_t NextMinuteMs(std::int64_t nowMs) const;

    const IClock& clock_;
    EventLoop* loop_ = nullptr;
    MixerAudioOut* sound_ = nullptr;
    PanelAccelerometer& accel_;
    headless::ScriptLocation location_;
    SidePanel panel_;
    std::string shotsDir_;
    const bool fullScreen_;

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* display_ = nullptr;
    SDL_Texture* chrome_ = nullptr;
    SDL_Texture* panelTexture_ = nullptr;
    Layout layout_;
    double ratio_ = 1.0;   // output pixels per window point
    int pixelScale_ = 2;   // output pixels per display pixel
    Rect displayPixels_;   // where the display is drawn, in output pixels
    int outputW_ = 0, outputH_ = 0;

    bool dirty_ = true;
    bool chromeDirty_ = true;
    bool panelDirty_ = true;
    Finger finger_;
    int sideButton_ = 0;         // 1, 2: the volume button held down
    std::int64_t nextMinuteMs_ = 0;
    bool quit_ = false;
    bool shotWanted_ = false;
    WindowReport report_;
};

}  // namespace kv::sdl
