// Image decoding, sound playback and audio recording.
#pragma once

#include <osp/base.h>
#include <osp/graphics.h>

#include <memory>
#include <string>

namespace Osp::Media {

using Osp::Base::result;
using Osp::Base::String;

// A distinct type from Osp::Graphics::BitmapPixelFormat, which DecodeN takes. The numbers 1 and 2
// match, but C++ does not convert one enum to the other implicitly, so a value from here needs a
// cast.
enum MediaPixelFormat { MEDIA_PIXEL_FORMAT_RGB565 = 1, MEDIA_PIXEL_FORMAT_BGRA8888 = 2 };

class Image : public Osp::Base::Object {
public:
    result Construct();
    // A new bitmap of the PNG at `path`, or null when it cannot be read.
    Osp::Graphics::Bitmap* DecodeN(const String& path, Osp::Graphics::BitmapPixelFormat format) const;

private:
    bool constructed_ = false;
};

// Numbering starts at 1, so a zeroed value is none of these states. Don't compare the numbers with
// RecorderState: paused is 7 here and 6 there, closed 8 here and 10 there.
enum PlayerState {
    PLAYER_STATE_INITIALIZED = 1,
    PLAYER_STATE_OPENING = 2,
    PLAYER_STATE_OPENED = 3,
    PLAYER_STATE_ENDOFCLIP = 4,
    PLAYER_STATE_STOPPED = 5,
    PLAYER_STATE_PLAYING = 6,
    PLAYER_STATE_PAUSED = 7,
    PLAYER_STATE_CLOSED = 8,
    PLAYER_STATE_ERROR = 9,
};

enum PlayerErrorReason { PLAYER_ERROR_NONE = 0, PLAYER_ERROR_INVALID_DATA, PLAYER_ERROR_DEVICE_FAILED };

// All seven callbacks are pure virtual, so a listener must implement each one, even those it
// ignores.
class IPlayerEventListener {
public:
    virtual ~IPlayerEventListener();
    // The argument carries the outcome, so the call alone does not mean that the clip opened.
    virtual void OnPlayerOpened(result r) = 0;
    virtual void OnPlayerEndOfClip() = 0;
    virtual void OnPlayerSeekCompleted(result r) = 0;
    virtual void OnPlayerBuffering(int percent) = 0;
    virtual void OnPlayerErrorOccurred(PlayerErrorReason r) = 0;
    virtual void OnPlayerInterrupted() = 0;
    virtual void OnPlayerReleased() = 0;
};

// Plays one sound file (MP3 or WAV). Deleting the player ends its playback.
class Player : public Osp::Base::Object {
public:
    Player();
    ~Player() override;
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;
    result Construct(const IPlayerEventListener& listener, void* bufferInfo = nullptr);
    // Opens the file; with isAsync false it is open when the call returns.
    result OpenFile(const String& mediaLocalPath, bool isAsync = false);
    // Opens a sound held in memory: the `length` bytes of a sound file (WAV or
    // MP3), decoded at once; the player keeps no pointer to them.
    result OpenBuffer(const unsigned char* bytes, int length, bool isAsync = false);
    result Close();
    result Play();
    result Stop();
    result Pause();
    // 0 to 100; the application uses 0 to 95.
    result SetVolume(int volume);
    int GetVolume() const { return volume_; }
    result SetLooping(bool looping);
    bool IsLooping() const { return looping_; }
    PlayerState GetState() const;
    int GetId() const { return id_; }

private:
    IPlayerEventListener* listener_ = nullptr;
    PlayerState state_ = PLAYER_STATE_INITIALIZED;
    bool constructed_ = false;
    int id_ = 0;
    int volume_ = 50;
    bool looping_ = false;
    std::string path_;
    long long clipMs_ = 0;
    long long playStartMs_ = 0;
    std::uint64_t endTimer_ = 0;
    std::shared_ptr<Player*> alive_;
    int handle_ = 0;           // the device's clip, 0 when none is open
    long long playedMs_ = 0;   // of the clip, before the current play or pause
    bool CanOpen() const;
    result OpenResolved(const std::string* realPath, const char* unresolved, const std::string& logFields,
                        const std::string& appPath, bool isAsync);
    void ScheduleEnd();
    void EndPlayback();
    void Log(const std::string& fields) const;
};

// Each transitional state sits one below the state it leads to: stopping 3 and stopped 4, pausing
// 5 and paused 6, starting 7 and recording 8, closing 9 and closed 10.
enum RecorderState {
    RECORDER_STATE_INITIALIZED = 0,
    RECORDER_STATE_OPENED = 1,
    RECORDER_STATE_ENDOFFILE = 2,
    RECORDER_STATE_STOPPING = 3,
    RECORDER_STATE_STOPPED = 4,
    RECORDER_STATE_PAUSING = 5,
    RECORDER_STATE_PAUSED = 6,
    RECORDER_STATE_STARTING = 7,
    RECORDER_STATE_RECORDING = 8,
    RECORDER_STATE_CLOSING = 9,
    RECORDER_STATE_CLOSED = 10,
    RECORDER_STATE_ERROR = 11,
};

enum RecordingQuality { RECORDING_QUALITY_LOW = 0, RECORDING_QUALITY_MEDIUM = 1, RECORDING_QUALITY_HIGH = 2 };

enum AudioRecordingFormat {
    AUDIORECORDING_FORMAT_AUTO = 0,
    AUDIORECORDING_FORMAT_AMR = 1,
    AUDIORECORDING_FORMAT_WAVE = 2,
};

// Zero is a real condition here, the size limit, so it cannot double as "no limit reached".
enum RecordingEndCondition {
    RECORDING_ENDOFFILE_SIZE = 0,
    RECORDING_ENDOFFILE_TIME = 1,
};

// Codes overlap with PlayerErrorReason but differ in meaning: 1 is out of storage here and invalid
// data there.
enum RecorderErrorReason { RECORDER_ERROR_NONE = 0, RECORDER_ERROR_OUT_OF_STORAGE, RECORDER_ERROR_DEVICE_FAILED };

class IAudioRecorderEventListener {
public:
    virtual ~IAudioRecorderEventListener();
    virtual void OnAudioRecorderStopped(result r) = 0;
    virtual void OnAudioRecorderCanceled(result r) = 0;
    virtual void OnAudioRecorderPaused(result r) = 0;
    virtual void OnAudioRecorderStarted(result r) = 0;
    virtual void OnAudioRecorderEndReached(RecordingEndCondition endCondition) = 0;
    virtual void OnAudioRecorderClosed(result r) = 0;
    virtual void OnAudioRecorderErrorOccurred(RecorderErrorReason r) = 0;
};

struct RecorderSession;

// Records from the device's microphone into a WAV file whose header stays
// valid while it grows.
class AudioRecorder : public Osp::Base::Object {
public:
    AudioRecorder();
    ~AudioRecorder() override;
    AudioRecorder(const AudioRecorder&) = delete;
    AudioRecorder& operator=(const AudioRecorder&) = delete;
    result Construct(const IAudioRecorderEventListener& listener);
    result CreateAudioFile(const String& mediaLocalPath, bool overwrite);
    // Where long has 32 bits, turning this into bytes at 1024 per kilobyte overflows from 2097152
    // upwards, so widen before multiplying.
    result SetMaxRecordingSize(long kilobytes);
    result SetMaxRecordingTime(long msTime);
    result SetQuality(RecordingQuality quality);
    result SetFormat(AudioRecordingFormat format);
    result Record();
    result Stop();
    result Pause();
    result Cancel();
    result Close();
    RecorderState GetState() const { return state_; }

private:
    // Called by the recording pump's timer.
    void Pump();
    void Post(int which, long arg);
    void Finish();
    void EndFullFile();
    void EndOutOfStorage();
    bool Settle(int pulled);
    IAudioRecorderEventListener* listener_ = nullptr;
    RecorderState state_ = RECORDER_STATE_INITIALIZED;
    bool constructed_ = false;
    // RecorderSession is only declared in this header, so the constructor and destructor must be
    // defined where the full type is known; unique_ptr cannot delete an incomplete type.
    std::unique_ptr<RecorderSession> session_;
    std::shared_ptr<AudioRecorder*> alive_;
    long maxKb_ = 0;
    long maxMs_ = 0;
    RecordingQuality quality_ = RECORDING_QUALITY_MEDIUM;
};

}  // namespace Osp::Media
