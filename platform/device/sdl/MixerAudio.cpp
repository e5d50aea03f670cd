#include "device/sdl/MixerAudio.h"

#include "device/SoundFile.h"

#include <SDL_mixer.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace kv::sdl {

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr int kChunkFrames = 1024;  // about 23 ms: short enough for a tap, long enough not to crackle
constexpr int kFirstChannels = 16;
constexpr std::int64_t kForever = std::numeric_limits<std::int64_t>::max();
constexpr const char* kAlarmRole = "alarm";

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

bool OnDummyDriver() {
    const char* d = SDL_GetCurrentAudioDriver();
    return d == nullptr || std::strcmp(d, "dummy") == 0;
}

// The media role of the stream SDL opens next ("": whatever SDL and the
// environment give). SDL's PipeWire backend takes it from its hint; its
// PulseAudio backend (2.26) sets no stream properties, but libpulse adds
// PULSE_PROP_* from the environment to the connection it makes for each
// device, and the server gives them to the stream. Both are put back once
// the stream is open, so no later stream (the microphone's) carries the role.
class StreamRole {
public:
    explicit StreamRole(const std::string& role) : set_(!role.empty()) {
        if (!set_) return;
        if (const char* v = std::getenv(kEnv)) env_ = v;
        SDL_SetHintWithPriority(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE, role.c_str(), SDL_HINT_OVERRIDE);
        ::setenv(kEnv, role.c_str(), 1);
    }
    ~StreamRole() {
        if (!set_) return;
        SDL_ResetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE);
        if (env_) ::setenv(kEnv, env_->c_str(), 1);
        else ::unsetenv(kEnv);
    }
    StreamRole(const StreamRole&) = delete;
    StreamRole& operator=(const StreamRole&) = delete;

private:
    static constexpr const char* kEnv = "PULSE_PROP_media.role";
    const bool set_;
    std::optional<std::string> env_;
};

// A whole clip in the output's format (the output is opened in exactly that
// format, SDL converting for the device), so chunks outlive the output that
// closes and opens again. Null when the file is no sound libsndfile decodes.
Mix_Chunk* Decode(const std::string& path, std::int64_t& durationMs) {
    SF_INFO info;
    SndPtr f = OpenSound(path, info);
    if (!f) return nullptr;
    constexpr sf_count_t kBlock = 4096;
    std::vector<short> pcm;
    sf_count_t frames = 0;
    for (;;) {
        pcm.resize(static_cast<std::size_t>((frames + kBlock) * info.channels));
        const sf_count_t n = sf_readf_short(f.get(), pcm.data() + frames * info.channels, kBlock);
        if (n <= 0) break;
        frames += n;
    }
    if (sf_error(f.get()) != SF_ERR_NO_ERROR || frames == 0) return nullptr;
    const std::size_t inBytes = static_cast<std::size_t>(frames * info.channels) * sizeof(short);
    if (inBytes > static_cast<std::size_t>(std::numeric_limits<int>::max() / 16)) return nullptr;
    SDL_AudioStream* convert =
        SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(info.channels), info.samplerate, MIX_DEFAULT_FORMAT,
                           kChannels, kRate);
    if (!convert) return nullptr;
    Uint8* out = nullptr;
    int outBytes = 0;
    if (SDL_AudioStreamPut(convert, pcm.data(), static_cast<int>(inBytes)) == 0 && SDL_AudioStreamFlush(convert) == 0) {
        outBytes = SDL_AudioStreamAvailable(convert);
        out = outBytes > 0 ? static_cast<Uint8*>(SDL_malloc(static_cast<std::size_t>(outBytes))) : nullptr;
        if (out) outBytes = SDL_AudioStreamGet(convert, out, outBytes);
    }
    SDL_FreeAudioStream(convert);
    if (!out || outBytes <= 0) {
        SDL_free(out);
        return nullptr;
    }
    // Allocated as Mix_FreeChunk frees it.
    auto* chunk = static_cast<Mix_Chunk*>(SDL_malloc(sizeof(Mix_Chunk)));
    if (!chunk) {
        SDL_free(out);
        return nullptr;
    }
    chunk->allocated = 1;
    chunk->abuf = out;
    chunk->alen = static_cast<Uint32>(outBytes);
    chunk->volume = MIX_MAX_VOLUME;
    durationMs = frames * 1000 / info.samplerate;
    return chunk;
}

}  // namespace

int MixerVolume(int volume0to100) {
    // Volumes above 95 count as 95 and give 128; 50 gives 50 * 128 / 95 = 67.4, so 67.
    const int v = std::clamp(volume0to100, 0, 95);
    return static_cast<int>(std::lround(v * double(MIX_MAX_VOLUME) / 95.0));
}

MixerAudioOut::MixerAudioOut(const IClock& clock) : clock_(clock) {
    QuietenAlsa();
    // Opened once to learn whether it answers, then closed until a clip plays.
    auto probe = [this] {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        if (OpenOutput("")) return true;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    };
    mixer_ = probe();
    if (!mixer_) {
        const std::string why = SDL_GetError();
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        mixer_ = probe();
        std::fprintf(stderr, "kelvora: no sound output (%s); the window runs silently\n",
                     why.empty() ? "no audio device" : why.c_str());
    }
    if (!mixer_) return;
    audible_ = !OnDummyDriver();
    CloseOutput();
}

MixerAudioOut::~MixerAudioOut() {
    if (!mixer_) return;
    CloseOutput();
    for (auto& [handle, clip] : clips_) Mix_FreeChunk(clip.chunk);
    clips_.clear();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool MixerAudioOut::OpenOutput(const std::string& role) {
    StreamRole asked(role);
    if (Mix_OpenAudioDevice(kRate, MIX_DEFAULT_FORMAT, kChannels, kChunkFrames, nullptr, 0) != 0) return false;
    channels_ = Mix_AllocateChannels(std::max(channels_, kFirstChannels));
    open_ = true;
    role_ = role;
    return true;
}

void MixerAudioOut::CloseOutput() {
    if (!open_) return;
    Mix_HaltChannel(-1);
    Mix_CloseAudio();
    open_ = false;
    role_.clear();
    for (auto& [handle, clip] : clips_) clip.channel = -1, clip.endsMs = -1;
}

int MixerAudioOut::Open(const std::string& realPath, std::int64_t& durationMs) {
    if (!mixer_) return fallback_.Open(realPath, durationMs);
    std::int64_t ms = 0;
    Mix_Chunk* chunk = Decode(realPath, ms);
    if (!chunk) return 0;
    durationMs = ms;
    const int handle = nextHandle_++;
    clips_[handle] = Clip{chunk, ms};
    return handle;
}

bool MixerAudioOut::PlayingOn(const Clip& clip) const {
    // A channel that finished our clip may since be playing another one.
    return open_ && clip.channel >= 0 && Mix_Playing(clip.channel) && Mix_GetChunk(clip.channel) == clip.chunk;
}

void MixerAudioOut::Start(Clip& clip, int level, bool looping) {
    if (PlayingOn(clip)) Mix_HaltChannel(clip.channel);
    // The chunk carries the volume, so a channel never plays a moment at the
    // level its previous clip left.
    Mix_VolumeChunk(clip.chunk, level);
    int channel = Mix_PlayChannel(-1, clip.chunk, looping ? -1 : 0);
    if (channel < 0) {
        channels_ = Mix_AllocateChannels(channels_ * 2);
        channel = Mix_PlayChannel(-1, clip.chunk, looping ? -1 : 0);
    }
    if (channel >= 0) Mix_Volume(channel, MIX_MAX_VOLUME);
    clip.channel = channel;
    clip.looping = looping;
    clip.endsMs = channel < 0 ? -1 : looping ? kForever : clock_.NowMs() + clip.durationMs;
}

void MixerAudioOut::Play(int handle, int volume0to100, bool looping) {
    if (!mixer_) return fallback_.Play(handle, volume0to100, looping);
    auto it = clips_.find(handle);
    if (it == clips_.end()) return;
    if (owed_ == handle) owed_ = 0;
    if (!open_ && !OpenOutput("")) return CannotOpen(handle, MixerVolume(volume0to100), looping, "");
    Start(it->second, MixerVolume(volume0to100), looping);
}

void MixerAudioOut::CannotOpen(int handle, int level, bool looping, const std::string& role) {
    if (!warned_) std::fprintf(stderr, "kelvora: cannot open the sound output (%s)\n", SDL_GetError());
    warned_ = true;
    // An alarm is never left silent: the server may be back in a moment.
    if (!looping) return;
    owed_ = handle;
    owedLevel_ = level;
    owedRole_ = role;
    owedTryMs_ = clock_.NowMs() + kRetryMs;
}

void MixerAudioOut::TryOwed() {
    auto it = clips_.find(owed_);
    if (it == clips_.end()) {
        owed_ = 0;
        return;
    }
    if (!OpenOutput(owedRole_) && (owedRole_.empty() || !OpenOutput(""))) {
        owedTryMs_ = clock_.NowMs() + kRetryMs;
        return;
    }
    owed_ = 0;
    warned_ = false;
    Start(it->second, owedLevel_, true);
}

void MixerAudioOut::PlayAlarm(int handle, int volume0to100) {
    if (!mixer_) return fallback_.Play(handle, volume0to100, true);
    auto it = clips_.find(handle);
    if (it == clips_.end()) return;
    if (!open_ || role_ != kAlarmRole) {
        // The alarm takes the output: what loops on it goes on in the alarm's
        // stream; a clip that plays once is cut short.
        std::vector<std::pair<Clip*, int>> loops;
        for (auto& [h, clip] : clips_)
            if (h != handle && clip.looping && PlayingOn(clip)) loops.push_back({&clip, clip.chunk->volume});
        CloseOutput();
        if (owed_ == handle) owed_ = 0;
        if (!OpenOutput(kAlarmRole) && !OpenOutput(""))
            return CannotOpen(handle, MixerVolume(volume0to100), true, kAlarmRole);
        for (auto& [clip, level] : loops) Start(*clip, level, true);
    }
    Start(it->second, MixerVolume(volume0to100), true);
}

void MixerAudioOut::SetVolume(int handle, int volume0to100) {
    if (!mixer_) return fallback_.SetVolume(handle, volume0to100);
    auto it = clips_.find(handle);
    if (it == clips_.end()) return;
    Mix_VolumeChunk(it->second.chunk, MixerVolume(volume0to100));
    if (owed_ == handle) owedLevel_ = MixerVolume(volume0to100);
}

void MixerAudioOut::Stop(int handle) {
    if (!mixer_) return fallback_.Stop(handle);
    auto it = clips_.find(handle);
    if (it == clips_.end()) return;
    if (owed_ == handle) owed_ = 0;
    if (PlayingOn(it->second)) Mix_HaltChannel(it->second.channel);
    if (it->second.endsMs >= 0) lastEndMs_ = std::max(lastEndMs_, std::min(it->second.endsMs, clock_.NowMs()));
    it->second.channel = -1;
    it->second.endsMs = -1;
}

void MixerAudioOut::Close(int handle) {
    if (!mixer_) return fallback_.Close(handle);
    auto it = clips_.find(handle);
    if (it == clips_.end()) return;
    Stop(handle);
    // Freeing a chunk halts every channel still playing it.
    Mix_FreeChunk(it->second.chunk);
    clips_.erase(it);
}

std::int64_t MixerAudioOut::CloseDueMs() const {
    if (owed_ != 0) return owedTryMs_;
    if (!open_) return -1;
    std::int64_t last = lastEndMs_;
    for (const auto& [handle, clip] : clips_) {
        if (clip.endsMs == kForever) return -1;
        last = std::max(last, clip.endsMs);
    }
    return std::max<std::int64_t>(last, 0) + kLingerMs;
}

void MixerAudioOut::CloseIfIdle() {
    if (owed_ != 0) {
        if (clock_.NowMs() >= owedTryMs_) TryOwed();
        return;
    }
    const std::int64_t due = CloseDueMs();
    if (due < 0 || clock_.NowMs() < due) return;
    // A clip a little longer than its file said: look again a moment later.
    if (Mix_Playing(-1) > 0) {
        lastEndMs_ = clock_.NowMs();
        return;
    }
    CloseOutput();
}

bool MixerAudioOut::OutputOpen(std::string* role) const {
    if (role) *role = role_;
    return open_;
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
