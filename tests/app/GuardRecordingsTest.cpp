// The recordings list of the guard screen: what it lists, playing a recording,
// deleting one, and the volume keys, through what a person taps and hears.
#include "GuardScenario.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

using namespace guardtest;

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// The closing newline matters: scripts are built by plain concatenation, so a fragment has to end
// its last line before the next one starts.
const std::string kOpenRecordings = places::Tap(places::guard::Recordings) + "wait 300\n";

// The list control on the display: the popup (231 x 345) is centred, its
// client area starts below the title.
const int kListX = 8, kListY = 61, kListW = 223, kListH = 240;

fs::path RecordFolder(const kvtest::Device& dev) { return dev.Home() / "Record"; }

// A short WAV of a quiet tone, as the recorder would leave one.
void PlaceWav(const fs::path& path, double seconds = 1.0) {
    // Creates missing parents and accepts existing ones, so the same helper serves the recording
    // folder, a subfolder of it and the scratch folder of Undeletable.
    fs::create_directories(path.parent_path());
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    // A failed ASSERT leaves just this helper, not the calling test, which is also why the helper
    // has to return void.
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    // One value per frame, since the file is mono: the default second gives 8000 samples, and the
    // 0.01 s used by Undeletable gives 80.
    std::vector<short> samples(static_cast<size_t>(seconds * info.samplerate));
    // A step of 0.3 radians per sample at 8000 Hz is a tone of about 382 Hz; the amplitude of 800
    // is far below the 16-bit limit of 32767.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<short>(800 * std::sin(i * 0.3));
    sf_write_short(f, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(f);
}

void PlaceWav(const kvtest::Device& dev, const std::string& name) { PlaceWav(RecordFolder(dev) / name); }

// Takes the name as the list shows it, which for a long file name is the shortened form. Tapping a
// name that is not listed makes the run end with a nonzero exit code, which the first test uses as
// proof of absence.
std::string Mark(const std::string& name) { return "tap-item " + name + "\nwait 100\n"; }
std::string PlayItem(const std::string& name) { return Mark(name) + "tap-button Play\nwait 300\n"; }
// Without a marked item Play brings up a notice that closes after 1000 ms. Waiting 1200 ms
// outlasts it, so the tap that follows reaches the list again and not the notice.
const std::string kPlay = "tap-button Play\nwait 1200\n";
const std::string kDelete = "tap-button Delete\nwait 300\n";
const std::string kYes = "tap-button Yes\nwait 300\n";
const std::string kNo = "tap-button No\nwait 300\n";
const std::string kClose = "tap-button Close\nwait 300\n";

// Sends the presses back to back without waits; Keys("up", 2) gives "key up" twice, one per line.
// A count of zero gives an empty string.
std::string Keys(const char* which, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += std::string("key ") + which + "\n";
    return s;
}

// What happened around the recordings, in order: the record list popup, the
// message boxes, and every player that opened a file of the recording folder
// (named A, B, ... in the order they opened one).
Names Story(const kvtest::RunResult& r) {
    // Maps a player's log id to its letter. An id gets its letter at its first open of a recording
    // and keeps it, so a later stop or close can be matched to the right player.
    std::map<long long, std::string> players;
    Names out;
    for (const auto& e : r.log) {
        if (e.ev == "popup" && e.Str("title") == "Record list") {
            out.push_back(e.Field("shown") == "true" ? "list shown" : "list hidden");
        } else if (e.ev == "msgbox") {
            out.push_back("box " + e.Str("text"));
        } else if (e.ev == "msgbox_result") {
            out.push_back("answer " + std::to_string(e.Int("result")));
        } else if (e.ev == "player") {
            const long long id = e.Int("id");
            const std::string op = e.Str("op");
            // rfind with position 0 tests for the prefix. The size is read before the new entry is
            // inserted, so the first player becomes 'A' and the second 'B'.
            if (op == "open" && e.Str("path").rfind("/Home/Record/", 0) == 0 && !players.count(id))
                players[id] = std::string(1, static_cast<char>('A' + players.size()));
            // Looked up after the step above, so the open that names a player is itself reported,
            // while whatever that player did before it is dropped.
            auto it = players.find(id);
            if (it == players.end()) continue;  // the alarm, or a player that never had a recording
            std::string line = it->second + " " + op;
            // The prefix "/Home/Record/" is 13 characters long, so "/Home/Record/KV_2011359.wav"
            // becomes "A open KV_2011359.wav". An open that did not succeed is kept too, with "
            // failed" at its end.
            if (op == "open") line += " " + e.Str("path").substr(13) + (e.Field("ok") == "true" ? "" : " failed");
            if (op == "play") line += " " + e.Field("volume") + (e.Field("looping") == "true" ? " looping" : "");
            if (op == "volume") line += " " + e.Field("volume");
            // Operations without details of their own, such as stop, close or end, come out as the
            // letter and the name, for example "A stop". An unexpected one therefore shows up as a
            // difference in the expected story.
            out.push_back(line);
        }
    }
    return out;
}

// The volumes given to the playback, in order.
std::vector<long long> Volumes(const kvtest::RunResult& r) {
    std::vector<long long> out;
    // In "A volume 30" the word starts at index 2 and the number at index 9. Lines such as "A play
    // 30 looping" do not match, so a volume is counted when it is set and not again when playing
    // starts.
    for (const std::string& line : Story(r))
        if (line.size() > 9 && line.compare(2, 7, "volume ") == 0) out.push_back(std::stoll(line.substr(9)));
    return out;
}

// Writes the default store just when the device has none, so a test may arrange its own
// beforehand, and a second run on the same device goes on with the store and the recordings the
// first one left.
kvtest::RunResult RunOnGuardScreen(const kvtest::Device& dev, const std::string& script) {
    if (!fs::exists(dev.Db())) Arrange(dev, Store{});
    return dev.Run(ToGuardScreen() + script);
}

// Makes a file impossible to remove while the object lives: the immutable
// flag (root ignores permissions), else a read-only folder. Holds() says
// whether this system honours either, tried on a scratch file first.
class Undeletable {
public:
    // Tries the protection on a probe before touching the real file. The scratch folder sits
    // beside the file's folder, not inside it, so the probe cannot turn up among the recordings.
    // The file and its folder must already exist.
    explicit Undeletable(const fs::path& file) : file_(file) {
        const fs::path scratch = file.parent_path().parent_path() / "undeletable-probe";
        const fs::path probe = scratch / "probe";
        PlaceWav(probe, 0.01);
        const bool flagged = SetImmutable(probe, true);
        // Removing a file needs write permission on its folder, not on the file itself, so the
        // fallback takes the permission from the folder.
        if (!flagged) fs::permissions(scratch, fs::perms::owner_write, fs::perm_options::remove);
        // A failed unlink means that the protection works. If the unlink succeeds, the probe is
        // gone and clearing its flag below simply fails at open, which does no harm.
        holds_ = ::unlink(probe.c_str()) != 0;
        if (flagged) SetImmutable(probe, false);
        // Folder permission and flag have to be restored before the cleanup, or remove_all could
        // not empty the folder. With the error code passed in, a failed cleanup does not throw.
        fs::permissions(scratch, fs::perms::owner_all, fs::perm_options::add);
        std::error_code ec;
        fs::remove_all(scratch, ec);

        // Remembers which of the two ways took effect on the real file, because the destructor has
        // to undo exactly that one.
        immutable_ = flagged && SetImmutable(file_, true);
        if (!immutable_) fs::permissions(file_.parent_path(), fs::perms::owner_write, fs::perm_options::remove);
    }
    // Tests declare this object after their Device, so it is destroyed first and the file can be
    // removed again while the device still exists. This also holds when a test leaves early
    // through a failed ASSERT or a skip.
    ~Undeletable() {
        if (immutable_) SetImmutable(file_, false);
        else fs::permissions(file_.parent_path(), fs::perms::owner_all, fs::perm_options::add);
    }
    // A copy would lift the protection in its own destructor while the original still counts on
    // it.
    Undeletable(const Undeletable&) = delete;
    Undeletable& operator=(const Undeletable&) = delete;
    bool Holds() const { return holds_; }

private:
    // Reads the flags first and changes a single bit, so other attributes of the file survive.
    // Returns false when the file cannot be opened, the file system has no such flags, or the
    // process lacks the privilege to set them; the constructor then falls back to permissions.
    static bool SetImmutable(const fs::path& path, bool on) {
        int fd = ::open(path.c_str(), O_RDONLY);
        if (fd < 0) return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }
    fs::path file_;
    bool immutable_ = false;
    bool holds_ = false;
};

// ---- what the list shows ----

TEST(RecordList, ListsTheRecordingsOfTheFolderButNotItsSubfolders) {
    kvtest::Device dev;
    PlaceWav(dev, "KV_20113597.wav");
    PlaceWav(dev, "KV_2011111107.wav");
    PlaceWav(RecordFolder(dev) / "Old" / "KV_201011.wav");

    // Each recording can be marked and played.
    auto r = RunOnGuardScreen(dev, kOpenRecordings + "shot list.png\n" + PlayItem("KV_20113597.wav") +
                                       PlayItem("KV_2011111107.wav"));
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    // The first stop and close come from playing the second recording, the last pair from the end
    // of the program.
    EXPECT_EQ(Story(r), (Names{"list shown", "A open KV_20113597.wav", "A volume 30", "A play 30 looping",
                               "A stop", "A close", "B open KV_2011111107.wav", "B volume 30", "B play 30 looping",
                               "B stop", "B close"}));

    // The subfolder is no item, and neither is what it holds.
    for (const char* absent : {"Old", "KV_201011.wav"}) {
        auto missing = RunOnGuardScreen(dev, kOpenRecordings + Mark(absent));
        EXPECT_NE(missing.exitCode, 0) << absent << " is listed";
    }

    // The list looks exactly as it does for the two recordings alone.
    kvtest::Device plain;
    PlaceWav(plain, "KV_20113597.wav");
    PlaceWav(plain, "KV_2011111107.wav");
    auto alone = RunOnGuardScreen(plain, kOpenRecordings + "shot list.png\n");
    ASSERT_EQ(alone.exitCode, 0) << alone.stderrText;
    Picture withFolder(dev.Shots() / "list.png"), withoutFolder(plain.Shots() / "list.png");
    ASSERT_TRUE(withFolder.Ok() && withoutFolder.Ok());
    EXPECT_EQ(withFolder.DiffCount(withoutFolder, kListX, kListY, kListW, kListH), 0);
}

// What the recorder leaves in the folder is there the next time the list is
// opened, in its place among the older ones, and plays.
TEST(RecordList, TheAlarmsRecordingAppearsWhenTheListIsOpenedAgain) {
    kvtest::Device dev;
    // The clock fixes the name of the new recording: year, month, day, hour and minute without
    // padding, so 2011-03-05 09:07 gives KV_20113597.wav. The file placed below has a different
    // name, so the two cannot collide.
    dev.options = {"--clock", "2011-03-05 09:07:00"};
    PlaceWav(dev, "KV_2011359.wav");
    // The tilt sets off the alarm and the next one lays the device flat again. The 63 seconds
    // cover thirty of alarm, half a second of pause and thirty of recording, so the file is
    // finished before the PIN ends guard mode.
    auto r = RunOnGuardScreen(dev, kOpenRecordings + Mark("KV_2011359.wav") + kClose + ArmGuard() +
                                       "tilt 0.6 -0.6 0\nwait 400\ntilt 0 0 1\nwait 63000\n" +
                                       EnterPinOnBlackScreen() + kOpenRecordings + PlayItem("KV_20113597.wav") +
                                       PlayItem("KV_2011359.wav"));
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(Story(r), (Names{"list shown", "list hidden", "box Emergency message sent.", "answer 0", "list shown",
                               "A open KV_20113597.wav", "A volume 30", "A play 30 looping", "A stop", "A close",
                               "B open KV_2011359.wav", "B volume 30", "B play 30 looping", "B stop", "B close"}));
}

// The platform lists names as long as the file system allows; the list
// shows the first fifty characters, but Play and Delete reach the file.
TEST(RecordList, ALongNameIsShownShortenedAndStillPlaysAndDeletes) {
    kvtest::Device dev;
    const std::string name = "Interview_with_the_landlord_about_the_broken_lock_on_5_March.wav";
    // The cut falls right after "lock_", so "on_5_March.wav" is missing from the shown name. The
    // script taps the short name, while the expected open and the check on disk use the full one.
    const std::string shown = name.substr(0, 50);
    PlaceWav(dev, name);
    auto r = RunOnGuardScreen(dev, kOpenRecordings + PlayItem(shown) + kDelete + kYes);
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(Story(r), (Names{"list shown", "A open " + name, "A volume 30", "A play 30 looping", "A stop", "A close",
                               "box Do you want to delete this file?", "answer 3"}));
    EXPECT_FALSE(fs::exists(RecordFolder(dev) / name));
}

// ---- playing ----

TEST(RecordList, PlayingAnotherRecordingStopsTheFirst) {
    kvtest::Device dev;
    PlaceWav(dev, "KV_2011359.wav");
    PlaceWav(dev, "KV_20113597.wav");
    auto r = RunOnGuardScreen(dev, kOpenRecordings + PlayItem("KV_2011359.wav") + "wait 5000\n" +
                                       PlayItem("KV_20113597.wav") + "wait 5000\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    // The second goes on past the end of its one-second clip (no "end"),
    // until the program ends.
    EXPECT_EQ(Story(r), (Names{"list shown", "A open KV_2011359.wav", "A volume 30", "A play 30 looping", "A stop",
                               "A close", "B open KV_20113597.wav", "B volume 30", "B play 30 looping", "B stop",
                               "B close"}));
}

// A recording played during the countdown stops when guarding begins: it never
// plays over the alarm.
TEST(RecordList, ArmingStopsARecordingThatPlays) {
    kvtest::Device dev;
    PlaceWav(dev, "KV_20113597.wav");
    // Opening the list and starting the recording take about a second of the five-second
    // countdown; the wait of 5000 then carries the script past its end, and the tilt meets a
    // watched accelerometer.
    auto r = RunOnGuardScreen(dev, std::string(kTapOn) + "wait 300\n" + kOpenRecordings +
                                       PlayItem("KV_20113597.wav") + "wait 5000\ntilt 0.6 -0.6 0\nwait 1000\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    // Arming stops the player but leaves it loaded, so its close comes at the very end, after the
    // emergency notice.
    EXPECT_EQ(Story(r), (Names{"list shown", "A open KV_20113597.wav", "A volume 30", "A play 30 looping", "A stop",
                               "box Emergency message sent.", "answer 0", "A close"}));
    // Stopped as the black screen came, before the alarm started.
    long long black = -1, playback = -1, stopped = -1;
    for (const auto& e : r.log) {
        if (e.ev == "form" && e.Str("name") == "BlackScreenForm") black = e.t;
        if (e.ev == "player" && e.Str("op") == "open" && e.Str("path") == "/Home/Record/KV_20113597.wav")
            playback = e.Int("id");
        // The id has to be known from the open before a stop can match, and the check for a
        // negative value keeps the first stop.
        if (e.ev == "player" && e.Str("op") == "stop" && e.Int("id") == playback && stopped < 0) stopped = e.t;
    }
    EXPECT_EQ(stopped, black);
    auto plays = AlarmPlays(r);
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_GT(plays[0].t, stopped);
}

TEST(RecordList, NothingMarked) {
    struct Case {
        const char* what;
        void (*arrange)(const kvtest::Device&);
    };
    const Case cases[] = {
        {"recordings, none marked", [](const kvtest::Device& d) { PlaceWav(d, "KV_20113597.wav"); }},
        {"an empty folder", [](const kvtest::Device&) {}},
        {"only a subfolder", [](const kvtest::Device& d) { fs::create_directories(RecordFolder(d) / "Old"); }},
    };
    for (const Case& c : cases) {
        kvtest::Device dev;
        c.arrange(dev);
        // Delete's own 300 ms plus 1000 more let the second notice run out by itself. Nobody taps
        // it, so its logged answer is 0.
        auto r = RunOnGuardScreen(dev, kOpenRecordings + kPlay + kDelete + "wait 1000\n");
        ASSERT_EQ(r.exitCode, 0) << c.what << ": " << r.stderrText;
        EXPECT_EQ(Story(r), (Names{"list shown", "box Please select to play file.", "answer 0",
                                   "box Please select to delete file.", "answer 0"}))
            << c.what;
        for (const auto& box : r.Events("msgbox")) {
            EXPECT_EQ(box.Int("style"), 0) << c.what;
            EXPECT_EQ(box.Int("timeout"), 1000) << c.what;
        }
    }
}

// ---- deleting ----

TEST(RecordList, DeleteAsksFirstAndStopsThePlaybackWhateverTheAnswer) {
    struct Case {
        const char* answer;
        std::string tap;
        int result;
        Names left;
    };
    // Result 3 stands for Yes and 4 for No. The files left are given in sorted order, as
    // Recordings returns them.
    const Case cases[] = {
        {"no", kNo, 4, {"KV_2011359.wav", "KV_20113597.wav"}},
        {"yes", kYes, 3, {"KV_2011359.wav"}},
    };
    for (const Case& c : cases) {
        kvtest::Device dev;
        PlaceWav(dev, "KV_2011359.wav");
        PlaceWav(dev, "KV_20113597.wav");
        auto r = RunOnGuardScreen(dev, kOpenRecordings + PlayItem("KV_20113597.wav") + kDelete + c.tap +
                                           PlayItem("KV_2011359.wav"));
        ASSERT_EQ(r.exitCode, 0) << c.answer << ": " << r.stderrText;
        // The stop and close stand before the question, so they cannot depend on the answer.
        // Playing the other file afterwards needs a new player, B.
        EXPECT_EQ(Story(r), (Names{"list shown", "A open KV_20113597.wav", "A volume 30", "A play 30 looping",
                                   "A stop", "A close", "box Do you want to delete this file?",
                                   "answer " + std::to_string(c.result), "B open KV_2011359.wav", "B volume 30",
                                   "B play 30 looping", "B stop", "B close"}))
            << c.answer;
        const auto* question = r.First("msgbox");
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->Int("style"), 4);
        EXPECT_EQ(question->Int("timeout"), 0);
        EXPECT_EQ(Recordings(dev), c.left) << c.answer;
    }
}

// The question waits for its answer: nothing closes it after a while.
TEST(RecordList, TheQuestionWaitsForAnAnswer) {
    kvtest::Device dev;
    PlaceWav(dev, "KV_20113597.wav");
    auto r = RunOnGuardScreen(dev, kOpenRecordings + Mark("KV_20113597.wav") + kDelete + "wait 60000\n" + kYes);
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    const auto* question = r.First("msgbox");
    const auto* answer = r.First("msgbox_result");
    ASSERT_NE(question, nullptr);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->Int("result"), 3);
    EXPECT_GE(answer->t - question->t, 60000);
    EXPECT_TRUE(Recordings(dev).empty());
}

TEST(RecordList, DeletingTheOnlyRecordingLeavesTheEmptyList) {
    kvtest::Device dev;
    PlaceWav(dev, "KV_20113597.wav");
    auto r = RunOnGuardScreen(dev, kOpenRecordings + "shot one.png\n" + Mark("KV_20113597.wav") + kDelete + kYes +
                                       "shot none.png\n" + kPlay);
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_TRUE(Recordings(dev).empty());
    EXPECT_EQ(r.MessageTexts(), (Names{"Do you want to delete this file?", "Please select to play file."}));

    kvtest::Device emptyDev;
    auto empty = RunOnGuardScreen(emptyDev, kOpenRecordings + "shot empty.png\n");
    ASSERT_EQ(empty.exitCode, 0) << empty.stderrText;
    Picture one(dev.Shots() / "one.png"), none(dev.Shots() / "none.png"), fresh(emptyDev.Shots() / "empty.png");
    ASSERT_TRUE(one.Ok() && none.Ok() && fresh.Ok());
    EXPECT_EQ(none.DiffCount(fresh, kListX, kListY, kListW, kListH), 0) << "not the empty list";
    // Guards the comparison above: a list with one item has to differ from the empty one, or equal
    // pictures would prove nothing.
    EXPECT_GT(one.DiffCount(fresh, kListX, kListY, kListW, kListH), 0);
}

TEST(RecordList, AFileThatCannotBeRemovedStaysListed) {
    kvtest::Device dev;
    PlaceWav(dev, "KV_20113597.wav");
    Arrange(dev, Store{});
    Undeletable stuck(RecordFolder(dev) / "KV_20113597.wav");
    // Skips where neither protection works, for there the delete would succeed and the expected
    // notice could not appear.
    if (!stuck.Holds()) GTEST_SKIP() << "this system lets every file be removed";

    auto r = dev.Run(ToGuardScreen() + kOpenRecordings + Mark("KV_20113597.wav") + kDelete + kYes + "wait 1000\n" +
                     kPlay);
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    // Still there and still marked: Play plays it.
    EXPECT_EQ(Story(r), (Names{"list shown", "box Do you want to delete this file?", "answer 3",
                               "box Can't delete file.", "answer 0", "A open KV_20113597.wav", "A volume 30",
                               "A play 30 looping", "A stop", "A close"}));
    EXPECT_EQ(Recordings(dev), Names{"KV_20113597.wav"});
}

// ---- closing ----

TEST(RecordList, CloseStopsThePlaybackAndHidesTheList) {
    kvtest::Device dev;
    PlaceWav(dev, "KV_2011359.wav");
    PlaceWav(dev, "KV_20113597.wav");
    auto r = RunOnGuardScreen(dev, "shot before.png\n" + kOpenRecordings + PlayItem("KV_2011359.wav") + kClose +
                                       "wait 3000\nshot closed.png\n" + kOpenRecordings + kPlay +
                                       PlayItem("KV_20113597.wav"));
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    // Reopened, the list is new: nothing is marked any more.
    EXPECT_EQ(Story(r), (Names{"list shown", "A open KV_2011359.wav", "A volume 30", "A play 30 looping", "A stop",
                               "list hidden", "list shown", "box Please select to play file.", "answer 0", "A close",
                               "B open KV_20113597.wav", "B volume 30", "B play 30 looping", "B stop", "B close"}));
    Picture before(dev.Shots() / "before.png"), closed(dev.Shots() / "closed.png");
    ASSERT_TRUE(before.Ok() && closed.Ok());
    EXPECT_EQ(closed.DiffCount(before, places::screen::BelowStatusBar), 0)
        << "something of the list is left on the screen";
}

// ---- volume keys ----

TEST(RecordList, VolumeKeysStepThePlaybackBetweenZeroAnd95) {
    struct Case {
        const char* key;
        int times;
        std::vector<long long> volumes;  // from the Play on
    };
    // Each press moves the volume by 5 from the initial 30, so 13 presses up reach 95 and 6 down
    // reach 0. Presses beyond a limit still set the volume, which is why the end value repeats:
    // twice more for 15 up, and twice more for 8 down.
    const Case cases[] = {
        {"up", 13, {30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 85, 90, 95}},
        {"up", 15, {30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 85, 90, 95, 95, 95}},
        {"down", 6, {30, 25, 20, 15, 10, 5, 0}},
        {"down", 8, {30, 25, 20, 15, 10, 5, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        kvtest::Device dev;
        PlaceWav(dev, "KV_2011359.wav");
        PlaceWav(dev, "KV_20113597.wav");
        // The last volume is kept for the next recording played.
        auto r = RunOnGuardScreen(dev, kOpenRecordings + PlayItem("KV_2011359.wav") + Keys(c.key, c.times) +
                                           PlayItem("KV_20113597.wav"));
        ASSERT_EQ(r.exitCode, 0) << c.key << " x" << c.times << ": " << r.stderrText;
        std::vector<long long> expected = c.volumes;
        // The second recording sets the volume once more when it is played, at the value the keys
        // left.
        expected.push_back(c.volumes.back());
        EXPECT_EQ(Volumes(r), expected) << c.key << " x" << c.times;
        const Names story = Story(r);
        EXPECT_NE(std::find(story.begin(), story.end(), "B play " + std::to_string(c.volumes.back()) + " looping"),
                  story.end())
            << c.key << " x" << c.times;
    }
}

// With nothing loaded in the playback player the keys change nothing, not
// even the volume of the next Play.
TEST(RecordList, VolumeKeysWithNothingLoadedChangeNothing) {
    struct Case {
        const char* what;
        std::string before;
        std::string after;
        std::vector<long long> volumes;
    };
    // The last 30 in each row belongs to the final Play. Rows with two also played something
    // before the keys: a recording whose player Delete closed even though the answer was No, or a
    // text file that could not be loaded.
    const Case cases[] = {
        {"no recording played yet", kOpenRecordings, "", {30}},
        {"popup closed, nothing played", kOpenRecordings + kClose, kOpenRecordings, {30}},
        {"the player went with Delete", kOpenRecordings + PlayItem("KV_20113597.wav") + kDelete + kNo, "", {30, 30}},
        {"a file that is no sound", kOpenRecordings + PlayItem("notes.txt"), "", {30, 30}},
    };
    for (const Case& c : cases) {
        kvtest::Device dev;
        PlaceWav(dev, "KV_20113597.wav");
        std::ofstream(RecordFolder(dev) / "notes.txt") << "a note, not a sound\n";
        // Three up and one down do not cancel out: keys that wrongly counted would leave the next
        // Play at 40 instead of 30.
        auto r = RunOnGuardScreen(dev, c.before + Keys("up", 3) + Keys("down", 1) + "wait 300\n" + c.after +
                                           PlayItem("KV_20113597.wav"));
        ASSERT_EQ(r.exitCode, 0) << c.what << ": " << r.stderrText;
        EXPECT_EQ(Volumes(r), c.volumes) << c.what;
    }
}

// A recording stopped by Close stays loaded: the keys set the volume of the
// screen's playback, which the next Play keeps.
TEST(RecordList, VolumeKeysReachAStoppedRecordingWithThePopupClosed) {
    kvtest::Device dev;
    PlaceWav(dev, "KV_20113597.wav");
    auto r = RunOnGuardScreen(dev, kOpenRecordings + PlayItem("KV_20113597.wav") + kClose + Keys("up", 2) +
                                       kOpenRecordings + PlayItem("KV_20113597.wav"));
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    // 30 from the first Play, 35 and 40 from the keys while the popup is closed, and 40 again from
    // the second Play.
    EXPECT_EQ(Volumes(r), (std::vector<long long>{30, 35, 40, 40}));
}

// Guard mode on and off again starts the screen over, but the volume chosen
// for the recordings stays.
TEST(RecordList, TheVolumeOutlivesGuardModeOnAndOff) {
    kvtest::Device dev;
    PlaceWav(dev, "KV_20113597.wav");
    auto r = RunOnGuardScreen(dev, kOpenRecordings + PlayItem("KV_20113597.wav") + Keys("up", 2) + kClose +
                                       ArmGuard() + EnterPinOnBlackScreen() + kOpenRecordings +
                                       PlayItem("KV_20113597.wav"));
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    const auto forms = r.Forms();
    // Makes sure that guard mode really came on; otherwise an unchanged volume would say nothing
    // about outliving it.
    ASSERT_NE(std::find(forms.begin(), forms.end(), "BlackScreenForm"), forms.end());
    EXPECT_EQ(Volumes(r), (std::vector<long long>{30, 35, 40, 40}));
}

}  // namespace
