// The home screen's full redraw: OnDraw of the real screen with its decoded
// images, composed onto the display as the platform does for each frame.
#include "MainForm.h"

#include "ui/Input.h"
#include "support/TestDevice.h"

#include <osp/controls.h>

#include <benchmark/benchmark.h>

namespace {

void BM_HomeScreenFullRedraw(benchmark::State& state) {
    kvtest::TestDevice dev;
    kv::Runtime::Get().paths.resourceDir = KV_SOURCE_DIR;
    Osp::Ui::Controls::Frame* frame = &dev.UseFrame();
    auto* home = new MainForm();
    home->Initialize();
    frame->AddControl(*home);
    frame->SetCurrentForm(*home);
    for (auto _ : state) {
        home->RequestRedraw(true);
        kv::input::RenderNow();
    }
}

BENCHMARK(BM_HomeScreenFullRedraw)->Unit(benchmark::kMicrosecond);

}  // namespace
