// The application object: builds the root form and asks for the home screen.
#pragma once

#include <osp/app.h>
#include <osp/system.h>

// The root form is added to the frame before the home request is posted to it.
class Kelvora : public Osp::App::Application, public Osp::System::IScreenEventListener {
public:
    Kelvora();
    ~Kelvora() override;

    // Passed to Application::Execute as the factory that creates this object.
    static Osp::App::Application* CreateInstance();

    bool OnAppInitializing(Osp::App::AppRegistry& appRegistry) override;
    bool OnAppTerminating(Osp::App::AppRegistry& appRegistry, bool urgentTermination = false) override;
    void OnForeground() override;
    void OnBackground() override;
    void OnLowMemory() override;
    void OnBatteryLevelChanged(Osp::System::BatteryLevel batteryLevel) override;

    // Empty, like the foreground, memory and battery callbacks above.
    void OnScreenOn() override;
    void OnScreenOff() override;
};
