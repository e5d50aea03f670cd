// SMS through ModemManager on the system bus. The calls run on a bus worker
// of the transport's own (asynchronous there, so that a modem that does not
// answer one text holds no other back): every recipient's text is created
// and sent at once. Outcomes come back through kv::outside and are reported
// on the loop at the modal level of the send that asked.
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
    void SetReadyListener(Ready ready) override;

    struct Impl;
    struct Modem;  // worker-thread state

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace kv
