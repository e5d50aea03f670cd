// The guard's triggers besides movement: the SIM pulled or changed, the modem
// switched off, the charger pulled, a power-off asked for. Armed exactly
// while the motion watch is; each starts the response a passing sample
// starts, and a power-off also sends the contacts a last text before it lets
// the phone go off (with where it is, when a fix is at hand).
#pragma once

#include <osp/base.h>
#include <osp/messaging.h>
#include <osp/system.h>

#include <vector>

class TamperGuard : public Osp::System::ITamperEventListener, public Osp::Messaging::ISmsListener {
public:
    // The session whose response a trigger starts.
    class Response {
    public:
        virtual ~Response() = default;
        // As for a passing sample: the alarm now, the texts and the
        // recording after. `atOnce`: the texts leave now, not at the next
        // poll (the phone is going off).
        virtual void OnTamperTrigger(bool atOnce) = 0;
        // Whom the last text goes to: none when the user switched SMS off.
        virtual std::vector<Osp::Base::String> TextRecipients() const = 0;
        // Where the phone is, as its location text says it; false when no
        // fix is at hand.
        virtual bool PlaceText(Osp::Base::String& text) const = 0;
        // Another SIM came in after one was pulled: no trigger, but the
        // contacts should know the texts now come from it.
        virtual void OnNewSim() = 0;
    };

    static constexpr const wchar_t* POWER_OFF_TEXT = L"Kelvora: the phone is being switched off.";

    explicit TamperGuard(Response& response);
    ~TamperGuard() override;
    TamperGuard(const TamperGuard&) = delete;
    TamperGuard& operator=(const TamperGuard&) = delete;

    // A phone that has none of the triggers arms nothing.
    void Arm();
    void Disarm();

    void OnTamperDetected(Osp::System::TamperType type) override;
    void OnSimInserted() override;
    void OnSmsMessageSent(Osp::Base::result r) override;
    void OnSmsRecipientsCounted(int sent, int total) override;

private:
    void SendPowerOffText();
    void EndPowerOffText();

    Response& response;
    bool armed = false;
    bool powerOffTextSent = false;  // once an arming: a second power-off goes on at once
    bool waitingForPowerOffText = false;
    Osp::Messaging::SmsManager* pPowerOffSms = nullptr;
    Osp::System::TamperManager tamperManager;
};
