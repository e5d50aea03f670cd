#include "TamperGuard.h"

#include "ScreenParts.h"
#include "TimedMessage.h"

using namespace Osp::Base;
using namespace Osp::Messaging;
using namespace Osp::System;

TamperGuard::TamperGuard(Response& response) : response(response) {}

TamperGuard::~TamperGuard() { Disarm(); }

void TamperGuard::Arm() {
    if (armed) return;
    if (tamperManager.Construct() != E_SUCCESS || !tamperManager.IsAvailable()) return;
    powerOffTextSent = false;
    armed = tamperManager.AddTamperListener(*this) == E_SUCCESS;
}

// The phone lets a power-off it held back go on as it stops watching.
void TamperGuard::Disarm() {
    if (armed) tamperManager.RemoveTamperListener(*this);
    armed = false;
    EndPowerOffText();
}

void TamperGuard::OnTamperDetected(TamperType type) {
    if (!armed) return;
    const bool powerOff = type == TAMPER_TYPE_POWER_OFF;
    response.OnTamperTrigger(powerOff);
    // Another card in place of the one at arming: the texts come from it.
    if (type == TAMPER_TYPE_SIM_CHANGED) response.OnNewSim();
    if (powerOff) SendPowerOffText();
}

void TamperGuard::OnSimInserted() {
    if (armed) response.OnNewSim();
}

// After the response's own texts, so that they leave first; the power-off
// waits for this one's outcome, no longer than any send's count waits.
void TamperGuard::SendPowerOffText() {
    // Asked again in the same arming: the contacts know already.
    if (powerOffTextSent) {
        if (!waitingForPowerOffText) tamperManager.ProceedWithShutdown();
        return;
    }
    powerOffTextSent = true;
    const std::vector<String> recipients = response.TextRecipients();
    if (recipients.empty()) {
        tamperManager.ProceedWithShutdown();
        return;
    }
    pPowerOffSms = new SmsManager();
    pPowerOffSms->Construct(*this);
    pPowerOffSms->SetCountWait(SMS_COUNT_WAIT_MS);
    RecipientList list;
    for (const String& phone : recipients) list.Add(RECIPIENT_TYPE_TO, phone);
    // Where it is goes with it in the one text: there is no time for two.
    String text = POWER_OFF_TEXT;
    String place;
    if (response.PlaceText(place)) {
        text.Append(L"\n");
        text.Append(place);
    }
    SmsMessage message;
    message.SetText(text);
    waitingForPowerOffText = !IsFailed(pPowerOffSms->Send(message, list, true));
    if (!waitingForPowerOffText) tamperManager.ProceedWithShutdown();
}

// Kept until the arming ends, as the response's own senders are: what a
// send still has to come goes with it.
void TamperGuard::EndPowerOffText() {
    DeleteAndClear(pPowerOffSms);
    waitingForPowerOffText = false;
}

// The count tells when every recipient's outcome is in.
void TamperGuard::OnSmsMessageSent(result r) {}

// Sent or failed, the texts are out of our hands: the phone may go off.
void TamperGuard::OnSmsRecipientsCounted(int sent, int total) {
    if (!waitingForPowerOffText) return;
    waitingForPowerOffText = false;
    tamperManager.ProceedWithShutdown();
}
