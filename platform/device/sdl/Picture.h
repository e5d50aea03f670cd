// Pictures of the window as PNG files (F12).
#pragma once

#include <SDL.h>

#include <string>

namespace kv::sdl {

// $KV_WINDOW_SHOT when set (the tests name their picture), else a new file
// in `folder` (made if missing) named by the local time.
std::string PicturePath(const std::string& folder);

// Writes what the renderer shows, `w` x `h` output pixels, to `path`; false
// when it cannot be read back or written.
bool SavePicture(SDL_Renderer* renderer, int w, int h, const std::string& path);

}  // namespace kv::sdl
