// What the platform keeps between frames (laid-out text, drawn windows,
// buttons and list rows) never shows a stale picture: after a change the
// screen shows the new state, back in an earlier state it shows exactly what
// it showed then, and a state reached through others looks as it does when
// reached directly. At scale 1 and 3.
#include "StoreSetup.h"
#include "support/Places.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

using kvtest::Device;
using kvtest::MakeStore;
using kvtest::Shot;
using places::Tap;
namespace myinfo = places::myinfo;
namespace pin = places::pin;

namespace {

const char* const kClock = "2026-12-21 09:30";
const std::string kPersonalInfo = "wait 100\n" + Tap(places::home::PersonalInfo) + "wait 300\n";
// Password on Personal Info: the PIN set-up screen, its prompt gone.
const std::string kPinSetup = kPersonalInfo + Tap(myinfo::Password) + "wait 1300\n";
std::string Digit(char d) { return Tap(pin::Digit(d)) + "wait 100\n"; }
const std::string kAlertSounds = kPersonalInfo + Tap(myinfo::Sounds) + "wait 300\n";
std::string Choose(const std::string& sound) { return "tap-button " + sound + "\nwait 500\n"; }
std::string TypeMessage(const std::string& text) {
    return Tap(myinfo::MessageField) + "wait 100\ntype " + text + "\nkeypad done\nwait 100\n";
}
const std::string kMessage = kPersonalInfo + Tap(myinfo::Message) + "wait 300\n";

// The picker over a book of a few contacts ("Contact 0" ...).
const std::string kPicker = "wait 100\nrequest 104\nwait 100\n";
std::string Tick(const std::string& name) { return "tap-item " + name + "\nwait 100\n"; }
void UseBook(Device& dev, std::vector<std::string>& options) {
    const auto path = dev.Data() / "book.vcf";
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < 12; ++i)
        out << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Contact " << i << "\r\nTEL;TYPE=CELL:+1555010" << i
            << "\r\nEND:VCARD\r\n";
    options.insert(options.end(), {"--contacts", path.string()});
}

struct Case {
    const char* what;
    std::string toFirst;   // to the first state, from the start
    std::string toSecond;  // from the first state to a different one
    std::string back;      // from the second state back to the first ("": no way back)
    std::string direct;    // to the second state without passing the first ("": none)
};

const std::vector<Case> kCases{
    {"PIN digits typed and cleared", kPinSetup, Digit('1') + Digit('2'), Tap(pin::Back()) + "wait 100\n", ""},
    {"another alert sound chosen and the first again", kAlertSounds + Choose("Fire alarm"), Choose("Police siren"),
     Choose("Fire alarm"), ""},
    {"a picker row ticked and unticked", kPicker, Tick("Contact 2"), Tick("Contact 2"), ""},
    {"the message's text made longer", kMessage + TypeMessage("Help"), TypeMessage("me"), "",
     kMessage + TypeMessage("Helpme")},
};

// Where two shots of one size differ, for the failure message.
std::string Differences(const Shot& a, const Shot& b) {
    int n = 0, x0 = a.Width(), y0 = a.Height(), x1 = -1, y1 = -1;
    for (int y = 0; y < a.Height() && y < b.Height(); ++y)
        for (int x = 0; x < a.Width() && x < b.Width(); ++x)
            if (a.Pixel(x, y) != b.Pixel(x, y)) {
                ++n;
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    return std::to_string(n) + " pixels differ in (" + std::to_string(x0) + "," + std::to_string(y0) + ")-(" +
           std::to_string(x1) + "," + std::to_string(y1) + ")";
}

class RedrawKept : public ::testing::TestWithParam<int> {};

TEST_P(RedrawKept, AChangedScreenShowsItsNewStateAndAnEarlierOneAsItWas) {
    const int scale = GetParam();
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.what) + " at scale " + std::to_string(scale));
        Device dev;
        // One wall clock for every run: the indicator bar's minute is in each shot.
        dev.options = {"--scale", std::to_string(scale), "--clock", kClock};
        UseBook(dev, dev.options);
        MakeStore(dev);
        std::string script = c.toFirst + "shot first.png\n" + c.toSecond + "shot second.png\n";
        if (!c.back.empty()) script += c.back + "shot back.png\n";
        auto r = dev.Run(script);
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        Shot first(dev.Shots() / "first.png"), second(dev.Shots() / "second.png");
        ASSERT_TRUE(first.Ok() && second.Ok());
        EXPECT_EQ(first.Width(), 240 * scale);
        EXPECT_FALSE(second.SameAs(first)) << "the change did not show";
        if (!c.back.empty()) {
            Shot back(dev.Shots() / "back.png");
            EXPECT_TRUE(back.SameAs(first)) << "the earlier state looks different the second time: "
                                            << Differences(back, first);
        }
        if (!c.direct.empty()) {
            Device fresh;
            fresh.options = {"--scale", std::to_string(scale), "--clock", kClock};
            UseBook(fresh, fresh.options);
            MakeStore(fresh);
            auto d = fresh.Run(c.direct + "shot direct.png\n");
            ASSERT_EQ(d.exitCode, 0) << d.stderrText;
            Shot direct(fresh.Shots() / "direct.png");
            EXPECT_TRUE(second.SameAs(direct)) << "what was shown before is left in the picture: "
                                                << Differences(second, direct);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, RedrawKept, ::testing::Values(1, 3),
                         [](const ::testing::TestParamInfo<int>& i) { return std::string(i.param == 1 ? "x1" : "x3"); });

}  // namespace
