/*
 * Runs one application from start to teardown and keeps the key/value registry it is handed.
 * Execute builds the application through the factory, publishes it with its frame and registry in
 * file-level pointers, then runs the event loop until it ends. The static and const getters read
 * those pointers, so they give null outside Execute. Teardown order matters: controls go first,
 * then pending work, then the frame and the application.
 */
#include "core/Runtime.h"

#include "ui/Seam.h"
#include "ui/UiInternal.h"
#include "ui/UiState.h"

#include <osp/app.h>

using namespace Osp::Base;

namespace Osp::App {

namespace {
AppRegistry* g_registry = nullptr;
// The running application and its frame, while Execute runs.
Application* g_app = nullptr;
AppFrame* g_appFrame = nullptr;
}  // namespace

// ---- AppRegistry ----

result AppRegistry::Add(const String& key, const String& value) {
    // Add refuses an existing key and Set refuses a missing one, so neither does the other's job
    // by accident.
    if (values_.count(key.Utf16())) return E_FILE_ALREADY_EXIST;
    values_[key.Utf16()] = value;
    return E_SUCCESS;
}

result AppRegistry::Set(const String& key, const String& value) {
    auto it = values_.find(key.Utf16());
    if (it == values_.end()) return E_OBJ_NOT_FOUND;
    it->second = value;
    return E_SUCCESS;
}

result AppRegistry::Get(const String& key, String& value) const {
    auto it = values_.find(key.Utf16());
    if (it == values_.end()) return E_OBJ_NOT_FOUND;
    value = it->second;
    return E_SUCCESS;
}

result AppRegistry::Remove(const String& key) { return values_.erase(key.Utf16()) ? E_SUCCESS : E_OBJ_NOT_FOUND; }

// ---- AppFrame ----

AppFrame::AppFrame() : frame_(new Osp::Ui::Controls::Frame()) {}

AppFrame::~AppFrame() { delete frame_; }

// ---- Application ----

Application::Application() = default;
Application::~Application() = default;

result Application::Execute(ApplicationInitializer factory, const Collection::IList* args, AppAttributeType attr) {
    kv::Runtime& rt = kv::Runtime::Get();
    if (!kv::Runtime::Installed() || !rt.loop || !rt.device.events || !factory) return E_INVALID_STATE;
    // A second Execute from inside a running application is refused, since the globals hold one
    // application at a time.
    if (g_app) return E_INVALID_STATE;
    Application* app = factory();
    if (!app) return E_OUT_OF_MEMORY;
    g_app = app;
    g_appFrame = new AppFrame();
    kv::ui::State().frame = g_appFrame->GetFrame();
    rt.loop->renderHook = [] { kv::ui::Compose(); };
    rt.loop->SetInput(&kv::ui::InputService());

    AppRegistry registry;
    // The registry is a local of Execute, so a pointer from GetAppRegistry must not be kept past
    // its return.
    g_registry = &registry;
    const bool started = app->OnAppInitializing(registry);
    if (started) rt.loop->Run(*rt.device.events);
    // Also called when OnAppInitializing returned false, so it must cope with a half-finished
    // start.
    app->OnAppTerminating(registry, false);

    // Every screen is released before the application object goes.
    Osp::Ui::Controls::Frame* frame = kv::ui::State().frame;
    frame->RemoveAllControls();
    // Work already posted (an SMS in flight) still completes.
    rt.loop->Drain();
    rt.loop->FlushDeferredDeletes();
    rt.loop->renderHook = nullptr;
    rt.loop->SetInput(nullptr);
    kv::ui::State().frame = nullptr;
    delete g_appFrame;
    g_appFrame = nullptr;
    g_app = nullptr;
    g_registry = nullptr;
    delete app;
    // The application's destructor may itself have deferred deletions, hence a second flush.
    rt.loop->FlushDeferredDeletes();
    (void)args;
    (void)attr;
    return started ? E_SUCCESS : E_FAILURE;
}

Application* Application::GetInstance() { return g_app; }

AppFrame* Application::GetAppFrame() const { return g_appFrame; }

AppRegistry* Application::GetAppRegistry() const { return g_registry; }

result Application::Terminate() {
    if (kv::Runtime::Get().loop) kv::Runtime::Get().loop->Quit();
    return E_SUCCESS;
}

void Application::OnForeground() {}
void Application::OnBackground() {}
void Application::OnLowMemory() {}
void Application::OnBatteryLevelChanged(Osp::System::BatteryLevel) {}

void Application::OnUserEventReceivedN(Osp::Ui::RequestId, Collection::IList* args) {
    if (args) {
        // The handler owns the list and its elements; deleting an ArrayList alone would leave the
        // elements allocated.
        args->RemoveAll(true);
        delete args;
    }
}

}  // namespace Osp::App
