// The guard's alarm against a real PulseAudio server (the API PipeWire's
// pipewire-pulse serves as well), started by the test in a folder of its own
// with a null sink and stopped by its PID; the machine's own sound server is
// never asked. The window's sound output plays; the loud alarm raises and
// puts back the sink and the alarm's own stream; pactl reads what the server
// holds.
#include "device/phone/LoudAlarm.h"
#include "device/sdl/MixerAudio.h"
#include "support/Files.h"
#include "support/PrivateBus.h"
#include "support/ScopedEnv.h"
#include "support/TestDevice.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kSink = "kelvora_null";

// Runs pactl; what it printed, and whether it succeeded.
bool Pactl(const std::string& args, std::string* out = nullptr) {
    std::FILE* p = ::popen(("pactl " + args + " 2>/dev/null").c_str(), "r");
    if (!p) return false;
    std::string text;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
    if (out) *out = text;
    return ::pclose(p) == 0;
}

std::string PactlSays(const std::string& args) {
    std::string out;
    return Pactl(args, &out) ? out : std::string();
}

// The first channel's volume in percent in pactl's "front-left: 65536 / 100% / ..."; -1: none.
int Percent(const std::string& text) {
    const auto slash = text.find(" / ");
    if (slash == std::string::npos) return -1;
    return std::atoi(text.c_str() + slash + 3);
}

struct Stream {
    int index = -1;
    std::string role, pid;
    int percent = -1;
    bool muted = false;
};

// The server's sink inputs, from `pactl list sink-inputs`.
std::vector<Stream> Streams() {
    std::vector<Stream> all;
    const std::string text = PactlSays("list sink-inputs");
    std::size_t at = 0;
    while ((at = text.find("Sink Input #", at)) != std::string::npos) {
        const std::size_t end = std::min(text.find("Sink Input #", at + 1), text.size());
        const std::string block = text.substr(at, end - at);
        Stream s;
        s.index = std::atoi(block.c_str() + 12);
        auto prop = [&](const std::string& key) {
            const auto k = block.find(key + " = \"");
            if (k == std::string::npos) return std::string();
            const auto from = k + key.size() + 4;
            return block.substr(from, block.find('"', from) - from);
        };
        s.role = prop("media.role");
        s.pid = prop("application.process.id");
        const auto volume = block.find("\tVolume: ");
        if (volume != std::string::npos) s.percent = Percent(block.substr(volume, block.find('\n', volume) - volume));
        s.muted = block.find("\tMute: yes") != std::string::npos;
        all.push_back(s);
        at = end;
    }
    return all;
}

// This process's streams in the alarm role.
std::vector<Stream> AlarmStreams() {
    std::vector<Stream> mine;
    for (const Stream& s : Streams())
        if (s.pid == std::to_string(::getpid()) && s.role == "alarm") mine.push_back(s);
    return mine;
}

int SinkPercent() { return Percent(PactlSays(std::string("get-sink-volume ") + kSink)); }
bool SinkMuted() { return PactlSays(std::string("get-sink-mute ") + kSink).find("yes") != std::string::npos; }

class SoundServer : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kv-pulse-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "runtime");
        ::chmod((dir_ / "runtime").c_str(), 0700);
        const fs::path socket = dir_ / "native";
        std::ofstream(dir_ / "default.pa") << "load-module module-null-sink sink_name=" << kSink << "\n"
                                           << "load-module module-native-protocol-unix auth-anonymous=1 socket="
                                           << socket.string() << "\n"
                                           << "set-default-sink " << kSink << "\n";
        std::ofstream(dir_ / "client.conf") << "autospawn = no\n";
        // Its own home and runtime folder, and no bus to announce itself on.
        pid_ = kvtest::Spawn({"env", "HOME=" + dir_.string(), "XDG_RUNTIME_DIR=" + (dir_ / "runtime").string(),
                              "PULSE_RUNTIME_PATH=" + (dir_ / "runtime").string(),
                              "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/kelvora-test",
                              "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/kelvora-test", "pulseaudio",
                              "--daemonize=no", "-n", "-F", (dir_ / "default.pa").string(), "--exit-idle-time=-1",
                              "--use-pid-file=no", "--log-target=stderr"},
                             -1, (dir_ / "pulse.log").string());
        ASSERT_GT(pid_, 0) << "pulseaudio cannot start (scripts/install-deps --daemons installs it)";
        // The vibration's feedbackd is not there: a session bus with nobody on it.
        ASSERT_TRUE(bus_.Up());
        env_.Set("PULSE_SERVER", "unix:" + socket.string());
        env_.Set("PULSE_CLIENTCONFIG", (dir_ / "client.conf").string());
        env_.Set("SDL_AUDIODRIVER", "pulseaudio");
        for (int i = 0; i < 100 && !Pactl("info"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(Pactl("info")) << "the sound server did not come up: " << kvtest::ReadAll(dir_ / "pulse.log");
    }
    void TearDown() override {
        if (pid_ > 0) kvtest::Stop(pid_);
        fs::remove_all(dir_);
    }

    kvtest::PrivateBus bus_{kvtest::PrivateBus::Serves::Session};
    fs::path dir_;
    pid_t pid_ = -1;
    kvtest::ScopedEnv env_;
};

TEST_F(SoundServer, TheGuardsAlarmIsAnAlarmStreamRaisedWithTheSinkAndPutBack) {
    kvtest::TestDevice dev;
    kv::headless::VirtualClock clock(0);
    kv::sdl::MixerAudioOut out(clock);
    ASSERT_TRUE(out.Audible());
    EXPECT_TRUE(Streams().empty()) << "an output open with nothing to play";
    const std::string res = std::string(KV_SOURCE_DIR) + "/Res/mp3/";
    std::int64_t ms = 0;
    const int preview = out.Open(res + "police_siren.mp3", ms);
    const int alarm = out.Open(res + "alert_sound.mp3", ms);
    ASSERT_GT(preview, 0);
    ASSERT_GT(alarm, 0);

    // A preview is no alarm: its stream has no alarm role, and the system is
    // left alone.
    kv::phone::SystemAlarmBoost boost;
    kv::phone::LoudAlarm loud(out, nullptr, boost);
    loud.Play(preview, 50, true);
    std::vector<Stream> streams = Streams();
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].pid, std::to_string(::getpid()));
    EXPECT_NE(streams[0].role, "alarm");
    loud.Stop(preview);
    clock.Set(kv::sdl::MixerAudioOut::kLingerMs);
    out.CloseIfIdle();
    EXPECT_TRUE(Streams().empty()) << "the output stays open with nothing playing";

    // The user turned the speaker down and muted it, and the alarm's stream
    // was lower still (as a policy or the user may have left it).
    ASSERT_TRUE(Pactl(std::string("set-sink-volume ") + kSink + " 30%"));
    ASSERT_TRUE(Pactl(std::string("set-sink-mute ") + kSink + " 1"));
    loud.HoldAwake(true);  // armed
    out.PlayAlarm(alarm, 90);
    out.Stop(alarm);
    ASSERT_EQ(AlarmStreams().size(), 1u);
    const int index = AlarmStreams()[0].index;
    ASSERT_TRUE(Pactl("set-sink-input-volume " + std::to_string(index) + " 25%"));
    ASSERT_TRUE(Pactl("set-sink-input-mute " + std::to_string(index) + " 1"));
    ASSERT_EQ(AlarmStreams()[0].percent, 25);
    ASSERT_EQ(SinkPercent(), 30);
    ASSERT_TRUE(SinkMuted());

    // The alarm sounds: its stream and the sink loud and unmuted.
    loud.Play(alarm, 90, true);
    dev.Advance(0);
    streams = AlarmStreams();
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].index, index);
    EXPECT_EQ(streams[0].percent, 100);
    EXPECT_FALSE(streams[0].muted);
    EXPECT_EQ(SinkPercent(), 100);
    EXPECT_FALSE(SinkMuted());
    std::vector<std::string> volume = dev.LogLines("alarm_volume");
    ASSERT_EQ(volume.size(), 1u);
    EXPECT_NE(volume[0].find(std::string("\"raised\":true,\"sink\":\"") + kSink + "\",\"stream\":true"),
              std::string::npos)
        << volume[0];

    // Stopped: both as they were.
    loud.Stop(alarm);
    dev.Advance(0);
    streams = AlarmStreams();
    ASSERT_EQ(streams.size(), 1u) << "the stream goes only a moment after";
    EXPECT_EQ(streams[0].percent, 25);
    EXPECT_TRUE(streams[0].muted);
    EXPECT_EQ(SinkPercent(), 30);
    EXPECT_TRUE(SinkMuted());
    volume = dev.LogLines("alarm_volume");
    ASSERT_EQ(volume.size(), 2u);
    EXPECT_NE(volume[1].find("\"restored\":true"), std::string::npos) << volume[1];
    loud.HoldAwake(false);
}

TEST_F(SoundServer, AnAlarmWhoseStreamHasGoneStillPutsTheSinkBack) {
    kvtest::TestDevice dev;
    kv::headless::VirtualClock clock(0);
    kv::sdl::MixerAudioOut out(clock);
    std::int64_t ms = 0;
    const int alarm = out.Open(std::string(KV_SOURCE_DIR) + "/Res/mp3/fire_alram.mp3", ms);
    ASSERT_GT(alarm, 0);
    ASSERT_TRUE(Pactl(std::string("set-sink-volume ") + kSink + " 40%"));
    kv::phone::SystemAlarmBoost boost;
    {
        kv::phone::LoudAlarm loud(out, nullptr, boost);
        loud.HoldAwake(true);
        loud.Play(alarm, 90, true);
        dev.Advance(0);
        ASSERT_EQ(AlarmStreams().size(), 1u);
        EXPECT_EQ(SinkPercent(), 100);
        // The output closes under the alarm (the window ends while it sounds).
        out.Stop(alarm);
        clock.Set(kv::sdl::MixerAudioOut::kLingerMs);
        out.CloseIfIdle();
        ASSERT_TRUE(AlarmStreams().empty());
        loud.HoldAwake(false);
        dev.Advance(0);
    }
    EXPECT_EQ(SinkPercent(), 40);
    const std::vector<std::string> volume = dev.LogLines("alarm_volume");
    ASSERT_EQ(volume.size(), 2u);
    EXPECT_NE(volume[1].find("\"restored\":true"), std::string::npos) << volume[1];
}

}  // namespace
