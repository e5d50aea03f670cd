// The tests' own bus leaves nothing behind: every process that was on it
// (whoever started it) and the daemon are gone and reaped, the addresses are
// what they were, the folder is removed.
#include "support/PrivateBus.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

// Neither running nor waiting to be reaped.
bool Gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "(unset)";
}

TEST(PrivateBus, EverythingOnItIsStoppedAndTheAddressesPutBack) {
    kvtest::ScopedEnv machine("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/machine-bus");
    pid_t daemon = 0, started = 0, other = 0;
    std::filesystem::path dir;
    {
        kvtest::PrivateBus bus;
        ASSERT_TRUE(bus.Up());
        EXPECT_EQ(Env("DBUS_SYSTEM_BUS_ADDRESS"), bus.Address());
        EXPECT_EQ(Env("DBUS_SESSION_BUS_ADDRESS"), bus.Address());
        daemon = bus.OwnerPid("org.freedesktop.DBus");
        std::string error;
        ASSERT_TRUE(bus.Start({"/usr/bin/python3", "-m", "dbusmock", "org.kelvora.Started", "/", "org.kelvora.Mock"},
                              "org.kelvora.Started", error))
            << error;
        started = bus.OwnerPid("org.kelvora.Started");
        // One the bus did not start (as a service starts a helper).
        other = kvtest::Spawn({"/usr/bin/python3", "-m", "dbusmock", "org.kelvora.Other", "/", "org.kelvora.Mock"});
        ASSERT_GT(other, 0);
        for (int i = 0; i < 400 && bus.OwnerPid("org.kelvora.Other") != other; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        ASSERT_EQ(bus.OwnerPid("org.kelvora.Other"), other) << bus.Log();
        dir = bus.Dir();
        EXPECT_TRUE(std::filesystem::exists(dir));
    }
    EXPECT_GT(daemon, 0);
    EXPECT_GT(started, 0);
    for (pid_t pid : {daemon, started, other}) EXPECT_TRUE(Gone(pid)) << pid;
    EXPECT_EQ(Env("DBUS_SYSTEM_BUS_ADDRESS"), "unix:path=/nonexistent/machine-bus");
    EXPECT_FALSE(std::filesystem::exists(dir));
}

TEST(PrivateBus, AProgramThatEndsBeforeOwningItsNameSaysWhy) {
    kvtest::PrivateBus bus;
    std::string error;
    EXPECT_FALSE(bus.Start({"/usr/bin/python3", "-c", "import sys; sys.exit('no modem here')"}, "org.kelvora.Never",
                           error));
    EXPECT_NE(error.find("ended before owning org.kelvora.Never"), std::string::npos) << error;
    EXPECT_NE(error.find("no modem here"), std::string::npos) << error;
}

}  // namespace
