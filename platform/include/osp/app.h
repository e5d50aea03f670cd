// The application, its frame and its registry.
#pragma once

#include <osp/base.h>
#include <osp/controls.h>
#include <osp/system.h>

#include <map>

namespace Osp::App {

using Osp::Base::result;
using Osp::Base::String;

enum AppAttributeType {
    APP_ATTRIBUTE_NONE = 0,
    APP_ATTRIBUTE_USER = 1,
};

// Key/value settings of the application, kept for the life of the process.
class AppRegistry : public Osp::Base::Object {
public:
    result Add(const String& key, const String& value);
    result Set(const String& key, const String& value);
    result Get(const String& key, String& value) const;
    result Remove(const String& key);

private:
    std::map<std::u16string, String> values_;
};

class AppFrame : public Osp::Base::Object {
public:
    AppFrame();
    ~AppFrame() override;
    // It owns its frame: a copy would delete it twice.
    AppFrame(const AppFrame&) = delete;
    AppFrame& operator=(const AppFrame&) = delete;
    Osp::Ui::Controls::Frame* GetFrame() const { return frame_; }

private:
    Osp::Ui::Controls::Frame* frame_;
};

class Application;
typedef Application* (*ApplicationInitializer)();

class Application : public Osp::Base::Object {
public:
    Application();
    ~Application() override;

    // Creates the application through `factory`, runs it until it ends and
    // returns 0 on success.
    static result Execute(ApplicationInitializer factory, const Osp::Base::Collection::IList* args,
                          AppAttributeType attr = APP_ATTRIBUTE_USER);
    static Application* GetInstance();
    AppFrame* GetAppFrame() const;
    AppRegistry* GetAppRegistry() const;
    // Ends the application once the current callback returns.
    result Terminate();

    virtual bool OnAppInitializing(AppRegistry& appRegistry) = 0;
    virtual bool OnAppTerminating(AppRegistry& appRegistry, bool urgentTermination = false) = 0;
    virtual void OnForeground();
    virtual void OnBackground();
    virtual void OnLowMemory();
    virtual void OnBatteryLevelChanged(Osp::System::BatteryLevel batteryLevel);
    virtual void OnUserEventReceivedN(Osp::Ui::RequestId requestId, Osp::Base::Collection::IList* args);
};

}  // namespace Osp::App
