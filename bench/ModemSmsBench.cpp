// What a text through ModemManager costs in real time, against the mock on
// a private bus: from SmsManager::Send to the first recipient sent (the
// Create and Send round trips), and per recipient for a longer list.
#include "support/ModemMock.h"
#include "support/TestDevice.h"

#include "core/Outside.h"
#include "device/modem/ModemManagerSms.h"

#include <osp/messaging.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>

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
    kv::outside::Settle(5000);
    std::vector<double> handedOver;  // wall time of each SmsManager::Send
    for (auto _ : state) {
        const int before = told.count;
        handedOver.push_back(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
        const std::size_t lines = dev.LogLines("sms_recipient").size();
        sms.Send(m, to, true);
        for (;;) {
            dev.Drain();
            if (untilAll ? dev.LogLines("sms_recipient").size() >= lines + recipients : told.count > before) break;
            kv::outside::Settle(1);
        }
    }
    state.counters["recipients"] = recipients;
    // The mock logs each call with its wall time: the first Sms.Send after
    // each hand-over is when the modem starts sending.
    std::istringstream log(mock.CallLog());
    std::vector<double> sends;
    for (std::string line; std::getline(log, line);) {
        double t = 0;
        char name[64] = {0};
        if (std::sscanf(line.c_str(), "%lf %63s", &t, name) == 2 && std::string(name) == "Send") sends.push_back(t);
    }
    double total = 0;
    std::size_t n = 0;
    for (double h : handedOver) {
        for (double t : sends) {
            if (t < h) continue;
            total += t - h;
            ++n;
            break;
        }
    }
    if (n) state.counters["ms_to_first_Sms.Send"] = 1000 * total / n;
    kv::Runtime::Get().device.sms = nullptr;
    transport.reset();
}

void BM_ModemFirstRecipientSent(benchmark::State& state) { Run(state, 1, false); }
BENCHMARK(BM_ModemFirstRecipientSent)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ModemEveryRecipientSent(benchmark::State& state) { Run(state, int(state.range(0)), true); }
BENCHMARK(BM_ModemEveryRecipientSent)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
