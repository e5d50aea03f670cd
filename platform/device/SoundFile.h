// Reading sound files with libsndfile, for the devices' audio.
#pragma once

#include <sndfile.h>

#include <memory>
#include <string>

namespace kv {

struct SndCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
using SndPtr = std::unique_ptr<SNDFILE, SndCloser>;

// Opens for reading; null unless the file is a sound libsndfile can decode.
SndPtr OpenSound(const std::string& path, SF_INFO& info);

}  // namespace kv
