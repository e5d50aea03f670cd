#include "core/Runtime.h"

#include "core/Outside.h"

#include <vector>

namespace kv {

namespace {
Runtime g_runtime;
bool g_installed = false;

// Built on first use, so services can enrol from static initialisers in whatever order those run.
std::vector<ServiceReset>& Services() {
    static std::vector<ServiceReset> services;
    return services;
}
}  // namespace

bool EnrolService(ServiceReset reset) {
    Services().push_back(reset);
    return true;
}

Runtime& Runtime::Get() { return g_runtime; }

bool Runtime::Installed() { return g_installed; }

void Runtime::Install(const Device& device, const Paths& paths) {
    Runtime& rt = g_runtime;
    rt.device = device;
    rt.paths = paths;
    // What the device's own backends posted while it was being built (a
    // transport that found no modem) is this device's; Uninstall dropped
    // what an earlier one left.
    delete rt.loop;
    rt.loop = new EventLoop(*device.clock);
    for (const ServiceReset& s : Services())
        if (s.install) s.install(paths);
    g_installed = true;
}

void Runtime::Uninstall() {
    Runtime& rt = g_runtime;
    delete rt.loop;
    rt.loop = nullptr;
    rt.log.Close();
    outside::Reset();
    rt.device = Device{};
    for (const ServiceReset& s : Services())
        if (s.uninstall) s.uninstall();
    g_installed = false;
}

void SettleOffLoopWork() { outside::Settle(); }

}  // namespace kv
