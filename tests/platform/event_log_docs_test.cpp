// docs/event-log.md is what the tests and outside tools read the log by:
// every event kind the code writes has an example line there, and every
// example there is of a kind the code still writes.

#include "support/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using kvtest::ReadAll;

namespace {

// One Scan gathers the results of many source texts. A kind written in several places is kept
// once, while each call whose kind could not be read adds its own entry to the problems.
struct Scan {
    std::set<std::string> kinds;
    std::vector<std::string> problems;  // "where: what"
};

// The kinds passed to the event log's Write in one source text. The kind is
// always a literal at the call, so that this scan (and a reader) finds it.
void ScanSource(const std::string& text, const std::string& where, Scan& scan) {
    // The match is on plain text, so "rt.log.Write(" is found through its tail. "EventLog::Write("
    // holds neither spelling, which keeps the definition out of the result.
    for (const std::string call : {"log.Write(", "log->Write("}) {
        for (std::size_t at = text.find(call); at != std::string::npos; at = text.find(call, at + 1)) {
            std::size_t i = at + call.size();
            while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
            // npos stands for three cases here: the text ran out after the bracket, the first
            // argument does not begin with a quote, or the quote is never closed.
            const std::size_t end = i < text.size() && text[i] == '"' ? text.find('"', i + 1) : std::string::npos;
            if (end == std::string::npos) {
                const auto line = std::count(text.begin(), text.begin() + static_cast<long>(at), '\n') + 1;
                scan.problems.push_back(where + ":" + std::to_string(line) + ": the event kind is not a literal");
                continue;
            }
            // For log.Write("form", i is on the opening quote and end on the closing one, so the
            // length end - i - 1 is 4 and the kind is form.
            scan.kinds.insert(text.substr(i + 1, end - i - 1));
        }
    }
}

// The kinds of the example lines in the document: each `"ev":"KIND"`.
std::set<std::string> DocumentedKinds(const std::string& text) {
    // The key takes in the value's opening quote, so an example written with a space after the
    // colon is not found.
    const std::string key = "\"ev\":\"";
    std::set<std::string> kinds;
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        const std::size_t begin = at + key.size();
        const std::size_t end = text.find('"', begin);
        if (end != std::string::npos) kinds.insert(text.substr(begin, end - begin));
    }
    return kinds;
}

// The iterator throws when one of the three folders does not exist, so a renamed folder shows up
// as a failed test. The tests folder is not walked, which keeps the sample calls below from
// counting as written kinds.
Scan ScanTree(const fs::path& root) {
    Scan scan;
    for (const char* folder : {"platform", "launcher", "src"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const auto ext = entry.path().extension();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            ScanSource(ReadAll(entry.path()), fs::relative(entry.path(), root).string(), scan);
        }
    }
    return scan;
}

std::string Join(const std::set<std::string>& items) {
    std::string out;
    for (const auto& s : items) out += (out.empty() ? "" : ", ") + s;
    return out;
}

// The two scanners are tried on fixed strings first, so a failure here points at the scan and not
// at the document.
TEST(EventLogDocsTest, ScanFindsEveryFormOfCall) {
    const struct {
        const char* name;
        std::string source;
        std::set<std::string> kinds;
        std::size_t problems;
    } cases[] = {
        {"fields", "rt.log.Write(\"form\", \"\\\"name\\\":\" + q);", {"form"}, 0},
        {"no fields", "Runtime::Get().log.Write(\"guard_suspended\");", {"guard_suspended"}, 0},
        {"kind on the next line", "kv::Runtime::Get().log.Write(\n        \"trace\", f);", {"trace"}, 0},
        {"through a pointer", "log->Write(\"exit\", c);", {"exit"}, 0},
        {"two calls", "log.Write(\"a\"); x(); log.Write(\"b\", y);", {"a", "b"}, 0},
        {"the definition is no call", "void EventLog::Write(const std::string& ev) {}", {}, 0},
        {"a kind the scan cannot read", "rt.log.Write(kind, fields);", {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scan scan;
        ScanSource(c.source, "x.cpp", scan);
        EXPECT_EQ(scan.kinds, c.kinds);
        EXPECT_EQ(scan.problems.size(), c.problems);
    }
    EXPECT_EQ(DocumentedKinds("    {\"t\":0,\"ev\":\"form\",\"name\":\"MainForm\"}\n`{\"ev\":\"sms_sent\"}`"),
              (std::set<std::string>{"form", "sms_sent"}));
}

TEST(EventLogDocsTest, EveryKindWrittenIsDocumentedAndNoOther) {
    const fs::path root(KV_SOURCE_DIR);
    const Scan scan = ScanTree(root);
    // ADD_FAILURE does not end the test, so all unreadable calls are listed in one run along with
    // the differences found below.
    for (const auto& p : scan.problems) ADD_FAILURE() << p;
    // Without this check, an empty scan and a document without examples would agree with each
    // other and pass.
    ASSERT_FALSE(scan.kinds.empty()) << "no event log writes found under " << root;

    const fs::path doc = root / "docs" / "event-log.md";
    ASSERT_TRUE(fs::exists(doc)) << doc;
    const std::set<std::string> documented = DocumentedKinds(ReadAll(doc));

    // The two sets are compared in both directions: a kind in the code alone lands in
    // undocumented, a kind in the document alone in gone.
    std::set<std::string> undocumented, gone;
    for (const auto& k : scan.kinds)
        if (!documented.count(k)) undocumented.insert(k);
    for (const auto& k : documented)
        if (!scan.kinds.count(k)) gone.insert(k);
    EXPECT_TRUE(undocumented.empty()) << "written but with no example line {\"t\":..,\"ev\":\"KIND\",...} in "
                                      << doc << ": " << Join(undocumented);
    EXPECT_TRUE(gone.empty()) << "documented in " << doc << " but written nowhere: " << Join(gone);
}

}  // namespace
