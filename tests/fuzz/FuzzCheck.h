// A fuzz target's own assertion: says what broke and stops the run, so the
// input is kept as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace kvfuzz {

inline void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace kvfuzz
