#include "Kelvora.h"

#include "FormMgr.h"
#include "RequestCodes.h"

using namespace Osp::App;

Kelvora::Kelvora() = default;

Kelvora::~Kelvora() = default;

Application* Kelvora::CreateInstance() { return new Kelvora(); }

bool Kelvora::OnAppInitializing(AppRegistry& appRegistry) {
    FormMgr* formMgr = new FormMgr();
    // A root form that failed to build still goes into the frame: the home
    // request then finds no screens to switch, but start-up does not stop.
    formMgr->Initialize();
    GetAppFrame()->GetFrame()->AddControl(*formMgr);
    formMgr->SendUserEvent(REQUEST_MAIN_FORM, nullptr);
    return true;
}

bool Kelvora::OnAppTerminating(AppRegistry& appRegistry, bool urgentTermination) {
    // Every setting was written when it was confirmed: nothing to save.
    return true;
}

void Kelvora::OnForeground() {}

void Kelvora::OnBackground() {}

void Kelvora::OnLowMemory() {}

void Kelvora::OnBatteryLevelChanged(Osp::System::BatteryLevel batteryLevel) {}

void Kelvora::OnScreenOn() {}

void Kelvora::OnScreenOff() {}
