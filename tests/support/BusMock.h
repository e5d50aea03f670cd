// A private D-Bus with python3-dbusmock serving on it, for the phone's
// system services. The test's process (and every program it starts) sees the
// bus as both the system and the session bus; the machine's own buses are
// never touched. Both processes are stopped by their PIDs.
#pragma once

#include <string>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;

typedef struct _GError GError;

namespace kvtest {

// A connection of the test's own to the bus at `address` (null on failure),
// one that does not end the test when the bus goes away.
GDBusConnection* ConnectToBus(const std::string& address, GError** error = nullptr);

class BusMock {
public:
    BusMock();
    ~BusMock();
    BusMock(const BusMock&) = delete;
    BusMock& operator=(const BusMock&) = delete;

    // Starts `python3 -m dbusmock ARGS...` on the bus and waits until it
    // owns `name`. False with a message when it does not come up.
    bool Start(const std::vector<std::string>& args, const std::string& name, std::string& error);
    const std::string& Address() const { return address_; }

    // gdbus-style call on the private bus; the reply printed as GVariant text,
    // or "error: ..." when it failed.
    std::string Call(const std::string& name, const std::string& path, const std::string& method,
                     const std::string& argsText = "()");
    // logind's inhibitors as "what/who/why/mode" texts.
    std::vector<std::string> Inhibitors();

private:
    std::string address_;
    int busPid_ = -1;
    std::vector<int> mockPids_;
    GDBusConnection* bus_ = nullptr;
    std::string oldSystem_, oldSession_;
    bool hadSystem_ = false, hadSession_ = false;
};

}  // namespace kvtest
