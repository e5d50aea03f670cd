// The alarm sound table, by the stored sound number (EMER_SOUND_IDX).
#pragma once

#include <osp/base.h>

// 1 alert sound, 2 fire alarm, 3 police siren; empty for any other number
// (no file is opened then).
Osp::Base::String AlarmSoundPath(int soundIdx);
