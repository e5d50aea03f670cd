/*
 * Carries news from a location source on a bus worker back to the loop. Start opens a listening
 * and hands its weak ticket, with an outside hold, to the state on the worker; reports come back
 * as tasks that look the ticket up only when they run. Closing or replacing the listening
 * therefore silences even reports already queued.
 */
#include "device/phone/LocationFeed.h"

#include "device/phone/BusWorker.h"

#include <chrono>

namespace kv::phone {

namespace {

void Deliver(outside::Call hold, outside::Task task) {
    if (hold) outside::End(hold, std::move(task));
    else outside::Post(std::move(task));
}

}  // namespace

LocationFeed::Ticket LocationFeed::Open(ILocationSource::FixReport onFix, ILocationSource::ErrorReport onError) {
    listener_ = std::make_shared<Listener>(Listener{std::move(onFix), std::move(onError)});
    return listener_;
}

void LocationFeed::Fix(const Ticket& to, const LocationFix& fix, outside::Call hold) {
    Deliver(hold, [to, fix] {
        if (auto l = to.lock(); l && !l->gaveUp && l->onFix) l->onFix(fix);
    });
}

void LocationFeed::Error(const Ticket& to, const std::string& reason, outside::Call hold) {
    Deliver(hold, [to, reason] {
        auto l = to.lock();
        if (!l || l->gaveUp) return;
        // Set before the listener is called, so a fix or a second reason queued behind this one is
        // dropped.
        l->gaveUp = true;
        // The listener may start another source from here, or drop this one.
        const ILocationSource::ErrorReport report = l->onError;
        if (report) report(reason);
    });
}

unsigned BusLocationSource::State::Renew(LocationFeed::Ticket ticket, outside::Call firstNews) {
    // The stop must come before the new ticket and hold are stored: a Stop that finishes with
    // EndRun ends the kept hold and clears the ticket.
    Stop();
    to = std::move(ticket);
    hold = firstNews;
    return ++run;
}

void BusLocationSource::State::Tell(const LocationFix& fix) {
    LocationFeed::Fix(to, fix, hold);
    // The hold ends with the first report; zero makes later fixes go out as plain posts.
    hold = 0;
}

void BusLocationSource::State::GiveUp(const std::string& reason) {
    LocationFeed::Error(to, reason, hold);
    hold = 0;
    Stop();
}

void BusLocationSource::State::Unhold() {
    outside::End(hold);
    hold = 0;
}

void BusLocationSource::State::EndRun() {
    ++run;
    Unhold();
    to.reset();
}

BusLocationSource::BusLocationSource(std::shared_ptr<State> state, int holdMs)
    : worker_(std::make_unique<BusWorker>()), state_(std::move(state)), holdMs_(holdMs) {
    state_->worker = worker_.get();
}

BusLocationSource::~BusLocationSource() {
    feed_.Close();
    // The queued job keeps its own reference, so the state outlives this object until its Stop has
    // run.
    std::shared_ptr<State> state = std::move(state_);
    worker_->Run([state] { state->Stop(); });
    worker_.reset();  // runs the stop, then lets GLib hand back what it owes
}

void BusLocationSource::Start(FixReport onFix, ErrorReport onError) {
    LocationFeed::Ticket to = feed_.Open(std::move(onFix), std::move(onError));
    const outside::Call hold = outside::Begin(holdMs_);
    std::shared_ptr<State> state = state_;
    worker_->Run([state, to, hold] { state->Begin(to, hold); });
}

void BusLocationSource::Stop() {
    feed_.Close();
    std::shared_ptr<State> state = state_;
    worker_->Run([state] { state->Stop(); });
}

std::int64_t EpochNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace kv::phone
