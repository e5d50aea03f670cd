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

namespace {

void BM_Redraw_Floor(benchmark::State& state) {
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 240, 400);
    cairo_surface_t* display = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 240, 400);
    cairo_t* onImage = cairo_create(image);
    cairo_t* onDisplay = cairo_create(display);
    cairo_set_source_surface(onDisplay, image, 0, 0);
    for (auto _ : state) {
        cairo_rectangle(onImage, 0, 0, 240, 400);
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
void RedrawAfter(benchmark::State& state, const std::string& script, const Setup& setup = {}) {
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
    });
    if (!r.ok || !reached) state.SkipWithError("the screen was not reached");
}

const std::string kHome = "wait 500\n";
const std::string kTutorial = "wait 100\ntap 110 271\nwait 500\n";
const std::string kPersonalInfo = "wait 100\ntap 120 237\nwait 300\n";
const std::string kPicker = kPersonalInfo + "tap 120 173\nwait 300\ntap-button Add\nwait 1000\n";

void BM_Redraw_Home(benchmark::State& state) { RedrawAfter(state, kHome); }
void BM_Redraw_Tutorial(benchmark::State& state) { RedrawAfter(state, kTutorial); }
void BM_Redraw_TutorialScrolled(benchmark::State& state) {
    RedrawAfter(state, kTutorial + "drag 120 380 120 60\nwait 300\n");
}
void BM_Redraw_GuardPanelClosed(benchmark::State& state) { RedrawAfter(state, kvbench::kToGuard); }
void BM_Redraw_GuardPanelOpen(benchmark::State& state) {
    RedrawAfter(state, std::string(kvbench::kToGuard) + "tap 120 386\nwait 300\n");
}
void BM_Redraw_PersonalInfo(benchmark::State& state) { RedrawAfter(state, kPersonalInfo); }
void BM_Redraw_Picker(benchmark::State& state) {
    RedrawAfter(state, kPicker, {.bookContacts = static_cast<int>(state.range(0)), .storedContacts = 5});
}
// Start on the home screen asks for the PIN.
void BM_Redraw_PinEntry(benchmark::State& state) { RedrawAfter(state, "wait 100\ntap 120 130\nwait 300\n"); }
// Password on Personal Info: the PIN set-up screen with its prompt up.
void BM_Redraw_PinSetupPrompt(benchmark::State& state) { RedrawAfter(state, kPersonalInfo + "tap 120 127\nwait 300\n"); }
void BM_Redraw_AlertSounds(benchmark::State& state) { RedrawAfter(state, kPersonalInfo + "tap 120 219\nwait 300\n"); }
void BM_Redraw_MessagePopup(benchmark::State& state) { RedrawAfter(state, kPersonalInfo + "tap 120 265\nwait 300\n"); }
// The guard screen's recordings list, more recordings than it shows at once.
void BM_Redraw_RecordList(benchmark::State& state) {
    RedrawAfter(state, std::string(kvbench::kToGuard) + "tap 219 37\nwait 300\n", {.recordings = 12});
}
void BM_Redraw_BlackScreen(benchmark::State& state) {
    RedrawAfter(state, std::string(kvbench::kToGuard) + "tap 72 335\nwait 6000\n");
}

BENCHMARK(BM_Redraw_Floor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Redraw_Home)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Redraw_Tutorial)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Redraw_TutorialScrolled)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Redraw_GuardPanelClosed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Redraw_GuardPanelOpen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Redraw_PersonalInfo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Redraw_Picker)->Arg(20)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Redraw_PinEntry)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Redraw_PinSetupPrompt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Redraw_AlertSounds)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Redraw_MessagePopup)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Redraw_RecordList)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Redraw_BlackScreen)->Unit(benchmark::kMicrosecond);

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
