// tools/drill: the table of what guard mode makes of recorded movement, from
// the real launcher.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct Output {
    // Stays -1 when the tool could not be started or did not exit by itself, which matches neither
    // of the statuses the tests expect.
    int status = -1;
    std::string text;  // stdout and stderr
};

// The command goes through a shell and args is pasted in as it stands, so callers put each path in
// single quotes, as Fixture does.
Output Drill(const std::string& args) {
    const std::string cmd = std::string("'") + KV_SOURCE_DIR + "/tools/drill' --kelvora '" + KV_KELVORA_BIN + "' " +
                            args + " 2>&1";
    Output out;
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.text.append(buf, n);
    // Called once the output has been read to its end; it waits for the tool and returns its wait
    // status, which still has to be decoded.
    const int rc = pclose(p);
    out.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

std::string Fixture(const std::string& name) {
    return "'" + std::string(KV_SOURCE_DIR) + "/tests/app/traces/" + name + "'";
}

TEST(Drill, PrintsTheFirstAlarmPerTraceModeAndLevel) {
    const Output out = Drill(Fixture("still-upright.csv") + " " + Fixture("flat-then-lifted.csv"));
    EXPECT_EQ(out.status, 0) << out.text;
    EXPECT_EQ(out.text,
              "trace                 mode               High      Normal    Low\n"
              "still-upright.csv     Sleeping Mode      never     never     never\n"
              "still-upright.csv     Wallet Protection  never     never     never\n"
              "flat-then-lifted.csv  Sleeping Mode      1000 ms   1000 ms   1000 ms\n"
              "flat-then-lifted.csv  Wallet Protection  1000 ms   1000 ms   1000 ms\n");
}

TEST(Drill, ABadTraceIsToldWithItsLineAndNothingRuns) {
    const std::filesystem::path bad =
        std::filesystem::temp_directory_path() / ("kv-drill-bad-" + std::to_string(getpid()) + ".csv");
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the tool reads it. Its third line, counting the header, has three values instead of four.
    std::ofstream(bad) << "t_ms,x,y,z\n0,0,0,1\n50,0,0\n";
    const Output out = Drill(Fixture("still-flat.csv") + " '" + bad.string() + "'");
    std::filesystem::remove(bad);
    EXPECT_EQ(out.status, 2) << out.text;
    // The table of the good trace came first; the bad one is named with its line.
    EXPECT_EQ(out.text.rfind("trace ", 0), 0u) << out.text;
    EXPECT_NE(out.text.find("Wallet Protection  never     never     never\n"), std::string::npos) << out.text;
    EXPECT_NE(out.text.find(bad.string() + ": line 3: want t_ms,x,y,z"), std::string::npos) << out.text;
    // In the table a trace's name is followed by at least two spaces, in the error by a colon, so
    // this finds only a table row for the bad trace.
    EXPECT_EQ(out.text.find("kv-drill-bad-" + std::to_string(getpid()) + ".csv  "), std::string::npos) << out.text;
}

}  // namespace
