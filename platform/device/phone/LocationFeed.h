// The loop's side of a location source whose calls run on a bus worker: who
// listens now, and the one way a fix or the reason it gave up goes back to
// the loop (through kv::outside). A report meant for a listening that has
// ended (Stop, or a Start after it) is dropped on the loop, so nothing runs
// after Stop; after the error nothing more is told.
#pragma once

#include "core/Outside.h"
#include "device/Device.h"

#include <memory>
#include <string>

namespace kv::phone {

class LocationFeed {
public:
    struct Listener {
        ILocationSource::FixReport onFix;
        ILocationSource::ErrorReport onError;
        bool gaveUp = false;
    };
    // What the worker reports with; it outlives the listening harmlessly.
    using Ticket = std::weak_ptr<Listener>;

    // On the loop: a new listening, ending the one before.
    Ticket Open(ILocationSource::FixReport onFix, ILocationSource::ErrorReport onError);
    // On the loop: nothing is told after this.
    void Close() { listener_.reset(); }

    // From any thread. `hold` (0: none) is the call that held device time
    // for this news; it ends with it.
    static void Fix(const Ticket& to, const LocationFix& fix, outside::Call hold = 0);
    static void Error(const Ticket& to, const std::string& reason, outside::Call hold = 0);

private:
    std::shared_ptr<Listener> listener_;
};

class BusWorker;

// A location source whose state lives on a bus worker of its own: Start and
// Stop hand over to the state's Begin and Stop there, and device time
// waits for its first news (a fix, or the reason) for up to `holdMs` of
// real time (headless device).
class BusLocationSource : public ILocationSource {
public:
    // Worker-thread state.
    struct State {
        virtual ~State() = default;
        BusWorker* worker = nullptr;
        // Starts looking; `firstNews` ends with the first fix or reason.
        virtual void Begin(LocationFeed::Ticket to, outside::Call firstNews) = 0;
        // Nothing more is told; what the source turned on is put back.
        virtual void Stop() = 0;

    protected:
        // Begin's first step: the run before is stopped, this one's listener
        // and hold kept; its number, which answers of a run carry.
        unsigned Renew(LocationFeed::Ticket ticket, outside::Call firstNews);
        // To this run's listener: a fix; the reason it gives up (then Stop).
        void Tell(const LocationFix& fix);
        void GiveUp(const std::string& reason);
        // The first answer came without a fix: device time goes on.
        void Unhold();
        // Stop's last step: nothing more is told for this run.
        void EndRun();

        LocationFeed::Ticket to;
        outside::Call hold = 0;
        unsigned run = 0;  // answers to an earlier run are dropped
    };

    ~BusLocationSource() override;
    BusLocationSource(const BusLocationSource&) = delete;
    BusLocationSource& operator=(const BusLocationSource&) = delete;

    void Start(FixReport onFix, ErrorReport onError) override;
    void Stop() override;

protected:
    BusLocationSource(std::shared_ptr<State> state, int holdMs);

private:
    std::unique_ptr<BusWorker> worker_;
    std::shared_ptr<State> state_;
    int holdMs_;
    LocationFeed feed_;
};

// Milliseconds since the epoch, now (UTC).
std::int64_t EpochNowMs();

}  // namespace kv::phone
