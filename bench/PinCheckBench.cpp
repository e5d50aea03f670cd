// What the fourth digit costs: the PIN check between the last key and the
// request for the guard screen is one PinMatches; saving a PIN is one
// MakePinDigest.
#include "PinDigest.h"

#include <benchmark/benchmark.h>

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

}  // namespace
