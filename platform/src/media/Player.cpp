/*
 * Plays one sound clip at a time through the device's audio output, with state_ deciding which
 * calls are allowed: Construct, then an open, then Play, Pause and Stop, and Close before the next
 * open. The end of a clip is not reported by the device here but worked out by a loop timer from
 * the clip's length. That timer and the listener callbacks run from the loop and hold only a weak
 * pointer to alive_, so they do nothing once the player is gone.
 */
#include <osp/media.h>

#include "core/Runtime.h"

#include <algorithm>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace Osp::Media {

using namespace Osp::Base;

IPlayerEventListener::~IPlayerEventListener() = default;

namespace {

// In these states handle_ names a clip the device has open. OpenResolved gets there only with an
// output device and a positive handle.
bool HasClip(PlayerState s) {
    return s == PLAYER_STATE_OPENED || s == PLAYER_STATE_ENDOFCLIP || s == PLAYER_STATE_STOPPED ||
           s == PLAYER_STATE_PLAYING || s == PLAYER_STATE_PAUSED;
}

const char* Bool(bool b) { return b ? "true" : "false"; }

// Players are numbered in the log from 1 for each device.
int g_nextPlayerId = 1;
[[maybe_unused]] const bool g_enrolled = kv::EnrolService({[](const kv::Paths&) { g_nextPlayerId = 1; }});

}  // namespace

Player::Player() = default;

Player::~Player() {
    // A deleted player must go quiet and release its clip; its listener may
    // already be gone, so nothing is told (alive_ dies with us).
    if (!kv::Runtime::Installed()) return;
    // Must run before the clip is closed and while state_ is still unchanged, since EndPlayback
    // reads it to decide whether the device needs stopping.
    if (state_ == PLAYER_STATE_PLAYING || state_ == PLAYER_STATE_PAUSED) EndPlayback();
    if (HasClip(state_)) {
        if (auto* out = kv::Runtime::Get().device.audioOut) out->Close(handle_);
        handle_ = 0;
        Log("\"op\":\"close\"");
    }
}

void Player::Log(const std::string& fields) const {
    kv::Runtime::Get().log.Write("player", "\"id\":" + std::to_string(id_) + "," + fields);
}

result Player::Construct(const IPlayerEventListener& listener, void* bufferInfo) {
    if (constructed_ || !kv::Runtime::Installed()) return E_INVALID_STATE;
    // Only the pointer is kept, so the listener must outlive every callback that can still reach
    // it.
    listener_ = const_cast<IPlayerEventListener*>(&listener);
    id_ = g_nextPlayerId++;
    alive_ = std::make_shared<Player*>(this);
    constructed_ = true;
    state_ = PLAYER_STATE_INITIALIZED;
    return E_SUCCESS;
}

bool Player::CanOpen() const {
    // One clip at a time: the caller closes the old one (or makes a new player).
    return state_ == PLAYER_STATE_INITIALIZED || state_ == PLAYER_STATE_CLOSED || state_ == PLAYER_STATE_ERROR;
}

result Player::OpenFile(const String& mediaLocalPath, bool isAsync) {
    if (!constructed_) return E_INVALID_STATE;
    // A refusal here is only returned; an asynchronous caller hears through its listener just the
    // results that OpenResolved reaches.
    if (!CanOpen()) return E_INVALID_STATE;
    const std::string appPath = mediaLocalPath.ToUtf8();
    auto real = kv::Runtime::Get().paths.Resolve(mediaLocalPath);
    return OpenResolved(real ? &*real : nullptr, "bad path", "\"path\":" + kv::EventLog::Quote(appPath), appPath,
                        isAsync);
}

result Player::OpenBuffer(const unsigned char* bytes, int length, bool isAsync) {
    if (!constructed_) return E_INVALID_STATE;
    if (!CanOpen()) return E_INVALID_STATE;
    if (bytes == nullptr || length <= 0) return E_INVALID_ARG;
    // The device opens sounds by path: an anonymous file in memory gives the
    // bytes one, and goes as soon as the clip is decoded.
    int fd = ::memfd_create("kelvora-sound", MFD_CLOEXEC);
    bool written = fd >= 0;
    // A write may take fewer bytes than asked, so it goes on from where the last one ended; an
    // error or a write of nothing gives up.
    for (int done = 0; written && done < length;) {
        const ssize_t n = ::write(fd, bytes + done, static_cast<std::size_t>(length - done));
        if (n <= 0) written = false;
        else done += static_cast<int>(n);
    }
    // This path works only while fd is open, which is why the descriptor is closed after
    // OpenResolved returns.
    const std::string real = "/proc/self/fd/" + std::to_string(fd);
    const result r = OpenResolved(written ? &real : nullptr, "no memory", "\"buffer\":" + std::to_string(length),
                                  std::string(), isAsync);
    if (fd >= 0) ::close(fd);
    return r;
}

// The open of a clip the device reaches at `realPath` (null: it could not be
// reached, for the reason `unresolved`), logged with `logFields`.
result Player::OpenResolved(const std::string* realPath, const char* unresolved, const std::string& logFields,
                            const std::string& appPath, bool isAsync) {
    auto& rt = kv::Runtime::Get();
    const std::string logOpen = "\"op\":\"open\"," + logFields;

    result r = E_SUCCESS;
    const char* why = nullptr;
    std::int64_t durationMs = 0;
    int handle = 0;
    if (realPath == nullptr) {
        r = E_INVALID_ARG;
        why = unresolved;
    } else if (!rt.device.audioOut) {
        r = E_DEVICE_UNAVAILABLE;
        why = "no output device";
    } else if ((handle = rt.device.audioOut->Open(*realPath, durationMs)) <= 0) {
        // A handle of zero or less means the device did not open the clip.
        r = E_UNSUPPORTED_FORMAT;
        why = "cannot decode";
    }
    if (r != E_SUCCESS) {
        // A failed open leaves state_ and the clip fields as they were, so another open may follow
        // at once.
        Log(logOpen + ",\"ok\":false,\"error\":\"" + why + "\"");
    } else {
        handle_ = handle;
        path_ = appPath;
        // A negative length is taken as 0, which makes the end timer of a clip that does not loop
        // due at once.
        clipMs_ = std::max<std::int64_t>(durationMs, 0);
        playedMs_ = 0;
        state_ = PLAYER_STATE_OPENED;
        Log(logOpen + ",\"ok\":true");
    }
    if (isAsync) {
        // The listener is told from the loop with a copy of the result, failures included, and the
        // same result is also returned to the caller.
        std::weak_ptr<Player*> alive = alive_;
        rt.loop->Post([alive, r] {
            if (auto p = alive.lock()) (*p)->listener_->OnPlayerOpened(r);
        });
    }
    return r;
}

result Player::Play() {
    if (!constructed_) return E_INVALID_STATE;
    if (!HasClip(state_) || state_ == PLAYER_STATE_PLAYING) {
        Log("\"op\":\"play\",\"ok\":false");
        return E_INVALID_STATE;
    }
    auto& rt = kv::Runtime::Get();
    // Only a paused clip keeps its position; from any other state the count starts again at 0.
    if (state_ != PLAYER_STATE_PAUSED) playedMs_ = 0;
    rt.device.audioOut->Play(handle_, volume_, looping_);
    playStartMs_ = rt.loop->Now();
    state_ = PLAYER_STATE_PLAYING;
    Log("\"op\":\"play\",\"volume\":" + std::to_string(volume_) + ",\"looping\":" + Bool(looping_));
    // A looping clip gets no end timer, so it plays until Stop, Pause, Close or the destructor
    // ends it.
    if (!looping_) ScheduleEnd();
    return E_SUCCESS;
}

void Player::ScheduleEnd() {
    auto& loop = *kv::Runtime::Get().loop;
    std::weak_ptr<Player*> alive = alive_;
    // The timer covers what is left: a 5000 ms clip paused at 2000 ms ends 3000 ms after Play.
    endTimer_ = loop.AddTimer(std::max<long long>(clipMs_ - playedMs_, 0), [alive] {
        auto p = alive.lock();
        if (!p) return;
        Player& self = **p;
        // The timer has fired, so its id is dropped before anything later could try to cancel it.
        self.endTimer_ = 0;
        if (self.state_ != PLAYER_STATE_PLAYING) return;
        kv::Runtime::Get().device.audioOut->Stop(self.handle_);
        self.playedMs_ = 0;
        self.state_ = PLAYER_STATE_ENDOFCLIP;
        self.Log("\"op\":\"end\"");
        // By the time the listener hears, the state is already end of clip, so it may call Play or
        // Close from the callback.
        kv::Runtime::Get().loop->Post([alive] {
            if (auto q = alive.lock()) (*q)->listener_->OnPlayerEndOfClip();
        });
    });
}

// Silences the device and forgets the end of clip; the state is the caller's.
void Player::EndPlayback() {
    auto& rt = kv::Runtime::Get();
    if (endTimer_) rt.loop->CancelTimer(endTimer_);
    endTimer_ = 0;
    // Pause has already stopped the device, so a paused clip needs only the log entry.
    if (state_ == PLAYER_STATE_PLAYING) rt.device.audioOut->Stop(handle_);
    Log("\"op\":\"stop\"");
}

result Player::Stop() {
    if (!constructed_ || (state_ != PLAYER_STATE_PLAYING && state_ != PLAYER_STATE_PAUSED))
        return E_INVALID_STATE;
    EndPlayback();
    playedMs_ = 0;
    state_ = PLAYER_STATE_STOPPED;
    return E_SUCCESS;
}

result Player::Pause() {
    if (!constructed_ || state_ != PLAYER_STATE_PLAYING) return E_INVALID_STATE;
    auto& rt = kv::Runtime::Get();
    if (endTimer_) rt.loop->CancelTimer(endTimer_);
    endTimer_ = 0;
    rt.device.audioOut->Stop(handle_);
    // The remainder folds a looping clip's time into one pass: with a 4000 ms clip, 1000 ms played
    // before and 9500 ms since Play give 10500 % 4000 = 2500. The check keeps a zero length from
    // being a divisor.
    if (clipMs_ > 0) playedMs_ = (playedMs_ + rt.loop->Now() - playStartMs_) % clipMs_;
    state_ = PLAYER_STATE_PAUSED;
    Log("\"op\":\"pause\"");
    return E_SUCCESS;
}

result Player::Close() {
    if (!constructed_ || !HasClip(state_)) return E_INVALID_STATE;
    // Comes before the handle is closed and cleared, because EndPlayback still stops the device by
    // it.
    if (state_ == PLAYER_STATE_PLAYING || state_ == PLAYER_STATE_PAUSED) EndPlayback();
    kv::Runtime::Get().device.audioOut->Close(handle_);
    handle_ = 0;
    clipMs_ = 0;
    playedMs_ = 0;
    state_ = PLAYER_STATE_CLOSED;
    Log("\"op\":\"close\"");
    return E_SUCCESS;
}

result Player::SetVolume(int volume) {
    if (!constructed_) return E_INVALID_STATE;
    if (volume < 0 || volume > 100) return E_OUT_OF_RANGE;
    volume_ = volume;
    // Without a clip the volume is just remembered, and the next Play passes it on.
    if (HasClip(state_)) kv::Runtime::Get().device.audioOut->SetVolume(handle_, volume_);
    Log("\"op\":\"volume\",\"volume\":" + std::to_string(volume_));
    return E_SUCCESS;
}

result Player::SetLooping(bool looping) {
    if (!constructed_) return E_INVALID_STATE;
    // Takes effect at the next Play: the device cannot change a running clip.
    looping_ = looping;
    return E_SUCCESS;
}

PlayerState Player::GetState() const { return state_; }

}  // namespace Osp::Media
