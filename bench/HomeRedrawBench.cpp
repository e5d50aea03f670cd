// The home screen's full redraw: OnDraw of the real screen with its decoded
// images, composed onto the display as the platform does for each frame.
#include "MainForm.h"

#include "core/Input.h"
#include "support/TestDevice.h"

#include <osp/controls.h>

#include <benchmark/benchmark.h>

namespace {

void BM_HomeScreenFullRedraw(benchmark::State& state) {
    kvtest::TestDevice dev;
    kv::Runtime::Get().paths.resourceDir = KV_SOURCE_DIR;
    auto* frame = new Osp::Ui::Controls::Frame();
    kv::Runtime::Get().frame = frame;
    auto* home = new MainForm();
    home->Initialize();
    frame->AddControl(*home);
    frame->SetCurrentForm(*home);
    for (auto _ : state) {
        home->RequestRedraw(true);
        kv::input::RenderNow();
    }
    frame->RemoveAllControls();
    dev.Drain();
    kv::Runtime::Get().frame = nullptr;
    delete frame;
}

BENCHMARK(BM_HomeScreenFullRedraw)->Unit(benchmark::kMicrosecond);

}  // namespace
