// The phone's location, from the first source that gives it: GeoClue, and
// when it gives up (no agent, the location setting off, not running) the
// modem. Each source's reason for giving up is logged (`location_error`
// with the source and the next one tried) and told on stderr, then the next
// one starts; when the last gives up too, its reason goes to the listener's
// onError (and stderr). Every Start begins again at the first source: the
// setting may have been turned on meanwhile.
#pragma once

#include "device/Device.h"

#include <memory>
#include <vector>

namespace kv::phone {

class LocationChain : public ILocationSource {
public:
    explicit LocationChain(std::vector<std::unique_ptr<ILocationSource>> links);
    // GeoClue, then the modem.
    static std::unique_ptr<LocationChain> Auto();

    // The source in use (the first before any Start).
    std::string Name() const override;
    void Start(FixReport onFix, ErrorReport onError) override;
    void Stop() override;

private:
    void StartLink(std::size_t i);
    void LinkGaveUp(std::size_t i, const std::string& reason);

    std::vector<std::unique_ptr<ILocationSource>> links_;
    std::size_t current_ = 0;
    bool running_ = false;
    unsigned run_ = 0;  // counts Start and Stop: a report from before is dropped
    FixReport onFix_;
    ErrorReport onError_;
};

}  // namespace kv::phone
