// The launcher's command line.
#pragma once

#include <string>
#include <vector>

namespace kv::launcher {

struct Options {
    std::string dataDir;
    std::string contactsFile;
    std::string clock;  // "YYYY-MM-DD hh:mm[:ss]", empty: now
    bool headless = false;
    std::string scriptFile;
    std::string logFile;
    std::string shotsDir;
    std::string micFile;
    std::string resourceDir;
    std::string appModule;
    std::string location;  // "" (the device's own) | "none" | "geoclue" | "modem" | "auto"
    std::string sms;  // "modemmanager", empty: the outbox file
    std::string accel;   // "" | "iio" | "iio:SYSFS_ROOT"
    std::string power;   // "" | "logind"
    std::string device;  // "" | "phone"
    std::string tamper;  // "" (all with the phone device, else none) | "none" | "sim,modem,charger,power"
    int scale = 0;       // 1..4 display pixels per application pixel; 0: the device's own choice
    bool help = false;
};

// Parses argv; on failure returns false with a one-line message.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

// "YYYY-MM-DD hh:mm[:ss]" as local wall time written as if it were UTC.
bool ParseClock(const std::string& text, long long& epochSec);
// Now, as local wall time written as if it were UTC.
long long LocalNowAsUtc();

std::string DefaultDataDir();
extern const char* const kUsage;

}  // namespace kv::launcher
