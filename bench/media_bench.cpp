// What recording and opening a sound cost in real time: the recorder's pump
// per second of audio (microphone, libsndfile write, header rewrite), and a
// player's open of an alarm sound (decoded whole to prove it plays).
#include <osp/media.h>

#include "core/Runtime.h"
#include "device/headless/HeadlessAudio.h"
#include "device/headless/HeadlessDevice.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace Osp::Media;
using namespace Osp::Base;

namespace {

// Satisfies both listener interfaces with empty handlers. The benchmarks judge success by the
// codes that Record and OpenFile return, so no event has to be acted on.
struct Quiet : IAudioRecorderEventListener, IPlayerEventListener {
    void OnAudioRecorderStopped(result) override {}
    void OnAudioRecorderCanceled(result) override {}
    void OnAudioRecorderPaused(result) override {}
    void OnAudioRecorderStarted(result) override {}
    void OnAudioRecorderEndReached(RecordingEndCondition) override {}
    void OnAudioRecorderClosed(result) override {}
    void OnAudioRecorderErrorOccurred(RecorderErrorReason) override {}
    void OnPlayerOpened(result) override {}
    void OnPlayerEndOfClip() override {}
    void OnPlayerSeekCompleted(result) override {}
    void OnPlayerBuffering(int) override {}
    void OnPlayerErrorOccurred(PlayerErrorReason) override {}
    void OnPlayerInterrupted() override {}
    void OnPlayerReleased() override {}
};

// A runtime on a virtual clock in a scratch folder, for as long as it lives.
class BenchDevice {
public:
    BenchDevice() : clock_(1299315600) {
        std::string tmpl = (fs::temp_directory_path() / "kv-media-bench-XXXXXX").string();
        // mkdtemp creates the folder and overwrites the X's in place, so only after this call does
        // tmpl hold the real path.
        if (!mkdtemp(tmpl.data())) std::abort();
        root_ = tmpl;
        fs::create_directories(root_ / "home" / "Record");
        // The doubled "res/Res" is deliberate: the resource folder is root/res, and the
        // application path /Res/mp3 is looked up below it.
        fs::create_directories(root_ / "res" / "Res" / "mp3");
        kv::Device d;
        d.clock = &clock_;
        d.audioOut = &out_;
        d.audioIn = &mic_;
        kv::Paths p;
        p.homeDir = (root_ / "home").string();
        p.resourceDir = (root_ / "res").string();
        p.dataDir = root_.string();
        // The runtime is handed pointers to this object's members. The destructor therefore
        // uninstalls it first, before the folder is removed and the members are destroyed.
        kv::Runtime::Install(d, p);
    }
    ~BenchDevice() {
        kv::Runtime::Uninstall();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    // Moves virtual time forward from timer to timer instead of in one jump, so each timer fires
    // with the clock at its own due time. With a timer due every 50 ms, Advance(120) stops at 50
    // and 100, then ends at 120. No real waiting is involved: the benchmark sees only the work
    // done.
    void Advance(std::int64_t ms) {
        auto& loop = *kv::Runtime::Get().loop;
        const std::int64_t target = clock_.NowMs() + ms;
        for (;;) {
            loop.Drain();
            std::int64_t due = loop.NextDue();
            // A negative due time means that no timer is pending. One due exactly at the target
            // still fires, as only later ones end the loop.
            if (due < 0 || due > target) break;
            clock_.Set(due);
            loop.FireDueTimers();
        }
        clock_.Set(target);
        loop.Drain();
    }
    const fs::path& Root() const { return root_; }

private:
    kv::headless::VirtualClock clock_;
    kv::HeadlessAudioOut out_;
    kv::SyntheticMic mic_;
    fs::path root_;
};

void BM_RecorderTenSeconds(benchmark::State& state) {
    const auto quality = static_cast<RecordingQuality>(state.range(0));
    BenchDevice dev;
    Quiet quiet;
    std::int64_t frames = 0;
    for (auto _ : state) {
        AudioRecorder rec;
        rec.Construct(quiet);
        rec.CreateAudioFile(L"/Home/Record/bench.wav", true);
        rec.SetQuality(quality);
        if (rec.Record() != E_SUCCESS) {
            state.SkipWithError("record failed");
            break;
        }
        // Ten virtual seconds pass here, and the real time they take is the cost of the recorder's
        // work.
        dev.Advance(10000);
        rec.Stop();
        rec.Close();
        // Ten seconds at the sample rate of the quality: 80000 samples for low, 160000 for medium
        // and 220500 for high. The total lets the report give samples per second of real time.
        frames += 10 * (quality == RECORDING_QUALITY_LOW ? 8000 : quality == RECORDING_QUALITY_MEDIUM ? 16000 : 22050);
    }
    state.SetItemsProcessed(frames);
    state.SetLabel("items = recorded samples");
}
BENCHMARK(BM_RecorderTenSeconds)->Arg(RECORDING_QUALITY_LOW)->Arg(RECORDING_QUALITY_HIGH)->Unit(benchmark::kMillisecond);

void BM_PlayerOpenAlarmSound(benchmark::State& state) {
    BenchDevice dev;
    Quiet quiet;
    // The shipped alarm sound when the resources are built; else a recording
    // of alarm length made here.
    const fs::path shipped = fs::path(KV_SOURCE_DIR) / "Res" / "mp3" / "alert_sound.mp3";
    const fs::path target = dev.Root() / "res" / "Res" / "mp3" / "alert_sound.mp3";
    std::error_code ec;
    // With an error code passed in, exists doesn't throw; a failed check counts as a missing file
    // and leads to the recording below.
    if (fs::exists(shipped, ec)) {
        fs::copy_file(shipped, target, ec);
        state.SetLabel("shipped MP3");
    } else {
        AudioRecorder rec;
        rec.Construct(quiet);
        rec.CreateAudioFile(L"/Home/Record/alarm.wav", true);
        rec.SetQuality(RECORDING_QUALITY_HIGH);
        rec.Record();
        dev.Advance(5000);
        rec.Close();
        // The copy is taken after Close, when the recorder is done with the file. It goes under
        // the .mp3 name although it holds WAV data, because the loop opens one fixed path.
        fs::copy_file(dev.Root() / "home" / "Record" / "alarm.wav", target, ec);
        state.SetLabel("5 s WAV (no shipped MP3)");
    }
    // The player is built and destroyed within each iteration, so both are part of the figure
    // along with the open.
    for (auto _ : state) {
        Player p;
        p.Construct(quiet);
        if (p.OpenFile(L"/Res/mp3/alert_sound.mp3") != E_SUCCESS) {
            state.SkipWithError("open failed");
            break;
        }
    }
}
BENCHMARK(BM_PlayerOpenAlarmSound)->Unit(benchmark::kMillisecond);

}  // namespace
