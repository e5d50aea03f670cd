// The manual page that the package installs tells of every option the
// program's own --help lists.
#include "support/Files.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <set>
#include <string>

namespace {

std::string HelpText() {
    std::string out;
    std::FILE* p = ::popen((std::string("'") + KV_KELVORA_BIN + "' --help 2>&1").c_str(), "r");
    if (!p) return out;
    char buf[512];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    EXPECT_EQ(::pclose(p), 0) << out;
    return out;
}

// The names after each `dash dash` in `text`: "--data" gives "data".
std::set<std::string> Options(const std::string& text, const std::string& dashDash) {
    std::set<std::string> found;
    for (std::size_t at = text.find(dashDash); at != std::string::npos; at = text.find(dashDash, at + 1)) {
        std::size_t end = at + dashDash.size();
        while (end < text.size() && (std::islower(static_cast<unsigned char>(text[end])) || text[end] == '-')) ++end;
        if (end > at + dashDash.size()) found.insert(text.substr(at + dashDash.size(), end - at - dashDash.size()));
    }
    return found;
}

TEST(ManualPage, NamesEveryOptionTheHelpLists) {
    const std::set<std::string> listed = Options(HelpText(), "--");
    ASSERT_GE(listed.size(), 5u) << "--help lists hardly any option";
    // roff writes a dash as \- ; the page names an option as \-\-name.
    const std::string page = kvtest::ReadAll(std::string(KV_SOURCE_DIR) + "/packaging/kelvora.1");
    ASSERT_FALSE(page.empty());
    const std::set<std::string> described = Options(page, "\\-\\-");
    for (const std::string& option : listed)
        EXPECT_TRUE(described.count(option)) << "packaging/kelvora.1 does not name --" << option;
}

}  // namespace
