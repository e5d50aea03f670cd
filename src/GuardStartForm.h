// The guard mode screen: shows the guard session it arms, and hosts its
// popups (the notice, the sensitivity choice and the recordings list).
#pragma once

#include <osp/base.h>
#include <osp/controls.h>
#include <osp/graphics.h>
#include <osp/ui.h>

#include "GuardSession.h"
#include "ImageButton.h"
#include "ListenerAdaptors.h"
#include "RecordListPopup.h"
#include "SensorLevelPopup.h"
#include "SettingsStore.h"

class GuardStartForm : public Osp::Ui::Controls::Form,
                       public Osp::Ui::IActionEventListener,
                       public TouchEventListenerAdaptor,
                       public TimerEventListenerAdaptor,
                       private GuardSession::Owner {
public:
    GuardStartForm();
    ~GuardStartForm() override;

    bool Initialize();
    // Run by the root form when a correct PIN asks for this screen again:
    // ends any alarm or recording and starts over with guard mode off.
    void InitValue();

    Osp::Base::result OnInitializing() override;
    Osp::Base::result OnTerminating() override;
    Osp::Base::result OnDraw() override;
    void OnActionPerformed(const Osp::Ui::Control& source, int actionId) override;
    void OnTouchPressed(const Osp::Ui::Control& source, const Osp::Graphics::Point& currentPosition,
                        const Osp::Ui::TouchEventInfo& touchInfo) override;
    void OnTouchReleased(const Osp::Ui::Control& source, const Osp::Graphics::Point& currentPosition,
                         const Osp::Ui::TouchEventInfo& touchInfo) override;
    void OnTimerExpired(Osp::Base::Runtime::Timer& timer) override;

    bool QueryPrivateDb();

    // The motion watch and the response it starts (also the sensor listener).
    GuardSession& Session() { return session; }

private:
    void OnCountdownTick() override;
    void OnWatchStarting() override;
    void OnWatching() override;

    // drawing, back to front
    void DrawBackground(Osp::Graphics::Canvas& canvas);
    void DrawButtons(Osp::Graphics::Canvas& canvas);
    void DrawActionPanel(Osp::Graphics::Canvas& canvas);
    void DrawModeText(Osp::Graphics::Canvas& canvas);

    void GuardOn();
    void GuardOff();
    void ShowRecordListPopup();

    // popups
    void ShowNoticePopup();
    void HideNoticePopup();
    bool UpdateMsgPopupDb();

    void UseSettingDefaults();
    void SetBadge(const wchar_t* path);
    void LeaveGuardMode();

    Osp::Graphics::Bitmap* pBgBitmap;
    Osp::Graphics::Bitmap* pTitleBarBitmap;
    Osp::Graphics::Bitmap* pBadgeBitmap;
    Osp::Graphics::Bitmap* pUpTabBitmap;
    Osp::Graphics::Bitmap* pDownTabBitmap;
    Osp::Graphics::Bitmap* pPanelBgBitmap;

    ImageButton backButton;
    ImageButton recordButton;
    ImageButton leftButton;
    ImageButton rightButton;
    ImageButton onButton;
    ImageButton offButton;
    ImageButton messageButton;
    ImageButton sensorButton;

    Osp::Graphics::Rectangle upTabRect;
    Osp::Graphics::Rectangle downTabRect;
    Osp::Graphics::Rectangle panelRect;

    bool upTabPressed;
    bool downTabPressed;

    bool actionPanelOpen;
    SettingsStore store;
    int noticeFlag;

    Osp::Ui::Controls::Popup* pNoticePopup;
    Osp::Base::Runtime::Timer* pNoticeTimer;

    GuardSession session;
    RecordListPopup recordList;
    SensorLevelPopup sensorPopup;
};
