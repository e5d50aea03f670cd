#pragma once

#include <string>

namespace kv {

// Writes mock-ups of every screen as DIR/preview_*.png.
void WritePreviews(const std::string& dir);

}  // namespace kv
