#include "ui/UiState.h"

#include "core/Runtime.h"
#include "graphics/Surface.h"

#include <cairo.h>

namespace kv::ui {

namespace {

UiState g_state;

// Install makes the display surface, at the device's scale, unless an
// earlier install left one of that scale; Uninstall drops it with the frame
// and the windows over it.
[[maybe_unused]] const bool g_enrolled = EnrolService({
    [](const Paths&) {
        if (g_state.display && kv::graphics::ScaleOf(g_state.display) != kv::graphics::DisplayScale()) {
            cairo_surface_destroy(g_state.display);
            g_state.display = nullptr;
        }
        if (!g_state.display)
            g_state.display = kv::graphics::NewSurface(CAIRO_FORMAT_ARGB32, kDisplayWidth, kDisplayHeight);
    },
    [] {
        if (g_state.display) cairo_surface_destroy(g_state.display);
        g_state.display = nullptr;
        g_state.frame = nullptr;
        g_state.openBoxes.clear();
        g_state.popups.clear();
    },
});

}  // namespace

UiState& State() { return g_state; }

}  // namespace kv::ui
