/*
 * Turns a sound number into a fixed resource path with one switch, keeping no state.
 */
#include "AlarmSounds.h"

Osp::Base::String AlarmSoundPath(int soundIdx) {
    switch (soundIdx) {
        case 1: return L"/Res/mp3/alert_sound.mp3";
        case 2: return L"/Res/mp3/fire_alram.mp3";
        case 3: return L"/Res/mp3/police_siren.mp3";
        default: return Osp::Base::String();
    }
}
