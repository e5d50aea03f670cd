// The address book of Evolution Data Server (GNOME's and Phosh's contacts):
// the default address book of the session's source registry, each contact
// handed on as vCard 3.0 text. The library's calls block, so they run on a
// worker thread of their own; a read waits for its answer (or gives up after
// `waitMs` of real time), so no device time passes meanwhile. The worker
// connects on the first read and keeps the book open for the later ones.
#pragma once

#include "device/Device.h"

#include <memory>
#include <string>

namespace kv::phone {

class BusWorker;

class EdsContactSource : public IContactSource {
public:
    explicit EdsContactSource(int waitMs = 10000);
    ~EdsContactSource() override;

    // Ok with the book's cards (none is an empty book); Failed when the
    // session bus, the registry, the default address book or its service
    // does not answer, logged as `contacts_error` with the reason.
    Status Read(std::string& vcards) override;

    struct Book;  // worker-thread state

private:
    int waitMs_;
    bool told_ = false;  // the stderr line is printed once
    std::unique_ptr<BusWorker> worker_;
    std::shared_ptr<Book> book_;
};

}  // namespace kv::phone
