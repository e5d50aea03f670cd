/*
 * Reads the command line into Options and supplies the default data folder and start time.
 * ParseOptions walks the arguments once, then checks what depends on several options or on a
 * finished value, and stops at the first problem with a message. ParseClock serves it as a check
 * and is called again by main for the value. ParseClock and LocalNowAsUtc count seconds on the
 * same scale, so either can set the start of the clock.
 */
#include "Options.h"

#include "device/phone/TamperWatch.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace kv::launcher {

// Written by hand: an option added to ParseOptions has to be added here too.
const char* const kUsage =
    "usage: kelvora [--data DIR] [--contacts FILE.vcf] [--clock \"YYYY-MM-DD hh:mm[:ss]\"]\n"
    "               [--headless --script FILE [--log FILE.jsonl] [--shots DIR] [--mic FILE.wav]]\n"
    "               [--location none|geoclue|modem|auto]\n"
    "               [--resources DIR] [--app MODULE.so] [--sms modemmanager]\n"
    "               [--device phone] [--accel iio[:SYSFS_ROOT]] [--power logind]\n"
    "               [--tamper sim,modem,charger,power|none]\n"
    "               [--scale N]\n";

namespace {

// An empty choice is refused as well, although an empty Options::location, left by not giving the
// option, means the device's own source.
bool IsLocationChoice(const std::string& choice, std::string& error) {
    for (const char* known : {"none", "geoclue", "modem", "auto"})
        if (choice == known) return true;
    error = "--location wants none, geoclue, modem or auto, not \"" + choice + "\"";
    return false;
}

}  // namespace

// Values go straight into `o`, so after a failure it holds whatever was read up to then. When an
// option is repeated, the last value stays.
bool ParseOptions(const std::vector<std::string>& args, Options& o, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument whatever it looks like: "--data --headless" names a folder
        // "--headless". Moving `i` on keeps the loop from reading the value as an option.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = "option " + a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        if (a == "--data") { if (!value(o.dataDir)) return false; }
        else if (a == "--contacts") { if (!value(o.contactsFile)) return false; }
        else if (a == "--clock") { if (!value(o.clock)) return false; }
        else if (a == "--headless") { o.headless = true; }
        else if (a == "--script") { if (!value(o.scriptFile)) return false; }
        else if (a == "--log") { if (!value(o.logFile)) return false; }
        else if (a == "--shots") { if (!value(o.shotsDir)) return false; }
        else if (a == "--mic") { if (!value(o.micFile)) return false; }
        else if (a == "--resources") { if (!value(o.resourceDir)) return false; }
        else if (a == "--app") { if (!value(o.appModule)) return false; }
        else if (a == "--location") { if (!value(o.location) || !IsLocationChoice(o.location, error)) return false; }
        else if (a == "--sms") {
            if (!value(o.sms)) return false;
            if (o.sms != "modemmanager") {
                error = "--sms takes modemmanager, not \"" + o.sms + "\"";
                return false;
            }
        }
        else if (a == "--accel") { if (!value(o.accel)) return false; }
        else if (a == "--power") { if (!value(o.power)) return false; }
        else if (a == "--device") { if (!value(o.device)) return false; }
        else if (a == "--tamper") {
            if (!value(o.tamper)) return false;
            kv::phone::TamperKinds kinds;
            // Only the check counts here; `kinds` is dropped and Backends parses the stored text
            // again.
            if (!kv::phone::ParseTamperList(o.tamper, kinds, error)) return false;
        }
        else if (a == "--scale") {
            std::string n;
            if (!value(n)) return false;
            // The size test comes first, so n[0] is read only from a one-character text; "" and
            // "10" are both refused. The digit is then turned into its number, '3' - '0' being 3.
            if (n.size() != 1 || n[0] < '1' || n[0] > '4') {
                error = "--scale wants 1, 2, 3 or 4, not \"" + n + "\"";
                return false;
            }
            o.scale = n[0] - '0';
        }
        else if (a == "--help" || a == "-h") { o.help = true; }
        else {
            error = "unknown option " + a;
            return false;
        }
    }
    // Checked after the walk, so --script may come before --headless. These checks apply with
    // --help too.
    if (o.headless && o.scriptFile.empty()) {
        error = "--headless needs --script FILE";
        return false;
    }
    if (!o.headless && !o.scriptFile.empty()) {
        error = "--script needs --headless";
        return false;
    }
    // A size of 4 is a bare "iio:" with no root behind it. An empty value passes as if the option
    // had not been given.
    if (!o.accel.empty() && o.accel != "iio" && (o.accel.rfind("iio:", 0) != 0 || o.accel.size() == 4)) {
        error = "--accel wants iio or iio:SYSFS_ROOT, not \"" + o.accel + "\"";
        return false;
    }
    if (!o.power.empty() && o.power != "logind") {
        error = "--power wants logind, not \"" + o.power + "\"";
        return false;
    }
    if (!o.device.empty() && o.device != "phone") {
        error = "--device wants phone, not \"" + o.device + "\"";
        return false;
    }
    if (!o.clock.empty()) {
        long long s = 0;
        // `s` is thrown away; main parses the text again and can ignore the result because it
        // passed here.
        if (!ParseClock(o.clock, s)) {
            error = "--clock wants \"YYYY-MM-DD hh:mm[:ss]\", not \"" + o.clock + "\"";
            return false;
        }
    }
    return true;
}

bool ParseClock(const std::string& text, long long& epochSec) {
    int y, mo, d, h, mi, s = 0;
    char tail = 0;
    // The last %c catches anything after the seconds: "10:30:15" gives 6 and "10:30:15x" gives 7.
    // Fewer than 5 means that the date, hour or minute is incomplete.
    int n = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail);
    if (n == 7 || n < 5) return false;
    // Both "10:30" and "10:30x" stop at 5 above, as neither has the second colon. This scan tells
    // them apart, since the "x" makes it return 6. The seconds stay 0.
    if (n == 5) {
        char t2 = 0;
        if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d%c", &y, &mo, &d, &h, &mi, &t2) != 5) return false;
    }
    if (y < 1970 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 ||
        s < 0 || s > 59)
        return false;
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // timegm reads the fields as UTC, so the machine's time zone does not shift them. It also
    // rolls impossible days over: 31 February 2023 becomes 3 March, which the comparison with
    // `back` then refuses.
    const time_t t = timegm(&tm);
    std::tm back{};
    gmtime_r(&t, &back);
    if (back.tm_mday != d || back.tm_mon != mo - 1) return false;  // e.g. 31 February
    // Written only on success, so a caller's earlier value survives a bad text.
    epochSec = t;
    return true;
}

long long LocalNowAsUtc() {
    const time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_gmtoff is the seconds east of UTC, daylight saving included. At two hours east, 10:00 UTC
    // gets 7200 added and reads as 12:00, the local wall time.
    return static_cast<long long>(now) + local.tm_gmtoff;
}

// A variable that is set but empty counts as missing. The last resort is relative to the working
// directory.
std::string DefaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/kelvora";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/kelvora";
    return ".kelvora";
}

}  // namespace kv::launcher
