// What the user interface keeps while a device is installed: the frame the
// screens live in, the popups and message boxes over it, and the display
// surface it composes them on.
#pragma once

#include <vector>

typedef struct _cairo_surface cairo_surface_t;
namespace Osp::Ui::Controls { class Frame; class MessageBox; class Popup; }

namespace kv::ui {

struct UiState {
    Osp::Ui::Controls::Frame* frame = nullptr;              // set by whoever runs the screens
    std::vector<Osp::Ui::Controls::MessageBox*> openBoxes;  // innermost last
    std::vector<Osp::Ui::Controls::Popup*> popups;          // constructed popups, bottom to top
    cairo_surface_t* display = nullptr;                     // 240x400 ARGB32, at the display's scale
};

UiState& State();

}  // namespace kv::ui
