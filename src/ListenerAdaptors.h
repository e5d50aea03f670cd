// Listener bases that screens inherit (touch, timer, text) or hand to the
// platform (player) so they only implement what they use.
#pragma once

#include <osp/base.h>
#include <osp/media.h>
#include <osp/ui.h>

// Every touch callback empty; screens override press and release.
class TouchEventListenerAdaptor : public Osp::Ui::ITouchEventListener {
public:
    ~TouchEventListenerAdaptor() override = default;
    void OnTouchPressed(const Osp::Ui::Control& source, const Osp::Graphics::Point& currentPosition,
                        const Osp::Ui::TouchEventInfo& touchInfo) override {}
    void OnTouchLongPressed(const Osp::Ui::Control& source, const Osp::Graphics::Point& currentPosition,
                            const Osp::Ui::TouchEventInfo& touchInfo) override {}
    void OnTouchReleased(const Osp::Ui::Control& source, const Osp::Graphics::Point& currentPosition,
                         const Osp::Ui::TouchEventInfo& touchInfo) override {}
    void OnTouchMoved(const Osp::Ui::Control& source, const Osp::Graphics::Point& currentPosition,
                      const Osp::Ui::TouchEventInfo& touchInfo) override {}
    void OnTouchDoublePressed(const Osp::Ui::Control& source, const Osp::Graphics::Point& currentPosition,
                              const Osp::Ui::TouchEventInfo& touchInfo) override {}
    void OnTouchFocusIn(const Osp::Ui::Control& source, const Osp::Graphics::Point& currentPosition,
                        const Osp::Ui::TouchEventInfo& touchInfo) override {}
    void OnTouchFocusOut(const Osp::Ui::Control& source, const Osp::Graphics::Point& currentPosition,
                         const Osp::Ui::TouchEventInfo& touchInfo) override {}
};

// Left abstract: a screen with timers tells them apart itself.
class TimerEventListenerAdaptor : public Osp::Base::Runtime::ITimerEventListener {
public:
    ~TimerEventListenerAdaptor() override = default;
    void OnTimerExpired(Osp::Base::Runtime::Timer& timer) override = 0;
};

class TextEventListenerAdaptor : public Osp::Ui::ITextEventListener {
public:
    ~TextEventListenerAdaptor() override = default;
    void OnTextValueChanged(const Osp::Ui::Control& source) override = 0;
    void OnTextValueChangeCanceled(const Osp::Ui::Control& source) override = 0;
};

// Handed to a Player as its listener: the application reacts to no player
// event.
class AudioListenerAdaptor : public Osp::Media::IPlayerEventListener {
public:
    ~AudioListenerAdaptor() override = default;
    void OnPlayerOpened(Osp::Base::result r) override {}
    void OnPlayerEndOfClip() override {}
    void OnPlayerSeekCompleted(Osp::Base::result r) override {}
    void OnPlayerBuffering(int percent) override {}
    void OnPlayerErrorOccurred(Osp::Media::PlayerErrorReason r) override {}
    void OnPlayerInterrupted() override {}
    void OnPlayerReleased() override {}
};
