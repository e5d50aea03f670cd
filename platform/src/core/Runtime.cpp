#include "core/Runtime.h"

#include "core/Outside.h"

#include <cairo.h>

namespace kv {

namespace {
Runtime g_runtime;
bool g_installed = false;
}  // namespace

Runtime& Runtime::Get() { return g_runtime; }

bool Runtime::Installed() { return g_installed; }

void Runtime::Install(const Device& device, const Paths& paths) {
    Runtime& rt = g_runtime;
    rt.device = device;
    rt.paths = paths;
    outside::Reset();
    delete rt.loop;
    rt.loop = new EventLoop(*device.clock);
    if (!rt.display) rt.display = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kDisplayWidth, kDisplayHeight);
    rt.outboxPath = paths.dataDir.empty() ? std::string() : paths.dataDir + "/outbox.jsonl";
    rt.screenHeld = false;
    rt.sensorStreams = 0;
    rt.resumes = 0;
    rt.nextPlayerId = 1;
    g_installed = true;
}

void Runtime::Uninstall() {
    Runtime& rt = g_runtime;
    delete rt.loop;
    rt.loop = nullptr;
    if (rt.display) cairo_surface_destroy(rt.display);
    rt.display = nullptr;
    rt.log.Close();
    outside::Reset();
    rt.device = Device{};
    rt.frame = nullptr;
    rt.openBoxes.clear();
    rt.popups.clear();
    g_installed = false;
}

void SettleOffLoopWork() {
    if (!g_installed || !g_runtime.device.sms) return;
    ISmsTransport& sms = *g_runtime.device.sms;
    sms.Dispatch();
    while (sms.Awaiting()) sms.Wait(20);
}

}  // namespace kv
