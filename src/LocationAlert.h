// Tells the emergency contacts where the phone is, after an alert has gone
// to them: looks for a fix from the moment it is asked to watch (arming, the
// PIN screen opening), sends the location as a second text once a fix is
// there (within a minute of the alert at most; "could not find" when none
// came), then, if asked, a follow-up every five minutes while the phone keeps
// moving. Nothing is sent after Stop, nor on a device with no location source.
#pragma once

#include <osp/base.h>
#include <osp/locations.h>
#include <osp/messaging.h>

#include <vector>

#include "ListenerAdaptors.h"
#include "LocationText.h"

class LocationAlert : public Osp::Locations::ILocationListener,
                      public TimerEventListenerAdaptor,
                      public Osp::Messaging::ISmsListener {
public:
    // The longest the first location text waits for a fix after the alert
    // has gone, so that it reaches the contacts within a minute of the trigger.
    static constexpr int FIX_WAIT_MS = 50000;
    static constexpr int FOLLOW_UP_MS = 5 * 60 * 1000;
    static constexpr int MAX_FOLLOW_UPS = 12;

    LocationAlert();
    ~LocationAlert() override;
    LocationAlert(const LocationAlert&) = delete;
    LocationAlert& operator=(const LocationAlert&) = delete;

    // What a text says of a fix (its age as of now), for LocationText;
    // false when it says nothing of where the phone is.
    static bool ReportOf(const Osp::Locations::Location& location, PlaceReport& report);

    // Starts looking, so that a fix is at hand when an alert needs it.
    void Watch();
    // Ends the watch: no text from now on; those sent complete without us.
    void Stop();
    // The alert went to `recipients`: the location follows to them, then
    // follow-ups while the watch lasts when `followUps`. Once per watch.
    void Alerted(const std::vector<Osp::Base::String>& recipients, bool followUps);
    // Another SIM came in after one was pulled: the location goes again at
    // once (if it went already), and every location text from now on says so.
    void NewSim();
    // What the contacts are told of where the phone is, from the newest fix;
    // false when none is at hand.
    bool PlaceText(Osp::Base::String& text) const;

    void OnLocationUpdated(const Osp::Locations::Location& location) override;
    void OnLocationFailed(Osp::Base::result r) override;
    void OnTimerExpired(Osp::Base::Runtime::Timer& timer) override;
    void OnSmsMessageSent(Osp::Base::result r) override;

private:
    void SendFirst();
    void FollowUp();
    // The newest fix, and what a text says of it; false when there is none.
    bool Latest(Osp::Locations::Location& location, PlaceReport& report) const;
    void SendPlace(const Osp::Locations::Location& location, const PlaceReport& report);
    void Send(const Osp::Base::String& text);
    void EndSends();

    Osp::Locations::LocationProvider provider;
    bool constructed = false;
    std::vector<Osp::Base::String> recipients;
    bool alerted = false;    // this watch's alert went; its location is due or sent
    bool waiting = false;    // the first location text is still due
    bool followUps = false;
    int followUpsSent = 0;
    bool newSim = false;    // the texts come from another SIM than at arming
    bool haveSent = false;  // coordinates went to the contacts: where they were
    double sentLatitude = 0, sentLongitude = 0;

    Osp::Base::Runtime::Timer* pFixWaitTimer = nullptr;
    Osp::Base::Runtime::Timer* pFollowUpTimer = nullptr;
    // Kept until the watch ends, so that texts that found no network are sent
    // again meanwhile, as the alert's are.
    std::vector<Osp::Messaging::SmsManager*> smsManagers;
};
