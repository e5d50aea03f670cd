// Pictures of the window as PNG files (F12).
#pragma once

#include <SDL.h>

#include <string>

namespace kv::sdl {

// A new file name in `folder` (made if missing), named by the local time.
std::string PicturePathIn(const std::string& folder);

// Writes what the renderer shows, `w` x `h` output pixels, to `path`; false
// when it cannot be read back or written.
bool SavePicture(SDL_Renderer* renderer, int w, int h, const std::string& path);

}  // namespace kv::sdl
