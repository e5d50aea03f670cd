// The finger on the window's display: one press, moves only to new pixels,
// one release, wherever the button-up or a lost focus leaves it.
#include "device/sdl/Finger.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using kv::InputEvent;
using kv::sdl::Finger;
using kv::sdl::Point;

// Turns an event into text a case can spell out, such as "move 11,20"; "-" stands for no event.
std::string Show(const std::optional<InputEvent>& e) {
    if (!e) return "-";
    const char* kind = e->kind == InputEvent::Kind::Press     ? "press"
                       : e->kind == InputEvent::Kind::Move    ? "move"
                       : e->kind == InputEvent::Kind::Release ? "release"
                                                              : "?";
    return std::string(kind) + " " + std::to_string(e->x) + "," + std::to_string(e->y);
}

enum class Op { Down, Move, Up, Lost };
struct Step {
    Op op;
    // Not used by Op::Lost, which has no position of its own.
    Point at;
    std::string expected;
};

// One finger lives through all the steps, so each result depends on those before it. Every step
// adds an entry, even when it tells nothing, which keeps the results in line with the expected
// list.
std::vector<std::string> Play(const std::vector<Step>& steps) {
    Finger f;
    std::vector<std::string> got;
    for (const Step& s : steps) {
        switch (s.op) {
            case Op::Down: got.push_back(Show(f.Down(s.at))); break;
            case Op::Move: got.push_back(Show(f.MoveTo(s.at))); break;
            case Op::Up: got.push_back(Show(f.Up(s.at))); break;
            // Without a point the release comes at the last position: after a press at 5,5 and a
            // move to 6,7 it reads "release 6,7".
            case Op::Lost: got.push_back(Show(f.Up())); break;
        }
    }
    return got;
}

TEST(WindowFinger, GivesOnePressMovesToNewPixelsAndOneRelease) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"a drag",
         {{Op::Down, {10, 20}, "press 10,20"},
          {Op::Move, {10, 20}, "-"},  // the same pixel: nothing new to tell
          {Op::Move, {11, 20}, "move 11,20"},
          {Op::Move, {-3, 405}, "move -3,405"},  // dragged off the display
          {Op::Up, {12, 22}, "release 12,22"}}},
        {"the focus lost mid-drag lifts it where it was",
         {{Op::Down, {5, 5}, "press 5,5"}, {Op::Move, {6, 7}, "move 6,7"}, {Op::Lost, {}, "release 6,7"}}},
        {"nothing is down", {{Op::Move, {1, 1}, "-"}, {Op::Up, {1, 1}, "-"}, {Op::Lost, {}, "-"}}},
        {"once lifted, a second button-up tells nothing",
         {{Op::Down, {1, 2}, "press 1,2"},
          {Op::Up, {1, 2}, "release 1,2"},
          {Op::Lost, {}, "-"},
          {Op::Move, {3, 3}, "-"}}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> expected;
        for (const Step& s : c.steps) expected.push_back(s.expected);
        // Comparing whole lists also catches an event too many or one at the wrong step.
        EXPECT_EQ(Play(c.steps), expected) << c.name;
    }
}

TEST(WindowFinger, ASecondTouchWhileOneIsDownIsIgnored) {
    Finger f;
    EXPECT_FALSE(f.IsAnother(7));  // nothing down: any finger may press
    f.Down({50, 60}, 7);
    // The finger that is already down is not another one, so its own moves and release can still
    // get through.
    EXPECT_FALSE(f.IsAnother(7));
    EXPECT_TRUE(f.IsAnother(8));
    EXPECT_TRUE(f.IsAnother(Finger::kMouse));
    // Lifting forgets which finger it was, so 8, refused a moment ago, may now press.
    f.Up();
    EXPECT_FALSE(f.IsAnother(8));
    f.Down({1, 1});  // the mouse
    // A touch numbered 0 must still differ from the mouse, so the mouse's id cannot be 0.
    EXPECT_TRUE(f.IsAnother(0));
}

}  // namespace
