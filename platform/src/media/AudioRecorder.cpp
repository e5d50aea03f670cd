/*
 * Records microphone input into a mono 16-bit WAV file whose length follows device time.
 * CreateAudioFile checks the path and opens a session, Record starts the input and creates the
 * file, and Pump then re-arms itself on the loop, calling PullTo to write the frames owed. Settle
 * turns a reached limit or a failed write into the end of the file. Finish releases the timer,
 * input and file handle, and the calls that end a recording go through it. The listener is told
 * through Post, which queues notices on the loop. After a recording ends, Close must be called
 * before another CreateAudioFile is accepted.
 */
#include <osp/media.h>

#include "core/Runtime.h"

#include "media/SoundLibrary.h"

#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace Osp::Media {

using namespace Osp::Base;
namespace fs = std::filesystem;

IAudioRecorderEventListener::~IAudioRecorderEventListener() = default;

// One recording file, from CreateAudioFile until the recorder closes.
struct RecorderSession {
    std::string appPath;
    std::string realPath;
    // Looked at again in Record, since a file may appear at the path after CreateAudioFile checked
    // it.
    bool overwrite = true;
    SNDFILE* file = nullptr;
    // Set from the quality when the file is first recorded; a resume reuses it, so one file has
    // one rate.
    int rate = 0;
    // File size once the header is written; it is taken off the size limit before that is turned
    // into frames.
    std::int64_t headerBytes = 0;
    // Frames owed follow device time: base + elapsed since the segment start
    // (a pause starts a new segment).
    std::int64_t segmentStartMs = 0;
    // Frames already written when the current segment began.
    std::int64_t segmentBaseFrames = 0;
    // Frames written over all segments; pauses add nothing.
    std::int64_t frames = 0;
    std::int64_t limitFrames = -1;  // -1: no limit
    RecordingEndCondition limitKind = RECORDING_ENDOFFILE_TIME;
    // Zero means that no pump is scheduled.
    std::uint64_t pumpTimer = 0;
    // True while this session has the input started, so that it is stopped once only.
    bool inputOn = false;
    std::vector<std::int16_t> buffer;
};

namespace {

constexpr std::int64_t kPumpMs = 100;
// Also the length of the session's buffer, so no single read may ask for more. An on-time pump at
// 22050 Hz owes 2205 frames and fits in one chunk; a late one loops.
constexpr std::int64_t kChunkFrames = 4096;
constexpr std::int64_t kWavHeaderBytes = 44;  // the smallest whole WAV header
constexpr mode_t kPrivateFileMode = 0600;

// Selects the listener callback in Post; it also decides what the accompanying number is cast to:
// a result, an end condition or an error reason.
enum Notice { kStopped, kCanceled, kPaused, kStarted, kEndReached, kClosed, kError };

enum class Pull { Ok, Limit, WriteError };

int RateOf(RecordingQuality q) {
    switch (q) {
    case RECORDING_QUALITY_LOW: return 8000;
    case RECORDING_QUALITY_HIGH: return 22050;
    default: return 16000;
    }
}

void Log(const std::string& fields) { kv::Runtime::Get().log.Write("recorder", fields); }

// `op` goes into the JSON as it stands and must need no escaping; `why` is quoted, so system error
// text can be passed.
std::string Failure(const std::string& op, const std::string& why) {
    return "\"op\":\"" + op + "\",\"ok\":false,\"error\":" + kv::EventLog::Quote(why);
}

// A quota or a file-size limit counts as a full disk.
bool IsStorageErrno(int e) { return e == ENOSPC || e == EFBIG || e == EDQUOT; }

// Writes owed frames up to device time `nowMs` (never past the limit).
Pull PullTo(RecorderSession& s, std::int64_t nowMs) {
    // Counted from the segment start rather than from the last pull, so rounding down never adds
    // up. At 16000 Hz, 250 ms into a first segment gives 4000 frames, however many pulls it took.
    std::int64_t owed = s.segmentBaseFrames + (nowMs - s.segmentStartMs) * s.rate / 1000;
    if (s.limitFrames >= 0) owed = std::min(owed, s.limitFrames);
    auto* in = kv::Runtime::Get().device.audioIn;
    while (s.frames < owed) {
        std::int64_t n = std::min(kChunkFrames, owed - s.frames);
        in->Read(s.buffer.data(), static_cast<std::size_t>(n));
        sf_count_t written = kv::snd::Sndfile()->writeShort(s.file, s.buffer.data(), n);
        // A partial write is counted before the error is returned, because EndFullFile decides
        // from `frames` whether the file holds any sound.
        if (written > 0) s.frames += written;
        if (written != n) return Pull::WriteError;
    }
    // A limit of zero frames is reached at once, without a read.
    if (s.limitFrames >= 0 && s.frames >= s.limitFrames) return Pull::Limit;
    return Pull::Ok;
}

}  // namespace

AudioRecorder::AudioRecorder() = default;

// Dropping `alive_` first turns queued notices and pump timers into no-ops, as they hold only weak
// pointers to it. Without an installed runtime there is no loop, log or input to reach, so just
// the file handle is closed.
AudioRecorder::~AudioRecorder() {
    // The file is kept as recorded so far; the listener hears nothing more.
    alive_.reset();
    if (!kv::Runtime::Installed()) {
        if (session_ && session_->file) kv::snd::Sndfile()->close(session_->file);
        return;
    }
    if (state_ == RECORDER_STATE_RECORDING || state_ == RECORDER_STATE_PAUSED) {
        if (state_ == RECORDER_STATE_RECORDING) PullTo(*session_, kv::Runtime::Get().loop->Now());
        Finish();
        Log("\"op\":\"stop\"");
    }
    if (constructed_ && state_ != RECORDER_STATE_INITIALIZED && state_ != RECORDER_STATE_CLOSED)
        Log("\"op\":\"close\"");
}

result AudioRecorder::Construct(const IAudioRecorderEventListener& listener) {
    if (constructed_ || !kv::Runtime::Installed()) return E_INVALID_STATE;
    // The listener is not owned: it must live as long as the recorder can still deliver notices.
    listener_ = const_cast<IAudioRecorderEventListener*>(&listener);
    // The recorder holds the one lasting reference; callbacks lock a weak copy to learn whether
    // the recorder still exists.
    alive_ = std::make_shared<AudioRecorder*>(this);
    constructed_ = true;
    return E_SUCCESS;
}

// Queues one listener call. Nothing touches the recorder after the callback returns, so a listener
// may destroy it from inside one.
void AudioRecorder::Post(int which, long arg) {
    std::weak_ptr<AudioRecorder*> alive = alive_;
    kv::Runtime::Get().loop->Post([alive, which, arg] {
        auto p = alive.lock();
        if (!p) return;
        IAudioRecorderEventListener* l = (*p)->listener_;
        switch (which) {
        case kStopped: l->OnAudioRecorderStopped(static_cast<result>(arg)); break;
        case kCanceled: l->OnAudioRecorderCanceled(static_cast<result>(arg)); break;
        case kPaused: l->OnAudioRecorderPaused(static_cast<result>(arg)); break;
        case kStarted: l->OnAudioRecorderStarted(static_cast<result>(arg)); break;
        case kEndReached: l->OnAudioRecorderEndReached(static_cast<RecordingEndCondition>(arg)); break;
        case kClosed: l->OnAudioRecorderClosed(static_cast<result>(arg)); break;
        case kError: l->OnAudioRecorderErrorOccurred(static_cast<RecorderErrorReason>(arg)); break;
        }
    });
}

// Checks the path and keeps it; nothing is created on disk until Record. Each refusal past the
// state checks is logged with its reason and leaves the state as it was, so the call can be
// repeated with another path.
result AudioRecorder::CreateAudioFile(const String& mediaLocalPath, bool overwrite) {
    if (!constructed_) return E_INVALID_STATE;
    if (state_ != RECORDER_STATE_INITIALIZED && state_ != RECORDER_STATE_CLOSED) return E_INVALID_STATE;
    const std::string appPath = mediaLocalPath.ToUtf8();
    const std::string pathField = "\"path\":" + kv::EventLog::Quote(appPath);
    auto fail = [&](result r, const char* why) {
        Log("\"op\":\"create\"," + pathField + ",\"ok\":false,\"error\":\"" + why + "\"");
        return r;
    };

    auto real = kv::Runtime::Get().paths.Resolve(mediaLocalPath);
    if (!real) return fail(E_INVALID_ARG, "bad path");
    std::error_code ec;
    fs::path target(*real);
    // The folder is the application's business; a recorder never makes one.
    if (!fs::is_directory(target.parent_path(), ec)) return fail(E_FILE_NOT_FOUND, "no such folder");
    auto st = fs::status(target, ec);
    if (fs::exists(st)) {
        if (fs::is_directory(st)) return fail(E_INVALID_ARG, "is a folder");
        if (!overwrite) return fail(E_FILE_ALREADY_EXIST, "file exists");
    }
    if (::access(target.parent_path().c_str(), W_OK) != 0) return fail(E_ILLEGAL_ACCESS, "folder not writable");

    session_ = std::make_unique<RecorderSession>();
    session_->appPath = appPath;
    session_->realPath = *real;
    session_->overwrite = overwrite;
    state_ = RECORDER_STATE_OPENED;
    Log("\"op\":\"create\"," + pathField + ",\"ok\":true");
    return E_SUCCESS;
}

// The limit belongs to the recorder, not the session, so it stays in force for later files. Record
// turns it into frames, which is why it cannot change while recording or paused.
result AudioRecorder::SetMaxRecordingSize(long kilobytes) {
    if (!constructed_) return E_INVALID_STATE;
    if (state_ == RECORDER_STATE_RECORDING || state_ == RECORDER_STATE_PAUSED) return E_INVALID_STATE;
    if (kilobytes <= 0) return E_OUT_OF_RANGE;
    maxKb_ = kilobytes;
    return E_SUCCESS;
}

result AudioRecorder::SetMaxRecordingTime(long msTime) {
    if (!constructed_) return E_INVALID_STATE;
    if (state_ == RECORDER_STATE_RECORDING || state_ == RECORDER_STATE_PAUSED) return E_INVALID_STATE;
    if (msTime <= 0) return E_OUT_OF_RANGE;
    maxMs_ = msTime;
    return E_SUCCESS;
}

// Takes effect when Record next starts a file.
result AudioRecorder::SetQuality(RecordingQuality quality) {
    if (!constructed_) return E_INVALID_STATE;
    if (state_ == RECORDER_STATE_RECORDING || state_ == RECORDER_STATE_PAUSED) return E_INVALID_STATE;
    if (quality != RECORDING_QUALITY_LOW && quality != RECORDING_QUALITY_MEDIUM &&
        quality != RECORDING_QUALITY_HIGH)
        return E_INVALID_ARG;
    quality_ = quality;
    return E_SUCCESS;
}

// Checks the format without storing it.
result AudioRecorder::SetFormat(AudioRecordingFormat format) {
    if (!constructed_) return E_INVALID_STATE;
    if (state_ == RECORDER_STATE_RECORDING || state_ == RECORDER_STATE_PAUSED) return E_INVALID_STATE;
    // Only WAV is written here; "auto" picks it.
    if (format == AUDIORECORDING_FORMAT_WAVE || format == AUDIORECORDING_FORMAT_AUTO) return E_SUCCESS;
    if (format == AUDIORECORDING_FORMAT_AMR) return E_UNSUPPORTED_FORMAT;
    return E_INVALID_ARG;
}

// Either resumes a paused file or starts the one named by CreateAudioFile. A failure leaves the
// state unchanged, so the call may be tried again.
result AudioRecorder::Record() {
    if (!constructed_) return E_INVALID_STATE;
    auto& rt = kv::Runtime::Get();
    auto* in = rt.device.audioIn;

    if (state_ == RECORDER_STATE_PAUSED) {
        RecorderSession& s = *session_;
        if (!in || !in->Start(s.rate)) {
            Log(Failure("record", "no input device"));
            return E_DEVICE_UNAVAILABLE;
        }
        s.inputOn = true;
        // A new segment starts here, so the time spent paused is not owed as frames.
        s.segmentStartMs = rt.loop->Now();
        s.segmentBaseFrames = s.frames;
        state_ = RECORDER_STATE_RECORDING;
        Log("\"op\":\"record\",\"resume\":true");
        Post(kStarted, E_SUCCESS);
        Pump();
        return E_SUCCESS;
    }
    if (state_ != RECORDER_STATE_OPENED) return E_INVALID_STATE;
    RecorderSession& s = *session_;
    s.rate = RateOf(quality_);

    // The input first: a refused microphone must not cost an existing file.
    if (!in || !in->Start(s.rate)) {
        Log(Failure("record", "no input device"));
        return E_DEVICE_UNAVAILABLE;
    }
    std::error_code ec;
    // Must come before the open, whose O_TRUNC would empty a file that has appeared since
    // CreateAudioFile. The input is already running and has to be stopped on the way out.
    if (!s.overwrite && fs::exists(s.realPath, ec)) {
        in->Stop();
        Log(Failure("record", "file exists"));
        return E_FILE_ALREADY_EXIST;
    }
    SF_INFO info{};
    info.samplerate = s.rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // Opened here, not by libsndfile (which makes it 0644): recorded audio is
    // the user's alone. An older file of the same name may have been looser.
    const kv::snd::Library* snd = kv::snd::Sndfile();
    // Cleared so that the value saved below cannot be left over from an earlier call.
    errno = 0;
    const int fd = ::open(s.realPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, kPrivateFileMode);
    if (fd >= 0 && !snd) ::close(fd);
    if (fd >= 0 && snd) {
        ::fchmod(fd, kPrivateFileMode);
        s.file = snd->openFd(fd, SFM_WRITE, &info, SF_TRUE);
        // The library was told to own the descriptor and may have closed it when failing; it is
        // closed here only if still open.
        if (!s.file && ::fcntl(fd, F_GETFD) != -1) ::close(fd);
    }
    int openErrno = errno;
    // Rewrite the header after every write, so the file is a whole WAV at
    // every moment, even if the process dies mid-recording.
    if (s.file) {
        snd->command(s.file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
        // Puts the header on disk before any sound, so that the size read below is the header's
        // own.
        snd->command(s.file, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    }
    if (fd >= 0) {
        s.headerBytes = static_cast<std::int64_t>(fs::file_size(s.realPath, ec));
        if (ec) s.headerBytes = 0;
        // No room even for the header (libsndfile may or may not say so): the
        // file would list as a recording that no player can open.
        if (s.headerBytes < kWavHeaderBytes) {
            openErrno = ENOSPC;
            if (s.file) snd->close(s.file);
            s.file = nullptr;
        }
    }
    if (!s.file) {
        in->Stop();
        // Only a file this call has opened, and so emptied or created, is removed; if the open
        // failed, whatever is at the path stays.
        if (fd >= 0) fs::remove(s.realPath, ec);
        const bool full = IsStorageErrno(openErrno);
        Log(Failure("record", full ? "out of storage" : fd < 0 ? std::strerror(openErrno) : snd ? snd->strerror(nullptr) : "no sound library"));
        return full ? E_STORAGE_FULL : E_IO;
    }
    s.inputOn = true;
    s.buffer.resize(kChunkFrames);
    s.frames = 0;
    s.segmentBaseFrames = 0;
    s.segmentStartMs = rt.loop->Now();
    s.limitFrames = -1;
    if (maxMs_ > 0) {
        s.limitFrames = static_cast<std::int64_t>(maxMs_) * s.rate / 1000;
        s.limitKind = RECORDING_ENDOFFILE_TIME;
    }
    if (maxKb_ > 0) {
        // Each frame is one 2-byte sample. With a 44-byte header, 1 KB leaves (1024 - 44) / 2 =
        // 490 frames; a limit smaller than the header gives zero.
        std::int64_t bySize = std::max<std::int64_t>(0, (static_cast<std::int64_t>(maxKb_) * 1024 - s.headerBytes) / 2);
        // The tighter limit wins and names the reason reported; on a tie it stays the time limit.
        if (s.limitFrames < 0 || bySize < s.limitFrames) {
            s.limitFrames = bySize;
            s.limitKind = RECORDING_ENDOFFILE_SIZE;
        }
    }
    state_ = RECORDER_STATE_RECORDING;
    Log("\"op\":\"record\",\"rate\":" + std::to_string(s.rate) + ",\"input\":" + kv::EventLog::Quote(in->Describe()));
    // Queued before the first Pump, which may itself reach a limit or fail and queue its own
    // notice; the listener thus hears of the start first.
    Post(kStarted, E_SUCCESS);
    Pump();
    return E_SUCCESS;
}

// Runs on the loop while recording: writes what device time has owed since
// the last run, and ends the file at a limit or on a failed write.
void AudioRecorder::Pump() {
    if (state_ != RECORDER_STATE_RECORDING || !session_) return;
    auto& rt = kv::Runtime::Get();
    RecorderSession& s = *session_;
    // The timer that led here has fired, so its id must not be cancelled later.
    s.pumpTimer = 0;
    if (!Settle(static_cast<int>(PullTo(s, rt.loop->Now())))) return;
    // Wake exactly at the limit rather than up to a pump period past it.
    std::int64_t delay = kPumpMs;
    if (s.limitFrames >= 0) {
        std::int64_t framesLeft = s.limitFrames - s.segmentBaseFrames;
        // Rounded up, since a wake-up one millisecond early would find a frame missing. At 8000
        // Hz, 1001 frames take 125.125 ms: at 125 only 1000 are owed, at 126 the limit is met.
        std::int64_t dueMs = s.segmentStartMs + (framesLeft * 1000 + s.rate - 1) / s.rate;
        delay = std::clamp<std::int64_t>(dueMs - rt.loop->Now(), 1, kPumpMs);
    }
    std::weak_ptr<AudioRecorder*> alive = alive_;
    s.pumpTimer = rt.loop->AddTimer(delay, [alive] {
        if (auto p = alive.lock()) (*p)->Pump();
    });
}

// After a pull: a limit reached or a failed write ends the file and tells the
// listener. True while recording goes on.
bool AudioRecorder::Settle(int pulled) {
    // Finish keeps the session, so this reference is still good when the reason is read below.
    RecorderSession& s = *session_;
    switch (static_cast<Pull>(pulled)) {
    case Pull::Ok: return true;
    case Pull::WriteError:
        EndOutOfStorage();
        return false;
    case Pull::Limit:
        Finish();
        state_ = RECORDER_STATE_STOPPED;
        Log(std::string("\"op\":\"end\",\"reason\":\"") +
            (s.limitKind == RECORDING_ENDOFFILE_TIME ? "time" : "size") + "\"");
        Post(kEndReached, s.limitKind);
        return false;
    }
    return false;
}

// The disk filled up: the file ends with what it holds, or goes when that is
// no sound at all, and the listener hears of the error.
void AudioRecorder::EndOutOfStorage() {
    EndFullFile();
    state_ = RECORDER_STATE_ERROR;
    Post(kError, RECORDER_ERROR_OUT_OF_STORAGE);
}

// Finish comes first so that the file is closed before it may be removed. State and listener are
// left to the caller, which lets Close use this without an error notice.
void AudioRecorder::EndFullFile() {
    Finish();
    std::error_code ec;
    const bool empty = session_->frames == 0;
    if (empty) fs::remove(session_->realPath, ec);
    Log(Failure("write", "out of storage") + (empty ? ",\"removed\":true" : ""));
}

// Ends the file: stops the pump and the input and writes the final header.
void AudioRecorder::Finish() {
    if (!session_) return;
    RecorderSession& s = *session_;
    auto& rt = kv::Runtime::Get();
    if (s.pumpTimer) rt.loop->CancelTimer(s.pumpTimer);
    s.pumpTimer = 0;
    if (s.inputOn && rt.device.audioIn) rt.device.audioIn->Stop();
    s.inputOn = false;
    if (s.file) kv::snd::Sndfile()->close(s.file);
    s.file = nullptr;
}

result AudioRecorder::Stop() {
    if (!constructed_) return E_INVALID_STATE;
    if (state_ != RECORDER_STATE_RECORDING && state_ != RECORDER_STATE_PAUSED) return E_INVALID_STATE;
    Pull pulled = Pull::Ok;
    // Brings the file up to the present moment, as the last pump may be up to 100 ms old. Reaching
    // the limit in this pull still counts as an ordinary stop.
    if (state_ == RECORDER_STATE_RECORDING) pulled = PullTo(*session_, kv::Runtime::Get().loop->Now());
    if (pulled == Pull::WriteError) {
        // The listener gets the error notice here in place of the stopped one.
        EndOutOfStorage();
        return E_STORAGE_FULL;
    }
    Finish();
    state_ = RECORDER_STATE_STOPPED;
    Log("\"op\":\"stop\"");
    Post(kStopped, E_SUCCESS);
    return E_SUCCESS;
}

result AudioRecorder::Pause() {
    if (!constructed_ || state_ != RECORDER_STATE_RECORDING) return E_INVALID_STATE;
    auto& rt = kv::Runtime::Get();
    RecorderSession& s = *session_;
    // The limit or the disk may get there first; that is what is reported then.
    if (!Settle(static_cast<int>(PullTo(s, rt.loop->Now())))) return E_INVALID_STATE;
    // Settle has returned true, so the recording is still live and its next pump has to be called
    // off.
    if (s.pumpTimer) rt.loop->CancelTimer(s.pumpTimer);
    s.pumpTimer = 0;
    if (s.inputOn && rt.device.audioIn) rt.device.audioIn->Stop();
    s.inputOn = false;
    state_ = RECORDER_STATE_PAUSED;
    Log("\"op\":\"pause\"");
    Post(kPaused, E_SUCCESS);
    return E_SUCCESS;
}

result AudioRecorder::Cancel() {
    if (!constructed_) return E_INVALID_STATE;
    if (state_ != RECORDER_STATE_RECORDING && state_ != RECORDER_STATE_PAUSED) return E_INVALID_STATE;
    // No final pull, since the file is about to be deleted. An older file that the recording
    // replaced does not come back.
    Finish();
    std::error_code ec;
    fs::remove(session_->realPath, ec);
    state_ = RECORDER_STATE_STOPPED;
    Log("\"op\":\"cancel\"");
    Post(kCanceled, E_SUCCESS);
    return E_SUCCESS;
}

result AudioRecorder::Close() {
    if (!constructed_) return E_INVALID_STATE;
    if (state_ == RECORDER_STATE_INITIALIZED || state_ == RECORDER_STATE_CLOSED) return E_INVALID_STATE;
    if (state_ == RECORDER_STATE_RECORDING || state_ == RECORDER_STATE_PAUSED) {
        Pull pulled = Pull::Ok;
        if (state_ == RECORDER_STATE_RECORDING) pulled = PullTo(*session_, kv::Runtime::Get().loop->Now());
        // A failed last write is logged but does not fail the close: the listener hears only that
        // the recorder closed.
        if (pulled == Pull::WriteError) {
            EndFullFile();
        } else {
            Finish();
            Log("\"op\":\"stop\"");
        }
    }
    // The session goes only after the file has been ended, because both branches above still use
    // it.
    session_.reset();
    state_ = RECORDER_STATE_CLOSED;
    Log("\"op\":\"close\"");
    Post(kClosed, E_SUCCESS);
    return E_SUCCESS;
}

}  // namespace Osp::Media
