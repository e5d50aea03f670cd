// The SMS transport of a device with no radio: a text is handed over the
// moment it is sent, and the outbox line the messaging service writes is
// the text itself.
#pragma once

#include "core/Runtime.h"

namespace kv {

class OutboxSmsTransport : public ISmsTransport {
public:
    void Send(const std::string&, const std::string&, Report report) override {
        EventLoop& loop = *Runtime::Get().loop;
        loop.PostAt(loop.Depth(), [report = std::move(report)] { report(SmsOutcome{SmsOutcome::State::Sent}); });
    }
    bool OutboxIsTheNetwork() const override { return true; }
};

}  // namespace kv
