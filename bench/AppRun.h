// The whole application in this process on the headless device: a script
// brings it to a screen, then a benchmark loop runs with that screen up.
#pragma once

#include "support/Headless.h"

#include <functional>
#include <string>

namespace kvbench {

// The settings store as a set-up user has it: a PIN (1234, or as stored in
// `password`), the emergency contacts named, the guard screen's notice off.
void WriteStore(const kvtest::Device& dev, int storedContacts = 1, const std::string& password = "1234");
// contacts.vcf in the data folder with `contacts` cards, "Contact 0" ... in order.
void WriteBook(const kvtest::Device& dev, int contacts);

// `count` empty recordings in the recordings folder, "KV_20110301.wav" ... in order.
void WriteRecordings(const kvtest::Device& dev, int count);

struct AppRunResult {
    bool ok = false;         // the application ran, the script did not fail
    long frames = 0;         // frames put on the display
};

// Runs the application on `script` (lines as the launcher reads them) in
// `dev`'s data folder; when the script has ended and before the application does, calls
// `atEnd` (may be empty) with the last screen still up.
// `scale`: display pixels per application pixel, as `--scale` gives.
AppRunResult RunApp(const kvtest::Device& dev, const std::string& script,
                    const std::function<void()>& atEnd = {}, int scale = 1);

// Script pieces that reach a screen from the home screen of a set-up store.
extern const char* const kTypePin1234;
extern const char* const kToGuard;

}  // namespace kvbench
