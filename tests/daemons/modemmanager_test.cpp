// The real ModemManager daemon on a private bus given as the system bus,
// kept off the machine's own devices (no udev, no scan): a phone with no
// modem, and a daemon that comes after Kelvora.
#include "Services.h"
#include "support/Headless.h"

#include "device/modem/ModemManagerSms.h"
#include "device/phone/LocationChain.h"

#include <osp/messaging.h>

#include <gtest/gtest.h>

#include <memory>

using namespace Osp::Base;
using namespace Osp::Messaging;

namespace {

constexpr const char* kName = "org.freedesktop.ModemManager1";

// On false the callers print error, so a daemon that did not start ends the test with its reason.
bool StartModemManager(kvtest::PrivateBus& bus, std::string& error) {
    return bus.Start({"/usr/sbin/ModemManager", "--test-no-udev", "--no-auto-scan", "--test-no-suspend-resume",
                      "--log-level=INFO"},
                     kName, error);
}

struct Told : ISmsListener {
    std::vector<Osp::Base::result> results;
    void OnSmsMessageSent(Osp::Base::result r) override { results.push_back(r); }
};

}  // namespace

// Checks the same answer twice against one daemon: first from the whole program run as its own
// process, then from the transport inside this process, driven through SmsManager.
TEST(RealModemManager, NoModemIsWhatSmsThroughModemManagerSaysAndAHelpTextFailsWithIt) {
    kvtest::PrivateBus bus(kvtest::PrivateBus::Serves::System);
    std::string error;
    ASSERT_TRUE(StartModemManager(bus, error)) << error;

    kvtest::Device device;
    device.options = {"--sms", "modemmanager"};
    const kvtest::RunResult r = device.Run("wait 500\n");
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    ASSERT_NE(r.First("sms_modem"), nullptr) << r.stderrText;
    // An empty modem name together with a problem is how the log tells that the daemon answered
    // but has no modem.
    EXPECT_EQ(r.First("sms_modem")->Str("modem"), "");
    EXPECT_EQ(r.First("sms_modem")->Str("problem"), "no modem");
    EXPECT_NE(r.stderrText.find("kelvora: SMS through ModemManager: no modem"), std::string::npos) << r.stderrText;

    // A text asked for meanwhile fails for every recipient with that reason.
    testing::internal::CaptureStderr();
    kvtest::TestDevice dev;
    auto transport = std::make_unique<kv::ModemManagerSms>();
    // The runtime gets a raw pointer while the test keeps ownership, so the transport must outlive
    // its registration.
    kv::Runtime::Get().device.sms = transport.get();
    Told told;
    SmsManager sms;
    sms.Construct(told);
    RecipientList to;
    to.Add(RECIPIENT_TYPE_TO, "+15550100");
    SmsMessage m;
    m.SetText(L"HELP!");
    // Success here means only that the text was accepted. The failure arrives later, while
    // AdvanceUntil runs the device, as a log line and a call to the listener.
    ASSERT_EQ(sms.Send(m, to, true), E_SUCCESS);
    ASSERT_TRUE(kvtest::AdvanceUntil(dev, [&] { return !dev.LogLines("sms_recipient").empty(); }));
    const std::string line = dev.LogLines("sms_recipient")[0];
    EXPECT_NE(line.find("\"state\":\"failed\",\"reason\":\"no modem\""), std::string::npos) << line;
    EXPECT_EQ(told.results.size(), 1u);
    // Unregistered before it is destroyed, so that the runtime never holds a dangling pointer.
    kv::Runtime::Get().device.sms = nullptr;
    transport.reset();
    testing::internal::GetCapturedStderr();
}

// The bus starts out without the daemon, and the same transport has to report first its absence
// and then, with no new request from the test, its arrival.
TEST(RealModemManager, ADaemonThatComesLaterIsFound) {
    kvtest::PrivateBus bus(kvtest::PrivateBus::Serves::System);
    kvtest::TestDevice dev;
    auto transport = std::make_unique<kv::ModemManagerSms>();
    kv::Runtime::Get().device.sms = transport.get();
    testing::internal::CaptureStderr();
    // The daemon may only be started after this first report, or the absent state might never be
    // logged.
    ASSERT_TRUE(kvtest::AdvanceUntil(dev, [&] { return !dev.LogLines("sms_modem").empty(); }));
    EXPECT_NE(dev.LogLines("sms_modem")[0].find("\"problem\":\"ModemManager is not running on the system bus\""),
              std::string::npos)
        << dev.LogLines("sms_modem")[0];

    std::string error;
    ASSERT_TRUE(StartModemManager(bus, error)) << error;
    // Log lines add up, so the second one, at index 1, is the report made after the daemon came.
    ASSERT_TRUE(kvtest::AdvanceUntil(dev, [&] { return dev.LogLines("sms_modem").size() >= 2; }));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(dev.LogLines("sms_modem")[1].find("\"modem\":\"\",\"problem\":\"no modem\""), std::string::npos)
        << dev.LogLines("sms_modem")[1];
    EXPECT_NE(err.find("kelvora: SMS through ModemManager: no modem"), std::string::npos) << err;
    kv::Runtime::Get().device.sms = nullptr;
    transport.reset();
}

// Nothing serves GeoClue on this bus, so the chain moves on to the modem, whose failure leaves it
// no source to try.
TEST(RealModemManager, WithNoModemTheLocationChainGivesUpWithItsReason) {
    kvtest::PrivateBus bus(kvtest::PrivateBus::Serves::System);
    std::string error;
    ASSERT_TRUE(StartModemManager(bus, error)) << error;
    kvtest::TestDevice dev;
    auto chain = kv::phone::LocationChain::Auto();
    std::vector<std::string> reasons;
    int fixes = 0;
    testing::internal::CaptureStderr();
    // The callbacks write to locals declared after chain, which are destroyed before it, hence the
    // Stop at the end.
    chain->Start([&](const kv::LocationFix&) { ++fixes; }, [&](const std::string& why) { reasons.push_back(why); });
    ASSERT_TRUE(kvtest::AdvanceUntil(dev, [&] { return !reasons.empty(); }));
    const std::string err = testing::internal::GetCapturedStderr();
    // Only the last source's reason reaches the callback; GeoClue's is found just in the log, in
    // the single location_error line that names modem as next.
    EXPECT_EQ(reasons, std::vector<std::string>{"no modem"});
    EXPECT_EQ(fixes, 0);
    ASSERT_EQ(dev.LogLines("location_error").size(), 1u);
    EXPECT_NE(dev.LogLines("location_error")[0].find(
                  R"("source":"geoclue","reason":"GeoClue is not running on the system bus","next":"modem")"),
              std::string::npos)
        << dev.LogLines("location_error")[0];
    EXPECT_NE(err.find("kelvora: no location from modem: no modem\n"), std::string::npos) << err;
    chain->Stop();
}
