// The motion watch's judgement of one accelerometer sample.
#pragma once

// Guard mode 0 (Sleeping Mode) needs X and Y beyond the threshold, guard
// mode 1 (Wallet Protection) either of them. Levels 1, 2, 3 are High,
// Normal, Low; any other level never passes. Z is not judged.
bool SamplePasses(int guardMode, int level, float x, float y);
