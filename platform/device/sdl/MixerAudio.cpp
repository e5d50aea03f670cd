/*
 * Plays decoded clips through SDL_mixer and captures microphone samples from an SDL queue. Output
 * is tried on the default driver, then on the dummy driver; if both fail, the player calls go to a
 * fallback object. Clips sit in a map by handle, and each keeps the last channel it was given,
 * which is checked again before it is halted. The microphone opens a device of its own but needs
 * SDL's audio subsystem running, and here only the mixer's opening starts it, so the output must
 * be constructed first.
 */
#include "device/sdl/MixerAudio.h"

#include <SDL_mixer.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace kv::sdl {

namespace {

constexpr int kRate = 44100;
constexpr int kChunkFrames = 1024;  // about 23 ms: short enough for a tap, long enough not to crackle
constexpr int kFirstChannels = 16;

void Quiet(const char*, int, const char*, int, const char*, ...) {}

// Without a sound card libasound prints a screenful of its own complaints
// while SDL probes it; the one line of the fallback says it instead. SDL
// loads the same library, so the handler set here is the one it meets.
void QuietenAlsa() {
    // Loaded on the first call and never closed, so the library stays in memory with the handler
    // set in it.
    static void* lib = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (lib == nullptr) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(lib, "snd_lib_error_set_handler"))) set(&Quiet);
}

// A failed open takes back the subsystem start, so that the next try chooses its driver afresh;
// the constructor's dummy hint depends on that.
bool OpenMixer() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    if (Mix_OpenAudio(kRate, MIX_DEFAULT_FORMAT, 2, kChunkFrames) == 0) return true;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
}

bool OnDummyDriver() {
    const char* d = SDL_GetCurrentAudioDriver();
    return d == nullptr || std::strcmp(d, "dummy") == 0;
}

}  // namespace

int MixerVolume(int volume0to100) {
    // Volumes above 95 count as 95 and give 128; 50 gives 50 * 128 / 95 = 67.4, so 67.
    const int v = std::clamp(volume0to100, 0, 95);
    return static_cast<int>(std::lround(v * double(MIX_MAX_VOLUME) / 95.0));
}

MixerAudioOut::MixerAudioOut() {
    QuietenAlsa();
    mixer_ = OpenMixer();
    if (!mixer_) {
        // Copied before the second try, which may overwrite SDL's error text.
        const std::string why = SDL_GetError();
        // Override priority lets the hint win over a driver named in the environment.
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        mixer_ = OpenMixer();
        std::fprintf(stderr, "kelvora: no sound output (%s); the window runs silently\n",
                     why.empty() ? "no audio device" : why.c_str());
    }
    if (!mixer_) return;
    // Asked of the driver, since the first try can itself succeed on the dummy one.
    audible_ = !OnDummyDriver();
    Mix_Init(MIX_INIT_MP3);
    channels_ = Mix_AllocateChannels(kFirstChannels);
}

MixerAudioOut::~MixerAudioOut() {
    if (!mixer_) return;
    // Chunks go while the mixer is still open and can halt the channels playing them.
    for (auto& [handle, clip] : clips_) Mix_FreeChunk(clip.chunk);
    clips_.clear();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int MixerAudioOut::Open(const std::string& realPath, std::int64_t& durationMs) {
    if (!mixer_) return fallback_.Open(realPath, durationMs);
    std::error_code ec;
    // Handles start at 1, so 0 means failure; durationMs is then left as it was.
    if (!std::filesystem::is_regular_file(realPath, ec) || std::filesystem::file_size(realPath, ec) == 0) return 0;
    Mix_Chunk* chunk = Mix_LoadWAV(realPath.c_str());
    if (chunk == nullptr || chunk->alen == 0) {
        if (chunk) Mix_FreeChunk(chunk);
        return 0;
    }
    int freq = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&freq, &format, &channels);
    // The loader has converted the clip to the output format, so its length counts in output
    // frames: with 16-bit stereo at 44100 Hz, 176400 bytes / 4 = 44100 frames, or 1000 ms.
    const std::int64_t frameBytes = std::int64_t(SDL_AUDIO_BITSIZE(format) / 8) * std::max(channels, 1);
    durationMs = freq > 0 && frameBytes > 0 ? std::int64_t(chunk->alen) / frameBytes * 1000 / freq : 0;
    const int handle = nextHandle_++;
    clips_[handle] = Clip{chunk, -1};
    return handle;
}

bool MixerAudioOut::PlayingOn(const Clip& clip) const {
    // A channel that finished our clip may since be playing another one.
    return clip.channel >= 0 && Mix_Playing(clip.channel) && Mix_GetChunk(clip.channel) == clip.chunk;
}

void MixerAudioOut::Play(int handle, int volume0to100, bool looping) {
    if (!mixer_) return fallback_.Play(handle, volume0to100, looping);
    auto it = clips_.find(handle);
    if (it == clips_.end()) return;
    Clip& clip = it->second;
    // Playing a clip again restarts it instead of laying a second copy over the first.
    if (PlayingOn(clip)) Mix_HaltChannel(clip.channel);
    // The chunk carries the volume, so a channel never plays a moment at the
    // level its previous clip left.
    Mix_VolumeChunk(clip.chunk, MixerVolume(volume0to100));
    int channel = Mix_PlayChannel(-1, clip.chunk, looping ? -1 : 0);
    // No channel was free: double the pool, 16 to 32 at first, and try once more. A second failure
    // stores -1, which PlayingOn reads as not playing.
    if (channel < 0) {
        channels_ = Mix_AllocateChannels(channels_ * 2);
        channel = Mix_PlayChannel(-1, clip.chunk, looping ? -1 : 0);
    }
    if (channel >= 0) Mix_Volume(channel, MIX_MAX_VOLUME);
    clip.channel = channel;
}

void MixerAudioOut::SetVolume(int handle, int volume0to100) {
    if (!mixer_) return fallback_.SetVolume(handle, volume0to100);
    auto it = clips_.find(handle);
    if (it != clips_.end()) Mix_VolumeChunk(it->second.chunk, MixerVolume(volume0to100));
}

void MixerAudioOut::Stop(int handle) {
    if (!mixer_) return fallback_.Stop(handle);
    auto it = clips_.find(handle);
    if (it == clips_.end()) return;
    if (PlayingOn(it->second)) Mix_HaltChannel(it->second.channel);
    it->second.channel = -1;
}

void MixerAudioOut::Close(int handle) {
    if (!mixer_) return fallback_.Close(handle);
    auto it = clips_.find(handle);
    if (it == clips_.end()) return;
    // Freeing a chunk halts every channel still playing it.
    Mix_FreeChunk(it->second.chunk);
    clips_.erase(it);
}

// ---- microphone ----

SdlMic::~SdlMic() { Stop(); }

bool SdlMic::Start(int sampleRate) {
    Stop();
    std::string why;
    if (sampleRate <= 0) {
        why = "bad sample rate";
    } else if (!SDL_WasInit(SDL_INIT_AUDIO) || OnDummyDriver()) {
        why = "no audio device";
    } else {
        SDL_AudioSpec want{};
        want.freq = sampleRate;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 1024;
        want.callback = nullptr;  // queued: Read dequeues on the UI thread
        SDL_AudioSpec have{};
        // No format changes are allowed, so SDL converts and `have` needs no look.
        device_ = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
        if (device_ == 0) why = SDL_GetError();
    }
    if (device_ == 0) {
        if (!warned_) std::fprintf(stderr, "kelvora: no audio input (%s); recordings cannot start\n", why.c_str());
        warned_ = true;
        return false;
    }
    char* name = nullptr;
    SDL_AudioSpec defaults{};
    if (SDL_GetDefaultAudioInfo(&name, &defaults, 1) == 0 && name != nullptr) name_ = name;
    else name_ = "default input device";
    SDL_free(name);
    // SDL opens devices paused; capture begins here.
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlMic::Read(std::int16_t* out, std::size_t frames) {
    std::size_t got = 0;
    // The queue counts bytes: for 512 frames 1024 bytes are asked, and if 600 come, 300 samples
    // are kept and 212 zeros follow.
    if (device_ != 0) got = SDL_DequeueAudio(device_, out, static_cast<Uint32>(frames * sizeof(std::int16_t))) / 2;
    std::fill(out + got, out + frames, std::int16_t{0});
}

void SdlMic::Stop() {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);
    device_ = 0;
}

std::string SdlMic::Describe() const { return name_.empty() ? "default input device" : name_; }

}  // namespace kv::sdl
