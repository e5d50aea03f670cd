// The window device as a module: `kelvora` opens it only for a window, so a
// headless run never loads SDL, SDL_mixer and what they pull in.
#include "device/sdl/WindowDevice.h"

extern "C" __attribute__((visibility("default"))) int KvRunWindow(const kv::sdl::WindowConfig* config,
                                                                   std::function<int()>* runApplication) {
    return kv::sdl::RunWindow(*config, *runApplication);
}
