// What the fourth digit costs: the PIN check between the last key and the
// request for the guard screen is one PinMatches; saving a PIN is one
// MakePinDigest.
#include "ConfirmPasswordForm.h"
#include "PinDigest.h"
#include "PinKeypad.h"

#include "AppRun.h"
#include "ui/Input.h"
#include "ui/UiState.h"
#include "core/Runtime.h"

#include <osp/controls.h>

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <string>

using Osp::Base::String;

namespace {

const String& StoredDigest() {
    static const String digest = MakePinDigest(L"7913");
    return digest;
}

void BM_PinMatchesDigestRight(benchmark::State& state) {
    const String& stored = StoredDigest();
    String typed(L"7913");
    for (auto _ : state) benchmark::DoNotOptimize(PinMatches(stored, typed));
}
BENCHMARK(BM_PinMatchesDigestRight)->Unit(benchmark::kMillisecond);

void BM_PinMatchesDigestWrong(benchmark::State& state) {
    const String& stored = StoredDigest();
    String typed(L"7931");
    for (auto _ : state) benchmark::DoNotOptimize(PinMatches(stored, typed));
}
BENCHMARK(BM_PinMatchesDigestWrong)->Unit(benchmark::kMillisecond);

void BM_PinMatchesLegacy(benchmark::State& state) {
    String stored(L"7913"), typed(L"7913");
    for (auto _ : state) benchmark::DoNotOptimize(PinMatches(stored, typed));
}
BENCHMARK(BM_PinMatchesLegacy);

void BM_MakePinDigest(benchmark::State& state) {
    String typed(L"2580");
    for (auto _ : state) benchmark::DoNotOptimize(MakePinDigest(typed));
}
BENCHMARK(BM_MakePinDigest)->Unit(benchmark::kMillisecond);

// What libsodium's argon2id verification alone costs, beside the fourth
// digit's whole path below.
void BM_Argon2idVerify(benchmark::State& state) {
    const std::string encoded = StoredDigest().ToUtf8();
    const char digits[] = "7913";
    for (auto _ : state)
        benchmark::DoNotOptimize(crypto_pwhash_str_verify(encoded.c_str(), digits, 4));
}
BENCHMARK(BM_Argon2idVerify)->Unit(benchmark::kMillisecond);

std::string Tap(const Osp::Graphics::Rectangle& r) {
    return "tap " + std::to_string(r.x + r.width / 2) + " " + std::to_string(r.y + r.height / 2) + "\n";
}

// The PIN screen before the guard screen: the touch of the fourth digit, up
// to the request for the guard screen (105) being sent to the root form.
void BM_PinToRequest(benchmark::State& state) {
    const auto keys = ComputePinKeyRects();
    auto tap = [&](int key) {
        const Osp::Graphics::Rectangle& r = keys[key];
        kv::input::Touch(kv::input::Phase::Press, r.x + r.width / 2, r.y + r.height / 2);
        kv::input::Touch(kv::input::Phase::Release, r.x + r.width / 2, r.y + r.height / 2);
    };
    const std::string digest = MakePinDigest(L"1234").ToUtf8();
    for (auto _ : state) {
        state.PauseTiming();
        kvtest::Device data;
        kvbench::WriteStore(data, 1, digest);
        bool requested = false;
        const auto r = kvbench::RunApp(data, "wait 100\ntap 120 130\nwait 300\n" + Tap(keys[0]) +
                                                        Tap(keys[1]) + Tap(keys[2]) + "wait 100\n",
                                       [&] {
                                           state.ResumeTiming();
                                           tap(3);
                                           state.PauseTiming();
                                           kv::Runtime::Get().loop->Drain();
                                           auto* form = kv::ui::State().frame->GetCurrentForm();
                                           requested = form && form->GetName() == L"GuardStartForm";
                                       });
        state.ResumeTiming();
        if (!r.ok || !requested) {
            state.SkipWithError("no request for the guard screen");
            break;
        }
    }
}
BENCHMARK(BM_PinToRequest)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
