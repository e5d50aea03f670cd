// A guard session run in-process on the test device, without its screen:
// the alarm sound installed, a store with one contact, and the session begun
// on what the store holds.
#pragma once

#include "GuardSession.h"
#include "SettingsStore.h"
#include "support/StoreFixture.h"
#include "support/TestDevice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace sessiontest {

inline void BeginOnOneContact(kvtest::TestDevice& dev, SettingsStore& store, GuardSession& session,
                              const kvtest::SettingsRow& row = {}) {
    namespace fs = std::filesystem;
    fs::create_directories(dev.ResourcePath("Res/mp3"));
    fs::copy_file(fs::path(KV_SOURCE_DIR) / "Res/mp3/alert_sound.mp3", dev.ResourcePath("Res/mp3/alert_sound.mp3"));
    ASSERT_TRUE(kvtest::WriteStore(dev.HomeDir() / "kelvora.db", kvtest::StoreSql(row, {{"Mia", "+15550100"}})));
    SettingsStore::Settings settings;
    ASSERT_EQ(store.ReadSettings(settings), SettingsStore::Found::ROWS);
    session.UseSettings(settings);
    session.Begin();
}

inline bool Has(const std::string& line, const std::string& part) { return line.find(part) != std::string::npos; }

// The log lines of kind `ev` with this `op`.
inline std::vector<std::string> Ops(const kvtest::TestDevice& dev, const std::string& ev, const std::string& op) {
    std::vector<std::string> out;
    for (const auto& line : dev.LogLines(ev))
        if (Has(line, "\"op\":\"" + op + "\"")) out.push_back(line);
    return out;
}

// The device time of an event-log line, in milliseconds.
inline long long Time(const std::string& line) {
    const auto at = line.find("\"t\":");
    return at == std::string::npos ? -1 : std::stoll(line.substr(at + 4));
}

}  // namespace sessiontest
