// What the tamper tests do to a phone's mocked services: python3-dbusmock's
// method on one of them and its arguments (the project's ModemManager mock,
// the stock upower and logind templates).
#pragma once

#include <string>

namespace kvtest::tamper {

inline const std::string kMock = "org.freedesktop.DBus.Mock";
inline const std::string kMM = "org.freedesktop.ModemManager1", kMMPath = "/org/freedesktop/ModemManager1";
inline const std::string kUPower = "org.freedesktop.UPower", kUPowerPath = "/org/freedesktop/UPower";
inline const std::string kLogind = "org.freedesktop.login1", kLogindPath = "/org/freedesktop/login1";
inline const std::string kAc = "/org/freedesktop/UPower/devices/mock_ac";

struct Act {
    std::string service, path, method, args;
};
inline const Act kPullSim{kMM, kMMPath, kMock + ".RemoveSim", "()"};
inline const Act kOtherSim{kMM, kMMPath, kMock + ".InsertSim", "('8900000000000000099',)"};
inline const Act kFlightMode{kMM, kMMPath, kMock + ".SetModemState", "(3,)"};
inline const Act kUnplug{kUPower, kUPowerPath, kMock + ".SetDeviceProperties",
                         "('" + kAc + "', {'Online': <false>})"};
inline const Act kPlugIn{kUPower, kUPowerPath, kMock + ".SetDeviceProperties", "('" + kAc + "', {'Online': <true>})"};
inline const Act kPowerOff{kLogind, kLogindPath, kMock + ".EmitSignal",
                           "('org.freedesktop.login1.Manager', 'PrepareForShutdown', 'b', [<true>])"};
inline const Act kPowerOffCalledOff{kLogind, kLogindPath, kMock + ".EmitSignal",
                                    "('org.freedesktop.login1.Manager', 'PrepareForShutdown', 'b', [<false>])"};

}  // namespace kvtest::tamper
