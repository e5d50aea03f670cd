/*
 * Tries a list of location sources in order, moving to the next when one gives up and reporting an
 * error when the last one does. Start begins with the first link, and its callbacks pass fixes on
 * or call LinkGaveUp. `run_` ties callbacks to the Start that made them.
 */
#include "device/phone/LocationChain.h"

#include "core/Runtime.h"
#include "device/modem/ModemLocation.h"
#include "device/phone/GeoClueLocation.h"

#include <cstdio>

namespace kv::phone {

LocationChain::LocationChain(std::vector<std::unique_ptr<ILocationSource>> links) : links_(std::move(links)) {}

std::unique_ptr<LocationChain> LocationChain::Auto() {
    std::vector<std::unique_ptr<ILocationSource>> links;
    links.push_back(std::make_unique<GeoClueLocation>());
    links.push_back(std::make_unique<ModemLocation>());
    return std::make_unique<LocationChain>(std::move(links));
}

std::string LocationChain::Name() const { return links_.empty() ? "none" : links_[current_]->Name(); }

void LocationChain::Start(FixReport onFix, ErrorReport onError) {
    Stop();
    onFix_ = std::move(onFix);
    onError_ = std::move(onError);
    running_ = true;
    if (links_.empty()) {
        if (onError_) onError_("no location source");
        return;
    }
    StartLink(0);
}

void LocationChain::Stop() {
    // Changed before the link is stopped, so anything it still reports, even from within its own
    // Stop, is ignored.
    ++run_;
    if (running_ && !links_.empty()) links_[current_]->Stop();
    running_ = false;
    current_ = 0;
}

void LocationChain::StartLink(std::size_t i) {
    current_ = i;
    const unsigned run = run_;
    links_[i]->Start(
        [this, run](const LocationFix& fix) {
            if (run == run_ && onFix_) onFix_(fix);
        },
        [this, run, i](const std::string& reason) {
            if (run == run_) LinkGaveUp(i, reason);
        });
}

void LocationChain::LinkGaveUp(std::size_t i, const std::string& reason) {
    // The failed link is stopped before the next one starts, so two sources are not left running
    // together.
    links_[i]->Stop();
    const std::string name = links_[i]->Name();
    if (i + 1 < links_.size()) {
        const std::string next = links_[i + 1]->Name();
        Runtime::Get().log.Write("location_error", "\"source\":" + EventLog::Quote(name) + ",\"reason\":" +
                                                       EventLog::Quote(reason) + ",\"next\":" + EventLog::Quote(next));
        std::fprintf(stderr, "kelvora: no location from %s: %s; trying %s\n", name.c_str(), reason.c_str(),
                     next.c_str());
        StartLink(i + 1);
        return;
    }
    std::fprintf(stderr, "kelvora: no location from %s: %s\n", name.c_str(), reason.c_str());
    // Cleared before the report, so a handler that calls Stop or Start does not stop this link
    // again.
    running_ = false;
    if (onError_) onError_(reason);
}

}  // namespace kv::phone
