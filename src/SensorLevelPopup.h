// The sensitivity choice over the guard screen: high, normal or low, taken
// into the session and stored when OK is pressed.
#pragma once

#include <osp/controls.h>
#include <osp/ui.h>

#include "GuardSession.h"
#include "SettingsStore.h"

class SensorLevelPopup : public Osp::Ui::IActionEventListener {
public:
    // screen: redrawn when the popup goes.
    SensorLevelPopup(Osp::Ui::Control& screen, GuardSession& session, SettingsStore& store);
    ~SensorLevelPopup() override;
    SensorLevelPopup(const SensorLevelPopup&) = delete;
    SensorLevelPopup& operator=(const SensorLevelPopup&) = delete;

    // Shows the session's level chosen.
    void Show();
    void Hide();
    // Releases the popup.
    void End();

    void OnActionPerformed(const Osp::Ui::Control& source, int actionId) override;

private:
    Osp::Ui::Control& screen;
    GuardSession& session;
    SettingsStore& store;
    Osp::Ui::Controls::Popup* pPopup = nullptr;
};
