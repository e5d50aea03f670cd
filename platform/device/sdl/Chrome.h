// The simulator's drawn phone, in window points: the backdrop behind it, and
// its body with the volume buttons, the glass round the display, the speaker
// and the home button.
#pragma once

#include "device/sdl/Layout.h"

typedef struct _cairo cairo_t;

namespace kv::sdl {

// Fills the whole window's backdrop (also behind the side panel's corners).
void PaintBackdrop(cairo_t* cr, const Layout& l);

// The backdrop and the phone; `litButton` 1 or 2 is the volume button held
// down (up, down), 0 none.
void PaintPhone(cairo_t* cr, const Layout& l, int litButton);

}  // namespace kv::sdl
