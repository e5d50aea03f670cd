// Layouts kept between frames: a screen draws the same texts every frame,
// and laying one out (breaking, shaping, measuring) costs more than drawing
// its glyphs. A layout is found again by its context, text and style; pango
// lays a kept layout out afresh by itself when its context changes (font
// options, the matrix a scale brings).
#pragma once

#include "graphics/Draw.h"

#include <array>
#include <cstddef>
#include <functional>
#include <string>

typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;

namespace kv::textcache {

// A context like `base`, set up once by `setUp` (pango_cairo_update_context
// to the target, the scale's matrix) for each `matrix` (the linear part of
// text's matrix in display pixels) and for measuring apart: updating a
// context changes it every time, and pango would lay every layout of it out
// afresh. It starts as updated to an image surface without a matrix.
PangoContext* ContextFor(PangoContext* base, const std::array<double, 4>& matrix, bool measuring,
                         const std::function<void(PangoContext*)>& setUp);

// The kept layout of `utf8` in `style` for `context`, made by `make` when
// there is none. A new reference: the caller unrefs it, and never changes it
// (pango_layout_copy first).
PangoLayout* Find(PangoContext* context, const std::string& utf8, const draw::TextStyle& style,
                  const std::function<PangoLayout*()>& make);

// How many layouts are kept (at most kCapacity; the least recently used go).
std::size_t Size();
constexpr std::size_t kCapacity = 512;

}  // namespace kv::textcache
