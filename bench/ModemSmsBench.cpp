// What a text through ModemManager costs in real time, against the mock on
// a private bus: from SmsManager::Send to the first recipient sent (the
// Create and Send round trips), and per recipient for a longer list.
#include "support/ModemMock.h"
#include "support/TestDevice.h"

#include "device/modem/ModemManagerSms.h"

#include <osp/messaging.h>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Osp::Messaging;

namespace {

struct Told : ISmsListener {
    int count = 0;
    void OnSmsMessageSent(Osp::Base::result) override { ++count; }
};

void Run(benchmark::State& state, int recipients, bool untilAll) {
    kvtest::ModemMock mock(R"({"delivery_state": 0})");
    kvtest::TestDevice dev;
    auto transport = std::make_unique<kv::ModemManagerSms>();
    kv::Runtime::Get().device.sms = transport.get();
    Told told;
    SmsManager sms;
    sms.Construct(told);
    RecipientList to;
    for (int i = 0; i < recipients; ++i) to.Add(RECIPIENT_TYPE_TO, ("+1555010" + std::to_string(i)).c_str());
    SmsMessage m;
    m.SetText(L"HELP! I'm in danger. Please contact me ASAP.");
    // The first look at the bus is not part of a send.
    while (transport->Awaiting()) transport->Wait(5);
    for (auto _ : state) {
        const int before = told.count;
        const std::size_t lines = dev.LogLines("sms_recipient").size();
        sms.Send(m, to, true);
        for (;;) {
            dev.Drain();
            if (untilAll ? dev.LogLines("sms_recipient").size() >= lines + recipients : told.count > before) break;
            transport->Wait(1);
        }
    }
    state.counters["recipients"] = recipients;
    kv::Runtime::Get().device.sms = nullptr;
    transport.reset();
}

void BM_ModemFirstRecipientSent(benchmark::State& state) { Run(state, 1, false); }
BENCHMARK(BM_ModemFirstRecipientSent)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ModemEveryRecipientSent(benchmark::State& state) { Run(state, int(state.range(0)), true); }
BENCHMARK(BM_ModemEveryRecipientSent)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
