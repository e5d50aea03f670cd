// The motion watch's judgement of one accelerometer sample.
#pragma once

// Guard mode 0 (Sleeping Mode) needs X and Y beyond the threshold, guard
// mode 1 (Wallet Protection) either of them. Levels 1, 2, 3 are High,
// Normal, Low; any other level never passes. Z is not judged.
bool SamplePasses(int guardMode, int level, float x, float y);

// What the watch compares each sample with: the reading it took when it was
// armed. Readings include gravity, so judged on their own they tell how the
// phone lies, not whether it moves: any phone not lying flat would trip at
// once. A sample passes when its change from the rest reading passes, or,
// for a phone that rests well inside the rule (not passing even at half the
// threshold), when the reading itself passes: standing upright, the phone is
// then as sensitive as the rule on raw readings. Until the first Retake the
// rest reading is flat (0, 0).
class RestReading {
public:
    // The next sample becomes the rest reading (on every registration of
    // the sensor listener).
    void Retake() { retakePending = true; }

    // The sample that becomes the rest reading (the first finite one after
    // Retake) never passes; a sample that is not finite never passes.
    bool Passes(int guardMode, int level, float x, float y);

private:
    bool retakePending = false;
    float restX = 0.0f;
    float restY = 0.0f;
};
