// SMS through ModemManager on the system bus (GDBus). Every call is
// asynchronous on a GLib context of the transport's own, which the event
// source runs between inputs (Dispatch): the loop never blocks. Outcomes are
// posted to the loop at the modal level of the send that asked.
#pragma once

#include "device/Device.h"

#include <memory>
#include <string>

namespace kv {

class ModemManagerSms : public ISmsTransport {
public:
    // Starts connecting to the system bus ($DBUS_SYSTEM_BUS_ADDRESS when set).
    ModemManagerSms();
    ~ModemManagerSms() override;
    ModemManagerSms(const ModemManagerSms&) = delete;
    ModemManagerSms& operator=(const ModemManagerSms&) = delete;

    void Send(const std::string& number, const std::string& text, Report report) override;
    void Dispatch() override;
    bool Awaiting() const override;
    void Wait(int realMs) override;
    bool Busy() const override;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace kv
