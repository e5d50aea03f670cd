// The full redraw of each screen, as the platform composes a frame: the
// screen's OnDraw, its controls, the indicator bar, onto the display. Each
// screen is reached by the real application on the headless device.
// BM_Redraw_Floor, a bare fill and paint of a display-sized image, runs in
// the same program so that every redraw can be read as a multiple of it.
#include "AppRun.h"

#include "ui/Input.h"
#include "ui/UiState.h"
#include "core/Runtime.h"

#include <osp/controls.h>

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <string>
#include <vector>

namespace {

// A fill and paint of a display of `scale` x 240 by `scale` x 400 pixels.
void RedrawFloor(benchmark::State& state, int scale) {
    const int w = 240 * scale, h = 400 * scale;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_t* display = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* onImage = cairo_create(image);
    cairo_t* onDisplay = cairo_create(display);
    cairo_set_source_surface(onDisplay, image, 0, 0);
    for (auto _ : state) {
        cairo_rectangle(onImage, 0, 0, w, h);
        cairo_set_source_rgb(onImage, 0.1, 0.2, 0.3);
        cairo_fill(onImage);
        cairo_paint(onDisplay);
        cairo_surface_flush(display);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(display));
    }
    cairo_destroy(onDisplay);
    cairo_destroy(onImage);
    cairo_surface_destroy(display);
    cairo_surface_destroy(image);
}

// What a screen needs in the data folder besides the store.
struct Setup {
    int bookContacts = 0;     // contacts.vcf cards
    int storedContacts = 1;   // emergency contacts in the store
    int recordings = 0;       // files in the recordings folder
};

// Brings the application to a screen with `script`, then redraws it whole:
// the form's OnDraw, its controls, and every popup shown over it.
void RedrawAfter(benchmark::State& state, const std::string& script, const Setup& setup, int scale) {
    kvtest::Device data;
    kvbench::WriteStore(data, setup.storedContacts);
    if (setup.bookContacts > 0) kvbench::WriteBook(data, setup.bookContacts);
    kvbench::WriteRecordings(data, setup.recordings);
    bool reached = false;
    const auto r = kvbench::RunApp(data, script, [&] {
        Osp::Ui::Controls::Frame* frame = kv::ui::State().frame;
        Osp::Ui::Controls::Form* form = frame ? frame->GetCurrentForm() : nullptr;
        if (!form) return;
        reached = true;
        for (auto _ : state) {
            form->RequestRedraw(true);
            kv::input::RenderNow();
        }
    }, scale);
    if (!r.ok || !reached) state.SkipWithError("the screen was not reached");
}

const std::string kHome = "wait 500\n";
const std::string kTutorial = "wait 100\ntap 110 271\nwait 500\n";
const std::string kPersonalInfo = "wait 100\ntap 120 237\nwait 300\n";
const std::string kPicker = kPersonalInfo + "tap 120 173\nwait 300\ntap-button Add\nwait 1000\n";

// The screens and popups by name, with how they are reached.
struct Screen {
    const char* name;
    std::string script;
    Setup setup;
    bool bookSizes = false;  // run for address books of the sizes the benchmark's argument gives
};

const std::vector<Screen>& Screens() {
    static const std::vector<Screen> screens{
        {"Home", kHome, {}},
        {"Tutorial", kTutorial, {}},
        {"TutorialScrolled", kTutorial + "drag 120 380 120 60\nwait 300\n", {}},
        {"GuardPanelClosed", kvbench::kToGuard, {}},
        {"GuardPanelOpen", std::string(kvbench::kToGuard) + "tap 120 386\nwait 300\n", {}},
        {"PersonalInfo", kPersonalInfo, {}},
        {"Picker", kPicker, {.storedContacts = 5}, true},
        // Start on the home screen asks for the PIN.
        {"PinEntry", "wait 100\ntap 120 130\nwait 300\n", {}},
        // Password on Personal Info: the PIN set-up screen with its prompt up.
        {"PinSetupPrompt", kPersonalInfo + "tap 120 127\nwait 300\n", {}},
        {"AlertSounds", kPersonalInfo + "tap 120 219\nwait 300\n", {}},
        {"MessagePopup", kPersonalInfo + "tap 120 265\nwait 300\n", {}},
        // The guard screen's recordings list, more recordings than it shows at once.
        {"RecordList", std::string(kvbench::kToGuard) + "tap 219 37\nwait 300\n", {.recordings = 12}},
        {"BlackScreen", std::string(kvbench::kToGuard) + "tap 72 335\nwait 6000\n", {}},
    };
    return screens;
}

// BM_Redraw_<name> at scale 1 and BM_Redraw_<name>_x3 at scale 3, each beside
// the floor of its scale; the picker over address books of 20 and 10000
// contacts (10000 at scale 3).
[[maybe_unused]] const bool g_registered = [] {
    benchmark::RegisterBenchmark("BM_Redraw_Floor", RedrawFloor, 1)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_Redraw_Floor_x3", RedrawFloor, 3)->Unit(benchmark::kMicrosecond);
    for (const int scale : {1, 3}) {
        for (const Screen& screen : Screens()) {
            const std::string name = std::string("BM_Redraw_") + screen.name + (scale == 3 ? "_x3" : "");
            auto* b = benchmark::RegisterBenchmark(name.c_str(), [&screen, scale](benchmark::State& state) {
                Setup setup = screen.setup;
                if (screen.bookSizes) setup.bookContacts = static_cast<int>(state.range(0));
                RedrawAfter(state, screen.script, setup, scale);
            });
            b->Unit(benchmark::kMicrosecond);
            if (screen.bookSizes) {
                if (scale == 1) b->Arg(20);
                b->Arg(10000);
            }
        }
    }
    return true;
}();

// One scroll step of the picker over a big address book: the list moves by
// a wheel step and the frame is composed again.
void BM_PickerScrollStep(benchmark::State& state) {
    kvtest::Device data;
    kvbench::WriteStore(data, 5);
    kvbench::WriteBook(data, static_cast<int>(state.range(0)));
    bool reached = false;
    const auto r = kvbench::RunApp(data, kPicker + "drag 120 300 120 100\nwait 100\n", [&] {
        reached = true;
        int dy = 40;
        for (auto _ : state) {
            kv::input::Scroll(120, 250, dy);
            kv::input::RenderNow();
            dy = -dy;
        }
    });
    if (!r.ok || !reached) state.SkipWithError("the picker was not reached");
}
BENCHMARK(BM_PickerScrollStep)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Guard mode armed for hours on end, replayed headless: the countdown, the
// black screen, the motion watch, every timer of the hours. Counts the
// frames put on the display after the black screen came up.
void BM_ArmedHours(benchmark::State& state) {
    const std::string arm = std::string(kvbench::kToGuard) + "tap 72 335\nwait 6000\n";
    long framesToBlack = 0;
    {
        kvtest::Device data;
        kvbench::WriteStore(data);
        framesToBlack = kvbench::RunApp(data, arm).frames;
    }
    const std::string script = arm + "wait " + std::to_string(state.range(0) * 3600 * 1000) + "\n";
    long frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        kvtest::Device data;
        kvbench::WriteStore(data);
        state.ResumeTiming();
        const auto r = kvbench::RunApp(data, script);
        if (!r.ok) {
            state.SkipWithError("the armed run failed");
            break;
        }
        frames = r.frames;
    }
    state.counters["frames_after_black_screen"] = double(frames - framesToBlack);
}
BENCHMARK(BM_ArmedHours)->Arg(1)->Arg(24)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
