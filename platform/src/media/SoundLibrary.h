// libsndfile, opened when a sound file is first read past its header or
// written, not linked: a start that only needs its alarm's length from an MP3
// header loads neither it nor the codec libraries under it.
#pragma once

#include <sndfile.h>

namespace kv::snd {

struct Library {
    decltype(&::sf_open) open = nullptr;
    decltype(&::sf_open_fd) openFd = nullptr;
    decltype(&::sf_close) close = nullptr;
    decltype(&::sf_error) error = nullptr;
    decltype(&::sf_strerror) strerror = nullptr;
    decltype(&::sf_readf_float) readfFloat = nullptr;
    decltype(&::sf_write_short) writeShort = nullptr;
    decltype(&::sf_command) command = nullptr;
};

// Opened once, from whichever thread asks first; null when libsndfile cannot
// be opened (no sound file can be read or written then).
const Library* Sndfile();

}  // namespace kv::snd
