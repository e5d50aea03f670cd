// The alarm sound table, by the stored sound number (EMER_SOUND_IDX), and how
// an alarm gets a sound to play whatever became of the shipped files.
#pragma once

#include <osp/base.h>
#include <osp/media.h>

#include <vector>

// 1 alert sound, 2 fire alarm, 3 police siren; empty for any other number
// (no file is opened then).
Osp::Base::String AlarmSoundPath(int soundIdx);

// The bytes of a WAV file holding a rising and falling siren tone, made in
// memory: what sounds when no shipped sound can be played.
const std::vector<unsigned char>& SirenWav();

// Opens the chosen sound on `player`; should it be missing or damaged, the
// other shipped sounds in table order, then the made siren. An alarm is never
// silent for want of a file. The result of the last open tried.
Osp::Base::result OpenAlarmSound(Osp::Media::Player& player, int soundIdx);
