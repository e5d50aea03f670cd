// The user interface's input entry points: the event loop reaches them
// through InputService (Seam.h); tests and benchmarks call them directly.
#pragma once

#include <string>

namespace kv::input {

enum class Phase { Press, Move, Release };

// A finger at display coordinates.
void Touch(Phase phase, int x, int y);
// A volume key (1 up, 2 down): press then release.
void Key(int keyCode);
// Wheel scrolling at a point: positive dy scrolls the content up.
void Scroll(int x, int y, int dy);
// Centre of the visible platform control showing `text`, topmost window
// first. False when there is none.
bool FindTextTarget(const std::string& text, int& x, int& y);
// Centre of the check box of the list item showing `text` (or the item).
bool FindItemTarget(const std::string& text, int& x, int& y);
// Text for the open keypad or the focused edit area; false when none is open.
bool TypeText(const std::string& text);
// Confirms (true) or cancels the open keypad; false when none is open.
bool KeypadClose(bool done);
void Rotate(int orientationStatus);
// Composes the display now (drawing pending redraws) and presents it.
void RenderNow();
// Writes the display to a PNG file; false on failure.
bool WriteShot(const std::string& realPath);

}  // namespace kv::input
