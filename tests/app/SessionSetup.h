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

}  // namespace sessiontest
