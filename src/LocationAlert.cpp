#include "LocationAlert.h"

#include <osp/system.h>

#include "ScreenParts.h"

using namespace Osp::Base;
using namespace Osp::Base::Runtime;
using namespace Osp::Locations;
using namespace Osp::Messaging;

namespace {

long long NowTicks() {
    long long ticks = 0;
    Osp::System::SystemTime::GetTicks(ticks);
    return ticks;
}

// A fix worth sending at once: coordinates, measured lately.
bool Fresh(const Location& location) {
    return location.IsValid() && location.HasCoordinates() && NowTicks() - location.GetTicks() <= OLD_FIX_MS;
}

}  // namespace

LocationAlert::LocationAlert() = default;

LocationAlert::~LocationAlert() { Stop(); }

void LocationAlert::Watch() {
    if (!constructed) constructed = provider.Construct(*this) == E_SUCCESS;
    // No source (or turned off): nothing is looked for and nothing is sent.
    if (constructed) provider.Start();
}

void LocationAlert::Stop() {
    if (constructed) provider.Stop();
    CancelAndDelete(pFixWaitTimer);
    CancelAndDelete(pFollowUpTimer);
    EndSends();
    recipients.clear();
    alerted = false;
    waiting = false;
    followUps = false;
    followUpsSent = 0;
    newSim = false;
    haveSent = false;
}

void LocationAlert::Alerted(const std::vector<String>& to, bool withFollowUps) {
    if (!provider.IsStarted() || alerted) return;
    alerted = true;
    recipients = to;
    followUps = withFollowUps;
    waiting = true;
    Location location;
    if (provider.GetLastLocation(location) && Fresh(location)) SendFirst();
    else Restart(pFixWaitTimer, *this, FIX_WAIT_MS);
}

// The first text, still due, will say so when it goes.
void LocationAlert::NewSim() {
    newSim = true;
    if (!alerted || waiting) return;
    Location location;
    PlaceReport report;
    if (Latest(location, report)) SendPlace(location, report);
    else Send(String(NO_LOCATION_TEXT));
}

bool LocationAlert::PlaceText(String& text) const {
    Location location;
    PlaceReport report;
    if (!Latest(location, report)) return false;
    text = LocationText(report);
    return true;
}

void LocationAlert::OnLocationUpdated(const Location& location) {
    if (waiting && Fresh(location)) SendFirst();
}

// Nothing more will come: what there is goes now.
void LocationAlert::OnLocationFailed(result r) {
    if (waiting) SendFirst();
}

void LocationAlert::OnTimerExpired(Timer& timer) {
    if (pFixWaitTimer != nullptr && timer.Equals(*pFixWaitTimer)) {
        if (waiting) SendFirst();
    } else if (pFollowUpTimer != nullptr && timer.Equals(*pFollowUpTimer)) {
        FollowUp();
    }
}

// The outcome is the platform's to log; the contacts' texts ask nothing of the user.
void LocationAlert::OnSmsMessageSent(result r) {}

// The best there is: fresh coordinates, or older ones with their age, or the
// cell, or word that none was found.
void LocationAlert::SendFirst() {
    waiting = false;
    CancelAndDelete(pFixWaitTimer);
    Location location;
    PlaceReport report;
    if (Latest(location, report)) SendPlace(location, report);
    else Send(String(NO_LOCATION_TEXT));
    if (followUps) Restart(pFollowUpTimer, *this, FOLLOW_UP_MS);
}

// Every five minutes the phone is looked at; a move of more than 100 m from
// what the contacts last had (or a first fix, if they had none) is sent.
void LocationAlert::FollowUp() {
    Location location;
    PlaceReport report;
    if (Latest(location, report) && location.HasCoordinates() &&
        (!haveSent || MovedFar(sentLatitude, sentLongitude, location.GetLatitude(), location.GetLongitude()))) {
        SendPlace(location, report);
        ++followUpsSent;
    }
    if (followUpsSent < MAX_FOLLOW_UPS) Restart(pFollowUpTimer, *this, FOLLOW_UP_MS);
}

bool LocationAlert::Latest(Location& location, PlaceReport& report) const {
    return provider.GetLastLocation(location) && ReportOf(location, report);
}

bool LocationAlert::ReportOf(const Location& location, PlaceReport& report) {
    if (!location.IsValid()) return false;
    report.hasCoordinates = location.HasCoordinates();
    report.latitude = location.GetLatitude();
    report.longitude = location.GetLongitude();
    report.accuracyM = location.GetAccuracy();
    report.hasCell = location.HasCell();
    report.mcc = location.GetMcc();
    report.mnc = location.GetMnc();
    report.lac = location.GetLac();
    report.cellId = location.GetCellId();
    DateTime measured;
    if (location.GetTimestamp(measured) == E_SUCCESS) {
        report.hour = measured.GetHour();
        report.minute = measured.GetMinute();
    }
    report.ageMs = NowTicks() - location.GetTicks();
    return report.hasCoordinates || report.hasCell;
}

void LocationAlert::SendPlace(const Location& location, const PlaceReport& report) {
    // Where coordinates went is what a follow-up is measured from.
    if (location.HasCoordinates()) {
        haveSent = true;
        sentLatitude = location.GetLatitude();
        sentLongitude = location.GetLongitude();
    }
    Send(LocationText(report));
}

void LocationAlert::Send(const String& text) {
    SmsManager* manager = new SmsManager();
    manager->Construct(*this);
    smsManagers.push_back(manager);
    RecipientList list;
    for (const String& phone : recipients) list.Add(RECIPIENT_TYPE_TO, phone);
    String worded = text;
    if (newSim) {
        worded.Append(L" ");
        worded.Append(NEW_SIM_TEXT);
    }
    SmsMessage message;
    message.SetText(worded);
    manager->Send(message, list, true);
}

void LocationAlert::EndSends() {
    for (SmsManager* manager : smsManagers) delete manager;
    smsManagers.clear();
}
