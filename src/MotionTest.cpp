#include "MotionTest.h"

#include <cmath>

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

double Threshold(int level) { return level == 1 ? 0.1 : level == 2 ? 0.3 : 0.5; }

// Whether a phone resting at (x, y) sits well inside the rule on raw
// readings: it would not pass even at half the level's threshold. Then the
// sample must move at least half a threshold on some axis before the raw
// rule can pass, which a still phone never does: the most a still phone
// drifted in the recorded traces (in the pocket of someone standing) is
// 0.045 g, under High's half threshold of 0.05.
bool ClearOfRawRule(int guardMode, int level, float x, float y) {
    const double half = Threshold(level) / 2;
    const bool bx = std::fabs(static_cast<double>(x)) > half;
    const bool by = std::fabs(static_cast<double>(y)) > half;
    return guardMode == 0 ? !(bx && by) : !(bx || by);
}

}  // namespace

bool SamplePasses(int guardMode, int level, float x, float y) {
    if (level < 1 || level > 3) return false;
    if (guardMode == 0) return Beyond(level, x) && Beyond(level, y);
    if (guardMode == 1) return Beyond(level, x) || Beyond(level, y);
    return false;
}

bool RestReading::Passes(int guardMode, int level, float x, float y) {
    // A value that is no reading can neither be judged nor be the rest.
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    if (retakePending) {
        retakePending = false;
        restX = x;
        restY = y;
        return false;
    }
    const float dx = x - restX;
    const float dy = y - restY;
    if (SamplePasses(guardMode, level, dx, dy)) return true;
    // The change alone misses what the raw readings show of a phone resting
    // upright: tipped 45 degrees sideways from (0, -1), Y changes by 0.29.
    // Where the raw rule could not pass at rest, it is judged too.
    return ClearOfRawRule(guardMode, level, restX, restY) && SamplePasses(guardMode, level, x, y);
}
