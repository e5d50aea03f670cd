#include "MotionTest.h"

namespace {

// Levels 1 and 2 widen the reading to double against a double constant, so
// the float nearest 0.1 (0.100000001...) already counts as beyond 0.1; level 3
// stays in single precision, where exactly 0.5 is not beyond 0.5f. Both edges
// are part of how sensitive each level has always been; keep the precisions.
bool Beyond(int level, float v) {
    switch (level) {
        case 1: return static_cast<double>(v) > 0.1 || static_cast<double>(v) < -0.1;
        case 2: return static_cast<double>(v) > 0.3 || static_cast<double>(v) < -0.3;
        default: return v > 0.5f || v < -0.5f;
    }
}

}  // namespace

bool SamplePasses(int guardMode, int level, float x, float y) {
    if (level < 1 || level > 3) return false;
    if (guardMode == 0) return Beyond(level, x) && Beyond(level, y);
    if (guardMode == 1) return Beyond(level, x) || Beyond(level, y);
    return false;
}

bool RestReading::Passes(int guardMode, int level, float x, float y) {
    if (retakePending) {
        retakePending = false;
        restX = x;
        restY = y;
        return false;
    }
    const float dx = x - restX;
    const float dy = y - restY;
    return SamplePasses(guardMode, level, dx, dy);
}
