// Reading sound files with libsndfile, for the devices' audio.
#pragma once

#include "media/SoundLibrary.h"

#include <sndfile.h>

#include <memory>
#include <string>

namespace kv {

struct SndCloser {
    void operator()(SNDFILE* f) const { snd::Sndfile()->close(f); }
};
using SndPtr = std::unique_ptr<SNDFILE, SndCloser>;

// Opens for reading; null unless the file is a sound libsndfile can decode
// (or libsndfile cannot be opened).
SndPtr OpenSound(const std::string& path, SF_INFO& info);

}  // namespace kv
