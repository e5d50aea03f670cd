/*
 * Loads libsndfile on the first call and hands out a table of its functions. The outcome is
 * settled once for the process: later calls get the same table, or null again after a failure,
 * without another try.
 */
#include "media/SoundLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <type_traits>

namespace kv::snd {

const Library* Sndfile() {
    static std::once_flag once;
    static Library lib;
    static bool loaded = false;
    std::call_once(once, [] {
        void* handle = ::dlopen("libsndfile.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = ::dlerror();
            std::fprintf(stderr, "kelvora: cannot load libsndfile.so.1: %s\n", why ? why : "unknown error");
            return;
        }
        auto get = [handle](auto& fn, const char* name) {
            // The cast takes each function's type from its field in Library, so the signatures
            // follow sndfile.h.
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(handle, name));
            return fn != nullptr;
        };
        // Stops at the first missing name; a partly filled table is never handed out.
        loaded = get(lib.open, "sf_open") && get(lib.openFd, "sf_open_fd") && get(lib.close, "sf_close") &&
                 get(lib.error, "sf_error") && get(lib.strerror, "sf_strerror") &&
                 get(lib.readfFloat, "sf_readf_float") && get(lib.writeShort, "sf_write_short") &&
                 get(lib.command, "sf_command");
        if (!loaded) std::fprintf(stderr, "kelvora: libsndfile.so.1 lacks a call Kelvora needs\n");
    });
    return loaded ? &lib : nullptr;
}

}  // namespace kv::snd
