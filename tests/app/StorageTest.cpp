// What guard mode leaves on the device's storage: private files in private
// folders, and no recording that holds no sound when the storage is full.
#include "GuardScenario.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace guardtest;
namespace fs = std::filesystem;

namespace {

// A shake that passes every level in both modes, then the whole response:
// SMS, thirty seconds of alarm, thirty of recording.
const std::string kAlarmAndRecording = "tilt 0.6 -0.6 0\nwait 400\ntilt 0 0 1\nwait 62000\n";

unsigned ModeOf(const fs::path& p) { return static_cast<unsigned>(fs::status(p).permissions()); }

// The PIN digest, the contacts, who was texted and the recorded audio are no
// other account's business, also where an older version left them open.
TEST(Storage, EverythingKeptIsTheOwnersAlone) {
    const mode_t savedMask = ::umask(022);  // what a desktop session usually has
    kvtest::Device dev;
    Arrange(dev, Store{});
    std::ofstream(dev.Data() / "outbox.jsonl") << "";
    fs::create_directories(dev.Home() / "Record");
    for (const fs::path& p : {dev.Home(), dev.Home() / "Record"})
        fs::permissions(p, fs::perms(0755), fs::perm_options::replace);
    for (const fs::path& p : {dev.Db(), dev.Data() / "outbox.jsonl"})
        fs::permissions(p, fs::perms(0644), fs::perm_options::replace);

    auto r = dev.Run(ToGuardScreen() + ArmGuard() + kAlarmAndRecording);
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    ::umask(savedMask);

    EXPECT_EQ(ModeOf(dev.Home()), 0700u);
    EXPECT_EQ(ModeOf(dev.Db()), 0600u);
    EXPECT_EQ(dev.Outbox().size(), 1u);
    EXPECT_EQ(ModeOf(dev.Data() / "outbox.jsonl"), 0600u);
    const auto names = Recordings(dev);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(ModeOf(dev.Home() / "Record" / names[0]), 0600u);
    EXPECT_TRUE(ReadWav(dev.Home() / "Record" / names[0]).ok);
}

TEST(Storage, ANewDataFolderIsMadePrivate) {
    const mode_t savedMask = ::umask(022);
    kvtest::Device parent;
    const fs::path data = parent.Data() / "new" / "kelvora";
    auto r = kvtest::RunKelvora({"--data", data.string(), "--headless", "--script", "/dev/null"});
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(ModeOf(data), 0700u);
    EXPECT_EQ(ModeOf(data / "home"), 0700u);
    EXPECT_EQ(ModeOf(data / "home" / "Record"), 0700u);
    EXPECT_EQ(ModeOf(data / "home" / "kelvora.db"), 0600u);
    ::umask(savedMask);
}

// Storage full when the recording starts: the recordings list gets no file
// that holds no sound, and the log says why. The rest of the response goes on.
TEST(Storage, FullStorageLeavesNoEmptyRecording) {
    kvtest::Device dev;
    Arrange(dev, Store{});
    dev.fileSizeLimit = 0;
    auto r = dev.Run(ToGuardScreen() + ArmGuard() + kAlarmAndRecording);
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_TRUE(Recordings(dev).empty());
    bool told = false;
    for (const auto& e : r.Events("recorder"))
        told = told || (e.Field("ok") == "false" && e.Str("error") == "out of storage");
    EXPECT_TRUE(told);
    EXPECT_EQ(AlarmPlays(r).size(), 1u);
}

// A file-size limit reached in the middle of the recording (as with
// `prlimit --fsize`) is storage full, not the end of the program: the alarm
// and the text go on, and the recording keeps what fit.
TEST(Storage, AFileSizeLimitMidRecordingKeepsWhatFit) {
    kvtest::Device dev;
    Arrange(dev, Store{});
    const long long limit = 64 * 1024;  // two seconds of sound at most
    dev.fileSizeLimit = limit;
    auto r = dev.Run(ToGuardScreen() + ArmGuard() + kAlarmAndRecording);
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    ASSERT_NE(r.Last("exit"), nullptr);
    EXPECT_EQ(AlarmPlays(r).size(), 1u);
    EXPECT_EQ(dev.Outbox().size(), 1u);
    const auto names = Recordings(dev);
    ASSERT_EQ(names.size(), 1u);
    const fs::path rec = dev.Home() / "Record" / names[0];
    const Wav wav = ReadWav(rec);
    EXPECT_TRUE(wav.ok);
    EXPECT_GT(wav.Seconds(), 0.5);
    EXPECT_LT(wav.Seconds(), 2.1);
    EXPECT_LE(static_cast<long long>(fs::file_size(rec)), limit);
    bool told = false;
    for (const auto& e : r.Events("recorder"))
        told = told || (e.Str("op") == "write" && e.Str("error") == "out of storage");
    EXPECT_TRUE(told);
}

}  // namespace
