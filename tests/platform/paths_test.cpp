/*
 * Checks how kv::Paths::Resolve turns an application path into a real one. The first folder of the
 * path picks the root, the rest is normalised below it, and a path that climbs above its root or
 * names none gives nullopt. The same rules are then tried through the Osp String overload and with
 * untidy or empty root folders.
 */
#include "core/Runtime.h"

#include <osp/base.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// "/Home" is replaced by homeDir, while "/res" and "/Res" stay in the result below resourceDir:
// "/Home/x" becomes "/data/home/x" but "/res/x" becomes "/opt/kelvora/res/x".
kv::Paths Sample() {
    kv::Paths p;
    p.homeDir = "/data/home";
    p.resourceDir = "/opt/kelvora";
    p.dataDir = "/data";
    return p;
}

TEST(PathsTest, ResolvesTheThreeRootsAndNormalises) {
    const kv::Paths paths = Sample();
    const struct {
        std::string app;
        std::string real;
    } cases[] = {
        {"/Home", "/data/home"},
        {"/Home/", "/data/home"},
        {"/Home/kelvora.db", "/data/home/kelvora.db"},
        {"/Home/Record/KV_20113597.wav", "/data/home/Record/KV_20113597.wav"},
        {"/Home//Record/./KV_1.wav", "/data/home/Record/KV_1.wav"},
        {"/Home/Record/../kelvora.db", "/data/home/kelvora.db"},
        {"/Home/Record/..", "/data/home"},
        {"/res/image240/main_bg.png", "/opt/kelvora/res/image240/main_bg.png"},
        {"/Res/mp3/alert_sound.mp3", "/opt/kelvora/Res/mp3/alert_sound.mp3"},
        {"/res/image240/../image240/a.png", "/opt/kelvora/res/image240/a.png"},
        {"/Home/...", "/data/home/..."},  // just a name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.app);
        EXPECT_EQ(paths.Resolve(c.app), std::optional<std::string>(c.real));
    }
}

// Depth is judged at each step, not on the final path: in "/res/a/../../Res/x" the second ".."
// already stands above the root. Root names match whole and by case, so "/Homework/x" and
// "/home/kelvora.db" have no root.
TEST(PathsTest, RefusesPathsThatLeaveTheirRootOrHaveNone) {
    const kv::Paths paths = Sample();
    for (const std::string& app : {
             std::string(""),
             std::string("Home/kelvora.db"),
             std::string("kelvora.db"),
             std::string("/Home/.."),
             std::string("/Home/../etc/passwd"),
             std::string("/Home/Record/../../kelvora.db"),
             std::string("/res/../../x"),
             std::string("/res/a/../../Res/x"),  // leaves, even if it comes back
             std::string("/Res/.."),
             std::string("/etc/passwd"),
             std::string("/home/kelvora.db"),
             std::string("/RES/x"),
             std::string("/Homework/x"),
             std::string("/./Home/x"),
             std::string("/../Home/x"),
             std::string("/"),
             std::string("/Home/a\0b", 9),
         }) {
        SCOPED_TRACE(app);
        EXPECT_EQ(paths.Resolve(app), std::nullopt);
    }
}

TEST(PathsTest, StringPathsAndFolderSettings) {
    kv::Paths paths = Sample();
    // The real path is UTF-8 whatever the width of the source characters: U+00EB becomes the two
    // bytes C3 AB and U+1F600 the four bytes F0 9F 98 80. The space is kept.
    EXPECT_EQ(paths.Resolve(Osp::Base::String(L"/Home/Zo\u00EB \U0001F600.wav")),
              std::optional<std::string>("/data/home/Zo\xC3\xAB \xF0\x9F\x98\x80.wav"));
    // The explicit length of 9 keeps the embedded NUL and the "b" after it. Without it the literal
    // would end at "/Home/a", which resolves.
    EXPECT_EQ(paths.Resolve(Osp::Base::String::FromUtf16(std::u16string(u"/Home/a\0b", 9))),
              std::nullopt);
    EXPECT_EQ(paths.Resolve(Osp::Base::String(L"/Home/../x")), std::nullopt);

    paths.homeDir = "/data/home/";
    paths.resourceDir = "/opt/kelvora//";
    EXPECT_EQ(paths.Resolve("/Home/x"), std::optional<std::string>("/data/home/x"));
    EXPECT_EQ(paths.Resolve("/res/x"), std::optional<std::string>("/opt/kelvora/res/x"));

    // Not set up: nothing resolves rather than landing in the current folder.
    paths.homeDir.clear();
    EXPECT_EQ(paths.Resolve("/Home/kelvora.db"), std::nullopt);
}

}  // namespace
