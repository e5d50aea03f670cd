// What ModemManager's answers mean: which modem to use, and what an error
// or a status report says for the person waiting on the text.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

namespace kv {

// ModemManager's names on the system bus.
namespace mm {
inline constexpr const char* kService = "org.freedesktop.ModemManager1";
inline constexpr const char* kRoot = "/org/freedesktop/ModemManager1";
inline constexpr const char* kModemIface = "org.freedesktop.ModemManager1.Modem";
inline constexpr const char* kMessagingIface = "org.freedesktop.ModemManager1.Modem.Messaging";
inline constexpr const char* kSmsIface = "org.freedesktop.ModemManager1.Sms";
}  // namespace mm

// What a D-Bus error from ModemManager means for the user; `retryable`
// unless no later attempt can mend it (the number, the permission): a missing
// SIM is worth waiting for, as another may be put in.
std::string ModemErrorReason(const std::string& errorName, const std::string& message, bool& retryable);

// What a status report's delivery state (TP-Status) says: 1 delivered,
// -1 failed for good, 0 not final yet (the network keeps trying, or unknown).
int DeliveryVerdict(unsigned state);

// Each object in GetManagedObjects' reply, in order: its path and its
// interfaces with their properties (a{sa{sv}}), borrowed for the call.
void EachManagedObject(GVariant* reply, const std::function<void(const char* path, GVariant* ifaces)>& each);

// From GetManagedObjects' reply: the first modem that offers Messaging
// (`path`), else in `why` what keeps the best one from it; `lasting` when
// that is a SIM card that cannot be used, which no wait mends.
void ChooseModem(GVariant* reply, std::string& path, std::string& why, bool& lasting);

}  // namespace kv
