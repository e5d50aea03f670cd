// Player, recorder and the headless sound devices, against real files read
// and written by libsndfile.
#include "MediaFixtures.h"
#include "support/Files.h"
#include "support/TestDevice.h"

#include <osp/media.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <optional>

namespace fs = std::filesystem;
using namespace Osp::Media;
using namespace Osp::Base;
using kvtest::Bodies;
using kvtest::Body;
using kvtest::ReadAll;
using kvtest::ReadWav;
using kvtest::TestDevice;

namespace {

// Runs the player, the recorder, the headless output and the synthetic microphone on a TestDevice
// whose clock the tests move with Advance. Clips are written to disk first, then opened, and their
// lengths are compared with known durations or a full libsndfile decode. Recordings are read back
// and compared with a fresh microphone started at the same rate, which works because it gives the
// same samples after each start. Listeners keep notices as strings in order of arrival. Notices
// can be queued, so tests call Drain or Advance before they check them.
void WriteBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// Keeps the notices in order of arrival, so one comparison checks content, order and absence. A
// test that expects silence checks that the list is empty.
struct PlayerEvents : IPlayerEventListener {
    std::vector<std::string> seen;
    void OnPlayerOpened(result r) override { seen.push_back("opened " + std::to_string(r)); }
    void OnPlayerEndOfClip() override { seen.push_back("end"); }
    void OnPlayerSeekCompleted(result) override { seen.push_back("seek"); }
    void OnPlayerBuffering(int) override { seen.push_back("buffering"); }
    void OnPlayerErrorOccurred(PlayerErrorReason) override { seen.push_back("error"); }
    void OnPlayerInterrupted() override { seen.push_back("interrupted"); }
    void OnPlayerReleased() override { seen.push_back("released"); }
};

// Results are written as numbers, and E_SUCCESS is 0, so a start that worked reads "started 0".
struct RecorderEvents : IAudioRecorderEventListener {
    std::vector<std::string> seen;
    void OnAudioRecorderStopped(result r) override { seen.push_back("stopped " + std::to_string(r)); }
    void OnAudioRecorderCanceled(result r) override { seen.push_back("canceled " + std::to_string(r)); }
    void OnAudioRecorderPaused(result r) override { seen.push_back("paused " + std::to_string(r)); }
    void OnAudioRecorderStarted(result r) override { seen.push_back("started " + std::to_string(r)); }
    void OnAudioRecorderEndReached(RecordingEndCondition c) override {
        // Any condition but the time limit reads as "end size".
        seen.push_back(c == RECORDING_ENDOFFILE_TIME ? "end time" : "end size");
    }
    void OnAudioRecorderClosed(result r) override { seen.push_back("closed " + std::to_string(r)); }
    void OnAudioRecorderErrorOccurred(RecorderErrorReason r) override {
        seen.push_back(r == RECORDER_ERROR_OUT_OF_STORAGE ? "error storage" : "error other");
    }
};

// What the microphone gives at `rate` from its start: what a recording of
// `frames` must hold, sample for sample.
std::vector<std::int16_t> MicSamples(int rate, std::size_t frames) {
    // A new microphone begins at its first sample, as the recorder's does at Record, so the two
    // can be compared from index 0.
    kv::SyntheticMic mic;
    EXPECT_TRUE(mic.Start(rate));
    std::vector<std::int16_t> out(frames);
    mic.Read(out.data(), frames);
    return out;
}

// The application's own recorder set-up.
result Prepare(AudioRecorder& rec, const char* path, RecordingQuality q = RECORDING_QUALITY_HIGH) {
    // Each step runs only if those before it succeeded, and the first failure is returned. The
    // limits are 5120 KB and 60 s. Even at 22050 Hz a minute takes 2,646,000 bytes, so the time
    // limit comes first.
    result r = rec.CreateAudioFile(path, true);
    if (r == E_SUCCESS) r = rec.SetMaxRecordingSize(5120);
    if (r == E_SUCCESS) r = rec.SetMaxRecordingTime(60000);
    if (r == E_SUCCESS) rec.SetQuality(q);
    if (r == E_SUCCESS) r = rec.SetFormat(AUDIORECORDING_FORMAT_WAVE);
    return r;
}

// The header claims exactly the data that follows it.
void ExpectWholeWav(const fs::path& p, int rate) {
    auto w = ReadWav(p);
    // A failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(w.ok) << p;
    EXPECT_EQ(w.info.samplerate, rate);
    EXPECT_EQ(w.info.channels, 1);
    EXPECT_EQ(w.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // A 44-byte header and two bytes per mono 16-bit frame: 8000 frames make 16044 bytes. Stray
    // bytes after the counted data would break the equality.
    EXPECT_EQ(static_cast<std::uintmax_t>(44 + 2 * w.info.frames), fs::file_size(p));
}

}  // namespace

// ---- the headless output: decoding decides what opens ----

TEST(HeadlessAudioOut, OpensOnlyWhatDecodes) {
    TestDevice dev;
    const fs::path dir = dev.DataDir();
    kvtest::WriteMp3(dir / "tone.mp3", 2000);
    // 4000 frames at 8000 Hz last 500 ms. The two channels do not double the length.
    kvtest::WriteWav(dir / "tone.wav", 8000, 2, 4000);
    const std::string mp3 = ReadAll(dir / "tone.mp3");
    const std::string wav = ReadAll(dir / "tone.wav");
    WriteBytes(dir / "empty.mp3", "");
    WriteBytes(dir / "text.mp3", "ID3 is not enough: this is a note, not a sound\n");
    // A complete header with no samples after it. It parses, yet there is nothing to play, so it
    // must be refused.
    WriteBytes(dir / "header_only.wav", wav.substr(0, 44));
    WriteBytes(dir / "cut_header.wav", wav.substr(0, 30));
    WriteBytes(dir / "id3_only.mp3", mp3.substr(0, 200));
    std::string noise(20000, '\0');
    // A fixed formula instead of a random source, so the bytes are the same on each run.
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    WriteBytes(dir / "noise.mp3", noise);
    // A folder with a sound's name: the path exists but cannot be read as a file.
    fs::create_directory(dir / "folder.mp3");

    struct Case {
        const char* file;
        // Empty means that Open must refuse the file.
        std::optional<long long> ms;
    } cases[] = {
        {"tone.mp3", 2000},      {"tone.wav", 500},          {"empty.mp3", {}},
        {"text.mp3", {}},        {"header_only.wav", {}},    {"cut_header.wav", {}},
        {"id3_only.mp3", {}},    {"noise.mp3", {}},          {"folder.mp3", {}},
        {"missing.mp3", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::int64_t ms = -1;
        int handle = dev.audioOut.Open((dir / c.file).string(), ms);
        if (c.ms) {
            ASSERT_GT(handle, 0);
            EXPECT_NEAR(ms, *c.ms, 60);  // an MP3 encoder may pad a frame
            dev.audioOut.Close(handle);
        } else {
            // Zero is the handle of a refused open. Real handles are above zero.
            EXPECT_EQ(handle, 0);
        }
    }
    // Successful opens were closed in the loop, so a count above zero would mean that a refused
    // file left a clip behind.
    EXPECT_EQ(dev.audioOut.OpenCount(), 0u);
}

// What libsndfile gives for the file read to its end: the length a clip
// has always been given, or nothing where the file was refused.
std::optional<long long> FullDecodeMs(const fs::path& p) {
    SF_INFO info{};
    SNDFILE* f = sf_open(p.c_str(), SFM_READ, &info);
    if (!f) return std::nullopt;
    // sf_readf_float counts frames, not samples, so the buffer needs room for 4096 frames times
    // the channels.
    std::vector<float> buf(static_cast<std::size_t>(4096 * info.channels));
    long long frames = 0;
    for (sf_count_t n; (n = sf_readf_float(f, buf.data(), 4096)) > 0;) frames += n;
    // The error is read before the file is closed. A decode that breaks off with an error counts
    // as a refusal even if some frames came out, and so does one that gives no frames.
    const bool ok = sf_error(f) == SF_ERR_NO_ERROR && frames > 0;
    sf_close(f);
    if (!ok) return std::nullopt;
    // Multiplying before dividing keeps the milliseconds, and the rest is cut off: 30000 frames at
    // 44100 Hz give 680, not 680.27. Open must round the same way to match.
    return frames * 1000 / info.samplerate;
}

// The length taken from the header is the one the whole file decodes to, and
// a file that is not whole is judged exactly as a full decode judges it.
TEST(HeadlessAudioOut, LengthAndRefusalAreAFullDecodes) {
    TestDevice dev;
    const fs::path dir = dev.DataDir();
    const fs::path res = fs::path(KV_SOURCE_DIR) / "Res" / "mp3";
    kvtest::WriteMp3(dir / "tone.mp3", 2000);
    kvtest::WriteWav(dir / "stereo.wav", 44100, 2, 30000);
    const std::string alert = ReadAll(res / "alert_sound.mp3");
    const std::string wav = ReadAll(dir / "stereo.wav");
    std::string noise(20000, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    // An ID3v1 tag is 128 bytes at the end of the file, "TAG" and 125 more. It must not count as
    // sound.
    std::string id3v1 = "TAG" + std::string(125, ' ');
    // From here come the damaged and decorated variants: cut in the middle, cut inside the last
    // frame, and with noise, tags or padding around the sound.
    WriteBytes(dir / "half.mp3", alert.substr(0, alert.size() / 2));
    WriteBytes(dir / "last_frame_cut.mp3", alert.substr(0, alert.size() - 50));
    WriteBytes(dir / "turns_to_noise.mp3", alert.substr(0, 3000) + noise);
    WriteBytes(dir / "noise_after.mp3", alert + noise);
    WriteBytes(dir / "id3v1.mp3", alert + id3v1);
    WriteBytes(dir / "junk_before.mp3", std::string(417, '\0') + alert);
    // The explicit length 10 is needed because the literal holds zero bytes, where a plain C
    // string would end. Its last byte, 0x0a, announces the ten bytes of tag body that follow.
    WriteBytes(dir / "id3v2.mp3", std::string("ID3\x03\0\0\0\0\0\x0a", 10) + std::string(10, '\0') + alert);
    WriteBytes(dir / "head_only.mp3", alert.substr(0, 500));
    // The header still claims all 30000 frames although two thirds of the file are gone, so a
    // length taken from the header alone would be too long.
    WriteBytes(dir / "wav_claims_more.wav", wav.substr(0, wav.size() / 3));
    // One byte of data is less than a whole stereo frame.
    WriteBytes(dir / "wav_odd_byte.wav", wav.substr(0, 44) + "x");

    const fs::path files[] = {
        res / "alert_sound.mp3",  res / "fire_alram.mp3",       res / "police_siren.mp3",
        dir / "tone.mp3",         dir / "stereo.wav",           dir / "half.mp3",
        dir / "last_frame_cut.mp3", dir / "turns_to_noise.mp3", dir / "noise_after.mp3",
        dir / "id3v1.mp3",        dir / "junk_before.mp3",      dir / "head_only.mp3",  dir / "id3v2.mp3",
        dir / "wav_claims_more.wav", dir / "wav_odd_byte.wav",
    };
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const std::optional<long long> before = FullDecodeMs(file);
        std::int64_t ms = -1;
        const int handle = dev.audioOut.Open(file.string(), ms);
        // Both must agree on whether the file opens at all. The length is compared only where both
        // accept it.
        EXPECT_EQ(handle > 0, before.has_value());
        if (before && handle > 0) {
            // Exact, unlike the 60 ms allowance above, because both lengths describe the same
            // encoded file.
            EXPECT_EQ(ms, *before);
        }
        if (handle > 0) dev.audioOut.Close(handle);
    }
}

// Bytes this process has read so far (every read(2), cached or not).
long long BytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    // The file holds pairs of a name and a number, so each turn takes one pair until the name
    // matches.
    while (io >> key >> value)
        if (key == "rchar:") return value;
    // Minus one says that the counter could not be read. Callers check for it before they take a
    // difference.
    return -1;
}

// A long sound opens at once, its length read from its header: an MP3 is
// neither decoded nor read through.
TEST(HeadlessAudioOut, ALongMp3OpensWithoutReadingItThrough) {
    TestDevice dev;
    const fs::path file = dev.DataDir() / "long.mp3";
    kvtest::WriteMp3(file, 120000);
    const std::optional<long long> decoded = FullDecodeMs(file);
    ASSERT_TRUE(decoded);
    // Taken after the full decode, whose reads would otherwise be charged to Open.
    const long long readBefore = BytesRead();
    ASSERT_GE(readBefore, 0);
    std::int64_t ms = -1;
    const int handle = dev.audioOut.Open(file.string(), ms);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(ms, *decoded);
    // Half the file is a loose bound. It leaves room for headers and for reading the counter
    // itself, yet a read through the whole file would exceed it.
    EXPECT_LT(BytesRead() - readBefore, static_cast<long long>(fs::file_size(file) / 2));
    dev.audioOut.Close(handle);
}

// A long recording opens at once: its length is in its header.
TEST(HeadlessAudioOut, ALongWavOpensWithoutReadingItThrough) {
    TestDevice dev;
    const fs::path file = dev.DataDir() / "long.wav";
    kvtest::WriteWav(file, 8000, 1, 8000);
    constexpr long long kSeconds = 1000;  // 16 MB of silence after the first second
    {
        // The data chunk's size, and the file grown with zeros to hold it.
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        // Writes the number's lowest byte first, as WAV wants, whatever the machine's own byte
        // order.
        auto putLe32 = [&f](std::streamoff at, std::uint32_t v) {
            const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
            f.seekp(at);
            f.write(b, 4);
        };
        // 1000 s times 8000 frames times 2 bytes: 16,000,000 bytes.
        const std::uint32_t dataBytes = kSeconds * 8000 * 2;
        // The RIFF size at offset 4 counts what follows its own eight bytes: the other 36 bytes of
        // the header and the data.
        putLe32(4, dataBytes + 36);
        putLe32(40, dataBytes);
    }
    // The stream has closed at the end of the block, so the new sizes are written out before the
    // file grows to match them.
    fs::resize_file(file, 44 + kSeconds * 8000 * 2);
    const long long readBefore = BytesRead();
    ASSERT_GE(readBefore, 0);
    std::int64_t ms = -1;
    const int handle = dev.audioOut.Open(file.string(), ms);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(ms, kSeconds * 1000);
    // One MiB against a file of 16 MB: enough for headers and buffers, far too little for the
    // samples.
    EXPECT_LT(BytesRead() - readBefore, 1 << 20);
    dev.audioOut.Close(handle);
}

// ---- player ----

TEST(Player, OpenPlayStopCloseCycle) {
    TestDevice dev;
    kvtest::WriteMp3(dev.ResourcePath("Res/mp3/alert_sound.mp3"), 2000);
    PlayerEvents events;
    Player p;
    ASSERT_EQ(p.Construct(events, nullptr), E_SUCCESS);
    Player other;
    ASSERT_EQ(other.Construct(events), E_SUCCESS);
    EXPECT_NE(p.GetId(), other.GetId());
    EXPECT_EQ(p.GetState(), PLAYER_STATE_INITIALIZED);

    // With false no opened notice is sent. The listener's list must still be empty at the end of
    // this test.
    ASSERT_EQ(p.OpenFile("/Res/mp3/alert_sound.mp3", false), E_SUCCESS);
    EXPECT_EQ(p.GetState(), PLAYER_STATE_OPENED);
    // A second open is refused and must leave the first clip in place, since the play below
    // depends on it.
    EXPECT_EQ(p.OpenFile("/Res/mp3/alert_sound.mp3", false), E_INVALID_STATE) << "one clip at a time";
    EXPECT_EQ(p.SetVolume(101), E_OUT_OF_RANGE);
    EXPECT_EQ(p.SetVolume(-1), E_OUT_OF_RANGE);
    ASSERT_EQ(p.SetVolume(90), E_SUCCESS);
    ASSERT_EQ(p.SetLooping(true), E_SUCCESS);
    ASSERT_EQ(p.Play(), E_SUCCESS);
    EXPECT_EQ(p.GetState(), PLAYER_STATE_PLAYING);
    ASSERT_EQ(dev.audioOut.OpenCount(), 1u);

    dev.Advance(10000);  // looping: no end of clip, however long
    EXPECT_EQ(p.GetState(), PLAYER_STATE_PLAYING);
    EXPECT_EQ(p.Play(), E_INVALID_STATE);
    ASSERT_EQ(p.Stop(), E_SUCCESS);
    EXPECT_EQ(p.GetState(), PLAYER_STATE_STOPPED);
    EXPECT_EQ(p.Stop(), E_INVALID_STATE);
    ASSERT_EQ(p.Play(), E_SUCCESS);  // a stopped clip plays again
    // Close is called while the clip plays. It stops the clip first, which is why the log below
    // shows a stop before the close.
    ASSERT_EQ(p.Close(), E_SUCCESS);
    EXPECT_EQ(p.GetState(), PLAYER_STATE_CLOSED);
    EXPECT_EQ(dev.audioOut.OpenCount(), 0u) << "close releases the device's clip";
    EXPECT_EQ(p.Close(), E_INVALID_STATE);
    // Delivers whatever is queued, so that the empty list proves that nothing was sent and not
    // that it was still waiting.
    dev.Drain();
    EXPECT_TRUE(events.seen.empty());

    const std::string id = "\"id\":" + std::to_string(p.GetId());
    // The refused second Play is logged with ok false, while the refused open, volumes, Stop and
    // Close leave no line.
    EXPECT_EQ(Bodies(dev.LogLines("player")),
              (std::vector<std::string>{
                  "{\"ev\":\"player\"," + id + ",\"op\":\"open\",\"path\":\"/Res/mp3/alert_sound.mp3\",\"ok\":true}",
                  "{\"ev\":\"player\"," + id + ",\"op\":\"volume\",\"volume\":90}",
                  "{\"ev\":\"player\"," + id + ",\"op\":\"play\",\"volume\":90,\"looping\":true}",
                  "{\"ev\":\"player\"," + id + ",\"op\":\"play\",\"ok\":false}",
                  "{\"ev\":\"player\"," + id + ",\"op\":\"stop\"}",
                  "{\"ev\":\"player\"," + id + ",\"op\":\"play\",\"volume\":90,\"looping\":true}",
                  "{\"ev\":\"player\"," + id + ",\"op\":\"stop\"}",
                  "{\"ev\":\"player\"," + id + ",\"op\":\"close\"}",
              }));
}

TEST(Player, FileThatCannotBeOpenedLeavesNoClip) {
    TestDevice dev;
    WriteBytes(dev.ResourcePath("Res/mp3/corrupt.mp3"), std::string(4096, '\x55'));
    WriteBytes(dev.ResourcePath("Res/mp3/empty.mp3"), "");
    // Besides missing and damaged files, the list has a path that climbs out of the resources, a
    // relative path and a folder.
    const char* paths[] = {"/Res/mp3/missing.mp3", "/Res/mp3/corrupt.mp3", "/Res/mp3/empty.mp3",
                           "/Res/../../etc/passwd", "relative.mp3", "/Res/mp3"};
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        // The lines are checked by index below, so those of the path before must go first.
        dev.logLines.clear();
        PlayerEvents events;
        Player p;
        ASSERT_EQ(p.Construct(events), E_SUCCESS);
        EXPECT_NE(p.OpenFile(path, false), E_SUCCESS);
        // The check is on a range of numbers, so more than one state is accepted after a failed
        // open, as long as it lies outside 2 to 6.
        EXPECT_TRUE(p.GetState() < 2 || p.GetState() > 6) << p.GetState();
        // The application plays on regardless: nothing is heard, nothing breaks.
        EXPECT_EQ(p.SetVolume(90), E_SUCCESS);
        EXPECT_EQ(p.Play(), E_INVALID_STATE);
        EXPECT_EQ(p.Stop(), E_INVALID_STATE);
        EXPECT_EQ(dev.audioOut.OpenCount(), 0u);
        auto lines = dev.LogLines("player");
        ASSERT_GE(lines.size(), 3u);
        EXPECT_NE(lines[0].find("\"op\":\"open\""), std::string::npos);
        EXPECT_NE(lines[0].find("\"ok\":false"), std::string::npos);
        EXPECT_NE(lines[2].find("\"op\":\"play\",\"ok\":false"), std::string::npos);
    }
}

// A sound held in memory opens and plays like a file; bytes that are no
// sound are refused as a damaged file is.
TEST(Player, ASoundInMemoryOpensLikeAFile) {
    TestDevice dev;
    const fs::path dir = dev.ResourcePath("made");
    // 22050 frames at 22050 Hz: one second, the same length as the MP3.
    kvtest::WriteWav(dir / "tone.wav", 22050, 1, 22050);
    kvtest::WriteMp3(dir / "tone.mp3", 1000);
    struct Case {
        const char* what;
        std::string bytes;
        bool opens;
    };
    const std::string wav = ReadAll(dir / "tone.wav");
    const Case cases[] = {
        {"wav", wav, true},
        {"mp3", ReadAll(dir / "tone.mp3"), true},
        {"a wav cut after its header", wav.substr(0, 44), false},
        {"noise", std::string(4096, '\x55'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dev.logLines.clear();
        PlayerEvents events;
        Player p;
        ASSERT_EQ(p.Construct(events), E_SUCCESS);
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.bytes.data());
        // Success is compared with the expected outcome, so one body serves the accepted and the
        // refused cases.
        EXPECT_EQ(p.OpenBuffer(bytes, static_cast<int>(c.bytes.size()), false) == E_SUCCESS, c.opens);
        EXPECT_EQ(p.Play() == E_SUCCESS, c.opens);
        const std::string id = "\"id\":" + std::to_string(p.GetId());
        const auto lines = Bodies(dev.LogLines("player"));
        ASSERT_FALSE(lines.empty());
        // A buffer has no path, so the log gives its size in bytes instead, and a refusal adds its
        // reason.
        EXPECT_EQ(lines[0], "{\"ev\":\"player\"," + id + ",\"op\":\"open\",\"buffer\":" +
                                std::to_string(c.bytes.size()) +
                                (c.opens ? ",\"ok\":true}" : ",\"ok\":false,\"error\":\"cannot decode\"}"));
        if (c.opens) {
            ASSERT_EQ(dev.audioOut.OpenCount(), 1u);
            // Far longer than the one-second clips, so each must have reached its end by itself.
            dev.Advance(5000);
            EXPECT_EQ(p.GetState(), PLAYER_STATE_ENDOFCLIP) << "a clip of its own length";
        }
        // A refused buffer leaves nothing open, so Close is refused as well.
        EXPECT_EQ(p.Close() == E_SUCCESS, c.opens);
        EXPECT_EQ(dev.audioOut.OpenCount(), 0u);
    }
    PlayerEvents events;
    Player p;
    ASSERT_EQ(p.Construct(events), E_SUCCESS);
    // A null pointer is a wrong argument and not a damaged sound: the player stays initialized.
    EXPECT_EQ(p.OpenBuffer(nullptr, 10), E_INVALID_ARG);
    EXPECT_EQ(p.GetState(), PLAYER_STATE_INITIALIZED);
}

TEST(Player, EndOfClipArrivesAtTheClipsLengthCountingPauses) {
    TestDevice dev;
    kvtest::WriteMp3(dev.ResourcePath("Res/mp3/fire_alram.mp3"), 2000);
    PlayerEvents events;
    Player p;
    ASSERT_EQ(p.Construct(events), E_SUCCESS);
    ASSERT_EQ(p.OpenFile("/Res/mp3/fire_alram.mp3"), E_SUCCESS);
    std::int64_t clipMs = 0;
    // Asks the device for the clip's true length, because an encoder may pad it beyond 2000 ms.
    // The extra handle is closed at once.
    const int handle = dev.audioOut.Open(dev.ResourcePath("Res/mp3/fire_alram.mp3").string(), clipMs);
    dev.audioOut.Close(handle);

    ASSERT_EQ(p.Play(), E_SUCCESS);
    dev.Advance(500);
    ASSERT_EQ(p.Pause(), E_SUCCESS);
    EXPECT_EQ(p.GetState(), PLAYER_STATE_PAUSED);
    dev.Advance(5000);  // paused time does not count
    ASSERT_EQ(p.Play(), E_SUCCESS);
    // Brings the time played to one millisecond short of the end. For a clip of exactly 2000 ms
    // that is 500 + 1499 = 1999, and the last Advance makes it 2000. The 5000 ms of pause must not
    // count.
    dev.Advance(clipMs - 500 - 1);
    EXPECT_EQ(p.GetState(), PLAYER_STATE_PLAYING);
    EXPECT_TRUE(events.seen.empty());
    dev.Advance(1);
    EXPECT_EQ(p.GetState(), PLAYER_STATE_ENDOFCLIP);
    EXPECT_EQ(events.seen, std::vector<std::string>{"end"});

    // From the end it plays again, from the start.
    ASSERT_EQ(p.Play(), E_SUCCESS);
    // A whole clip length is needed again, which shows that the second play did not carry on from
    // the old position.
    dev.Advance(clipMs);
    EXPECT_EQ(events.seen, (std::vector<std::string>{"end", "end"}));
}

TEST(Player, DeletingEndsPlaybackAndSilencesItsListener) {
    TestDevice dev;
    kvtest::WriteMp3(dev.ResourcePath("Res/mp3/police_siren.mp3"), 1000);
    // Held by pointers so that the test decides when each goes: the player first, then the
    // listener it refers to.
    auto events = std::make_unique<PlayerEvents>();
    auto p = std::make_unique<Player>();
    ASSERT_EQ(p->Construct(*events), E_SUCCESS);
    // The open notice is posted; the player and its listener go before it runs.
    ASSERT_EQ(p->OpenFile("/Res/mp3/police_siren.mp3", true), E_SUCCESS);
    ASSERT_EQ(p->Play(), E_SUCCESS);
    const std::string id = "\"id\":" + std::to_string(p->GetId());
    // Leaves just the lines that deletion itself writes.
    dev.logLines.clear();
    p.reset();
    events.reset();  // under ASan a late callback would be a use after free
    EXPECT_EQ(dev.audioOut.OpenCount(), 0u);
    // Gives the queued open notice and the clip's end their chance to run after both objects are
    // gone.
    dev.Advance(5000);
    EXPECT_EQ(Bodies(dev.LogLines("player")),
              (std::vector<std::string>{"{\"ev\":\"player\"," + id + ",\"op\":\"stop\"}",
                                        "{\"ev\":\"player\"," + id + ",\"op\":\"close\"}"}));
}

// ---- recorder ----

TEST(AudioRecorder, ThirtySecondsGiveExactlyThirtySecondsOfTheMicrophone) {
    struct Case {
        RecordingQuality quality;
        int rate;
    } cases[] = {{RECORDING_QUALITY_LOW, 8000}, {RECORDING_QUALITY_MEDIUM, 16000}, {RECORDING_QUALITY_HIGH, 22050}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        // A new device for each rate, so that clock, log and files start afresh.
        TestDevice dev;
        RecorderEvents events;
        AudioRecorder rec;
        ASSERT_EQ(rec.Construct(events), E_SUCCESS);
        ASSERT_EQ(Prepare(rec, "/Home/Record/KV_20113597.wav", c.quality), E_SUCCESS);
        EXPECT_EQ(rec.GetState(), RECORDER_STATE_OPENED);
        dev.Advance(700);  // time before Record is not recorded
        ASSERT_EQ(rec.Record(), E_SUCCESS);
        EXPECT_EQ(rec.GetState(), RECORDER_STATE_RECORDING);
        dev.Advance(30000);
        ASSERT_EQ(rec.Stop(), E_SUCCESS);
        EXPECT_EQ(rec.GetState(), RECORDER_STATE_STOPPED);
        dev.Drain();
        // Both notices are queued and arrive in the order of the calls. The 0 is E_SUCCESS.
        EXPECT_EQ(events.seen, (std::vector<std::string>{"started 0", "stopped 0"}));

        const fs::path file = dev.HomeDir() / "Record" / "KV_20113597.wav";
        ExpectWholeWav(file, c.rate);
        auto w = ReadWav(file);
        // Exactly 30 seconds of frames, for example 240000 at 8000 Hz. The 700 ms before Record
        // would show up as 5600 more.
        ASSERT_EQ(w.info.frames, 30 * c.rate);
        // Compared inside EXPECT_TRUE, so a failure prints the short message and not hundreds of
        // thousands of samples.
        EXPECT_TRUE(w.samples == MicSamples(c.rate, w.samples.size())) << "samples lost, doubled or reordered";

        ASSERT_EQ(rec.Close(), E_SUCCESS);
        EXPECT_EQ(rec.GetState(), RECORDER_STATE_CLOSED);
        dev.Drain();
        EXPECT_EQ(events.seen.back(), "closed 0");
        auto lines = Bodies(dev.LogLines("recorder"));
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0], "{\"ev\":\"recorder\",\"op\":\"create\",\"path\":\"/Home/Record/KV_20113597.wav\",\"ok\":true}");
        // rfind from position 0 matches only at the start, so the line may carry further fields
        // after these.
        EXPECT_EQ(lines[1].rfind("{\"ev\":\"recorder\",\"op\":\"record\"", 0), 0u) << lines[1];
        EXPECT_EQ(lines[2], "{\"ev\":\"recorder\",\"op\":\"stop\"}");
        EXPECT_EQ(lines[3], "{\"ev\":\"recorder\",\"op\":\"close\"}");
    }
}

TEST(AudioRecorder, FileCutOffMidRecordingIsStillAWholeWav) {
    TestDevice dev;
    RecorderEvents events;
    AudioRecorder rec;
    ASSERT_EQ(rec.Construct(events), E_SUCCESS);
    ASSERT_EQ(Prepare(rec, "/Home/Record/live.wav", RECORDING_QUALITY_LOW), E_SUCCESS);
    ASSERT_EQ(rec.Record(), E_SUCCESS);
    dev.Advance(1234);
    // What a crash would leave: the file as it stands on disk now.
    const fs::path snapshot = dev.DataDir() / "snapshot.wav";
    // The copy is taken while the recorder still has the file open, so header and samples must
    // already have reached the disk and agree with each other.
    fs::copy_file(dev.HomeDir() / "Record" / "live.wav", snapshot);
    ExpectWholeWav(snapshot, 8000);
    auto w = ReadWav(snapshot);
    // At 8 frames per ms this asks for at least 9072 frames, and the next line allows at most
    // 9872.
    EXPECT_GE(w.info.frames, (1234 - 100) * 8000 / 1000) << "no more than one pump period behind";
    EXPECT_LE(w.info.frames, 1234 * 8000 / 1000);
    EXPECT_EQ(rec.GetState(), RECORDER_STATE_RECORDING);
}

TEST(AudioRecorder, LimitsEndTheFileExactlyAtTheLimit) {
    struct Case {
        const char* name;
        long maxMs;
        long maxKb;
        const char* notice;
        // Frames are time times 8 or the room left by the header: 2500 ms give 20000, and 16 KB
        // give (16384 - 44) / 2 = 8170. In the third case 8000 frames take 16044 bytes, below
        // 16384, so time wins.
        long long frames;  // at 8000 Hz
        long long endsAt;  // device ms after Record
    } cases[] = {
        {"time", 2500, 5120, "end time", 20000, 2500},
        {"size", 60000, 16, "end size", (16 * 1024 - 44) / 2, 1022},  // 8170 frames owed at 1021.25 ms
        {"time before size", 1000, 16, "end time", 8000, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestDevice dev;
        RecorderEvents events;
        AudioRecorder rec;
        ASSERT_EQ(rec.Construct(events), E_SUCCESS);
        ASSERT_EQ(rec.CreateAudioFile("/Home/Record/limit.wav", true), E_SUCCESS);
        ASSERT_EQ(rec.SetMaxRecordingTime(c.maxMs), E_SUCCESS);
        ASSERT_EQ(rec.SetMaxRecordingSize(c.maxKb), E_SUCCESS);
        ASSERT_EQ(rec.SetQuality(RECORDING_QUALITY_LOW), E_SUCCESS);
        ASSERT_EQ(rec.Record(), E_SUCCESS);
        // One millisecond early it must still record, and the next one must end it. Together they
        // pin the moment of the limit.
        dev.Advance(c.endsAt - 1);
        EXPECT_EQ(rec.GetState(), RECORDER_STATE_RECORDING);
        dev.Advance(1);
        EXPECT_EQ(rec.GetState(), RECORDER_STATE_STOPPED);
        // Reaching a limit sends its own notice in place of "stopped 0".
        EXPECT_EQ(events.seen, (std::vector<std::string>{"started 0", c.notice}));
        // More time must not add to the finished file.
        dev.Advance(5000);

        const fs::path file = dev.HomeDir() / "Record" / "limit.wav";
        ExpectWholeWav(file, 8000);
        EXPECT_EQ(ReadWav(file).info.frames, c.frames);
        // The size limit covers the whole file, header included.
        EXPECT_LE(fs::file_size(file), static_cast<std::uintmax_t>(c.maxKb) * 1024);
        // What the application does next: its Stop is refused, its Close works.
        EXPECT_EQ(rec.Stop(), E_INVALID_STATE);
        EXPECT_EQ(rec.Close(), E_SUCCESS);
        EXPECT_EQ(rec.GetState(), RECORDER_STATE_CLOSED);
    }
}

TEST(AudioRecorder, StatesRefuseWhatDoesNotFit) {
    TestDevice dev;
    RecorderEvents events;
    AudioRecorder unconstructed;
    // Without Construct even the first step is refused.
    EXPECT_EQ(unconstructed.CreateAudioFile("/Home/Record/a.wav", true), E_INVALID_STATE);

    AudioRecorder rec;
    ASSERT_EQ(rec.Construct(events), E_SUCCESS);
    EXPECT_EQ(rec.GetState(), RECORDER_STATE_INITIALIZED);
    EXPECT_EQ(rec.Record(), E_INVALID_STATE);
    EXPECT_EQ(rec.Stop(), E_INVALID_STATE);
    EXPECT_EQ(rec.Close(), E_INVALID_STATE);
    EXPECT_EQ(rec.SetFormat(AUDIORECORDING_FORMAT_AMR), E_UNSUPPORTED_FORMAT);
    EXPECT_EQ(rec.SetQuality(static_cast<RecordingQuality>(3)), E_INVALID_ARG);
    EXPECT_EQ(rec.SetMaxRecordingTime(0), E_OUT_OF_RANGE);

    ASSERT_EQ(Prepare(rec, "/Home/Record/a.wav", RECORDING_QUALITY_LOW), E_SUCCESS);
    EXPECT_EQ(rec.CreateAudioFile("/Home/Record/b.wav", true), E_INVALID_STATE) << "only in state 0 or 10";
    // An open file is not yet a recording, so there is nothing to stop.
    EXPECT_EQ(rec.Stop(), E_INVALID_STATE);
    ASSERT_EQ(rec.Record(), E_SUCCESS);
    EXPECT_EQ(rec.Record(), E_INVALID_STATE);
    EXPECT_EQ(rec.SetMaxRecordingTime(1000), E_INVALID_STATE) << "limits are fixed while recording";

    // A pause leaves its time out of the file.
    dev.Advance(1000);
    ASSERT_EQ(rec.Pause(), E_SUCCESS);
    EXPECT_EQ(rec.GetState(), RECORDER_STATE_PAUSED);
    dev.Advance(3000);
    ASSERT_EQ(rec.Record(), E_SUCCESS);
    dev.Advance(500);
    ASSERT_EQ(rec.Stop(), E_SUCCESS);
    // 1000 ms before the pause and 500 after it make 12000 frames. The 3000 ms between them would
    // add 24000.
    EXPECT_EQ(ReadWav(dev.HomeDir() / "Record" / "a.wav").info.frames, 1500 * 8);
    ASSERT_EQ(rec.Close(), E_SUCCESS);

    // Closed, it takes a new file; a cancelled recording leaves none.
    ASSERT_EQ(Prepare(rec, "/Home/Record/b.wav", RECORDING_QUALITY_LOW), E_SUCCESS);
    // Only a recording that has begun can be cancelled. Here the file is merely named.
    EXPECT_EQ(rec.Cancel(), E_INVALID_STATE);
    ASSERT_EQ(rec.Record(), E_SUCCESS);
    dev.Advance(800);
    ASSERT_EQ(rec.Cancel(), E_SUCCESS);
    EXPECT_FALSE(fs::exists(dev.HomeDir() / "Record" / "b.wav"));
    ASSERT_EQ(rec.Close(), E_SUCCESS);

    // Closing while recording keeps the file, finished.
    ASSERT_EQ(Prepare(rec, "/Home/Record/c.wav", RECORDING_QUALITY_LOW), E_SUCCESS);
    ASSERT_EQ(rec.Record(), E_SUCCESS);
    dev.Advance(250);
    ASSERT_EQ(rec.Close(), E_SUCCESS);
    ExpectWholeWav(dev.HomeDir() / "Record" / "c.wav", 8000);
    // 250 ms at 8 frames per ms: Close writes what is still owed before it finishes the file.
    EXPECT_EQ(ReadWav(dev.HomeDir() / "Record" / "c.wav").info.frames, 2000);
    dev.Advance(1000);

    // Three recordings on one recorder: stopped, cancelled, and closed while running. The last has
    // no "stopped 0", because Close reports just itself.
    EXPECT_EQ(events.seen, (std::vector<std::string>{"started 0", "paused 0", "started 0", "stopped 0", "closed 0",
                                                     "started 0", "canceled 0", "closed 0", "started 0",
                                                     "closed 0"}));
}

TEST(AudioRecorder, CreateRefusesWithoutTouchingTheDisk) {
    TestDevice dev;
    const fs::path existing = dev.HomeDir() / "Record" / "kept.wav";
    // The old file is plain text, so any write to it would show in the comparison at the end.
    WriteBytes(existing, "an older recording");
    fs::create_directory(dev.HomeDir() / "Record" / "folder.wav");
    struct Case {
        const char* path;
        bool overwrite;
        result expected;
    } cases[] = {
        {"/Home/NoSuchFolder/KV_1.wav", true, E_FILE_NOT_FOUND},
        {"/Home/Record/kept.wav", false, E_FILE_ALREADY_EXIST},
        {"/Home/Record/folder.wav", true, E_INVALID_ARG},
        {"/Home/../outside.wav", true, E_INVALID_ARG},
        {"/Elsewhere/KV_1.wav", true, E_INVALID_ARG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        dev.logLines.clear();
        RecorderEvents events;
        AudioRecorder rec;
        ASSERT_EQ(rec.Construct(events), E_SUCCESS);
        EXPECT_EQ(rec.CreateAudioFile(c.path, c.overwrite), c.expected);
        EXPECT_EQ(rec.GetState(), RECORDER_STATE_INITIALIZED);
        EXPECT_EQ(rec.Record(), E_INVALID_STATE);
        auto lines = dev.LogLines("recorder");
        // One line for the refused create and none for the refused Record that follows it.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("\"op\":\"create\",\"path\":" + kv::EventLog::Quote(std::string(c.path)) +
                                ",\"ok\":false"),
                  std::string::npos)
            << lines[0];
    }
    EXPECT_FALSE(fs::exists(dev.HomeDir() / "NoSuchFolder")) << "a recorder never makes folders";
    EXPECT_EQ(ReadAll(existing), "an older recording");

    // With overwrite the old file gives way to the recording.
    RecorderEvents events;
    AudioRecorder rec;
    ASSERT_EQ(rec.Construct(events), E_SUCCESS);
    ASSERT_EQ(Prepare(rec, "/Home/Record/kept.wav", RECORDING_QUALITY_LOW), E_SUCCESS);
    ASSERT_EQ(rec.Record(), E_SUCCESS);
    dev.Advance(100);
    ASSERT_EQ(rec.Stop(), E_SUCCESS);
    // 100 ms at 8 frames per ms. The text is gone and the file reads as a WAV.
    EXPECT_EQ(ReadWav(existing).info.frames, 800);
}

TEST(AudioRecorder, WithoutAMicrophoneRecordFailsAndSaysSo) {
    TestDevice dev;
    const fs::path existing = dev.HomeDir() / "Record" / "old.wav";
    WriteBytes(existing, "keep me");
    // A microphone made from a file that is not there: it exists as an object but has an error,
    // unlike the null input beside it.
    kv::SyntheticMic broken(std::string((dev.DataDir() / "no-such-mic.wav").string()));
    EXPECT_FALSE(broken.Error().empty());
    kv::IAudioIn* inputs[] = {nullptr, &broken};
    for (kv::IAudioIn* in : inputs) {
        SCOPED_TRACE(in ? "refusing input" : "no input");
        kv::Runtime::Get().device.audioIn = in;
        dev.logLines.clear();
        RecorderEvents events;
        AudioRecorder rec;
        ASSERT_EQ(rec.Construct(events), E_SUCCESS);
        // Preparing succeeds even without an input, since the microphone is first needed at
        // Record.
        ASSERT_EQ(Prepare(rec, "/Home/Record/old.wav"), E_SUCCESS);
        EXPECT_NE(rec.Record(), E_SUCCESS);
        // The failed start leaves the recorder open, so it can still be closed in the usual way.
        EXPECT_EQ(rec.GetState(), RECORDER_STATE_OPENED);
        // Create was given overwrite, yet the old file must stay until a recording really starts.
        EXPECT_EQ(ReadAll(existing), "keep me") << "a recording that never started costs no file";
        auto lines = Bodies(dev.LogLines("recorder"));
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1], "{\"ev\":\"recorder\",\"op\":\"record\",\"ok\":false,\"error\":\"no input device\"}");
        EXPECT_EQ(rec.Close(), E_SUCCESS);  // what the application does after a failed start
        dev.Drain();
        EXPECT_EQ(events.seen, std::vector<std::string>{"closed 0"});
    }
}

TEST(AudioRecorder, DeletingWhileRecordingKeepsTheFileAndTellsNoOne) {
    TestDevice dev;
    auto events = std::make_unique<RecorderEvents>();
    auto rec = std::make_unique<AudioRecorder>();
    ASSERT_EQ(rec->Construct(*events), E_SUCCESS);
    ASSERT_EQ(Prepare(*rec, "/Home/Record/KV_201112252345.wav"), E_SUCCESS);
    ASSERT_EQ(rec->Record(), E_SUCCESS);  // its started notice is still queued
    // No time has passed since Record, so the file must come out as a whole WAV with a header and
    // no frames.
    rec.reset();
    events.reset();  // under ASan a late callback would be a use after free
    dev.Advance(3000);
    const fs::path file = dev.HomeDir() / "Record" / "KV_201112252345.wav";
    ExpectWholeWav(file, 22050);
    EXPECT_EQ(ReadWav(file).info.frames, 0);
    auto lines = Bodies(dev.LogLines("recorder"));
    ASSERT_GE(lines.size(), 2u);
    // Counted from the end, because create and record lines come before these two.
    EXPECT_EQ(lines[lines.size() - 2], "{\"ev\":\"recorder\",\"op\":\"stop\"}");
    EXPECT_EQ(lines.back(), "{\"ev\":\"recorder\",\"op\":\"close\"}");

    // And later, mid-file: what was owed up to the deletion is there.
    events = std::make_unique<RecorderEvents>();
    rec = std::make_unique<AudioRecorder>();
    ASSERT_EQ(rec->Construct(*events), E_SUCCESS);
    ASSERT_EQ(Prepare(*rec, "/Home/Record/KV_201112252345.wav", RECORDING_QUALITY_LOW), E_SUCCESS);
    ASSERT_EQ(rec->Record(), E_SUCCESS);
    dev.Advance(1550);
    rec.reset();
    // 1550 ms at 8 frames per ms make 12400 frames, so the destructor has to write what is owed up
    // to that moment.
    EXPECT_EQ(ReadWav(file).info.frames, 1550 * 8);
}

TEST(AudioRecorder, FullDiskEndsTheFileValidAndReportsOutOfStorage) {
    TestDevice dev;
    RecorderEvents events;
    AudioRecorder rec;
    ASSERT_EQ(rec.Construct(events), E_SUCCESS);
    ASSERT_EQ(Prepare(rec, "/Home/Record/full.wav", RECORDING_QUALITY_LOW), E_SUCCESS);
    const fs::path file = dev.HomeDir() / "Record" / "full.wav";
    {
        // Past the header 9957 bytes are left, which hold 4978 frames and one odd byte. They are
        // used up after about 622 ms, well within the 3000 advanced. The limit ends with the
        // block, before the file is read.
        kvtest::FileSizeLimit disk(10001);  // room for 44 + 4978.5 frames
        ASSERT_EQ(rec.Record(), E_SUCCESS);
        dev.Advance(3000);
    }
    EXPECT_EQ(rec.GetState(), RECORDER_STATE_ERROR);
    EXPECT_EQ(events.seen, (std::vector<std::string>{"started 0", "error storage"}));
    auto w = ReadWav(file);
    ASSERT_TRUE(w.ok);
    // Integer division drops the half frame: the header must claim 4978 frames and not the odd
    // byte.
    EXPECT_EQ(w.info.frames, (10001 - 44) / 2);
    // What was saved before the disk filled must be the microphone's first samples, without a gap.
    EXPECT_TRUE(w.samples == MicSamples(8000, w.samples.size()));
    EXPECT_EQ(rec.Stop(), E_INVALID_STATE);
    EXPECT_EQ(rec.Close(), E_SUCCESS);
}

// A disk too full for even the header leaves no file a list would show but
// no player could open, and the log says why; so does one that fills up
// before the first sample. Recorded audio is the owner's alone.
TEST(AudioRecorder, NoRoomForSoundLeavesNoFileAndSaysWhy) {
    // With 0 or 20 bytes the header does not fit and Record itself fails. With 44 it just fits, so
    // Record succeeds and the first write of samples fails.
    const struct {
        const char* name;
        rlim_t room;
        bool recordStarts;
    } cases[] = {
        {"no room at all", 0, false},
        {"room for part of the header", 20, false},
        {"room for the header only", 44, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestDevice dev;
        RecorderEvents events;
        AudioRecorder rec;
        ASSERT_EQ(rec.Construct(events), E_SUCCESS);
        ASSERT_EQ(Prepare(rec, "/Home/Record/KV_20113597.wav", RECORDING_QUALITY_LOW), E_SUCCESS);
        {
            // Set after Prepare, so that the lack of room first shows at Record.
            kvtest::FileSizeLimit disk(c.room);
            EXPECT_EQ(rec.Record() == E_SUCCESS, c.recordStarts);
            dev.Advance(1000);
        }
        // Holds for all three cases, also where the header had been written and recording had
        // started.
        EXPECT_FALSE(fs::exists(dev.HomeDir() / "Record" / "KV_20113597.wav"));
        auto lines = Bodies(dev.LogLines("recorder"));
        ASSERT_GE(lines.size(), 2u);
        if (c.recordStarts) {
            EXPECT_EQ(lines.back(),
                      "{\"ev\":\"recorder\",\"op\":\"write\",\"ok\":false,\"error\":\"out of storage\",\"removed\":true}");
            EXPECT_EQ(events.seen, (std::vector<std::string>{"started 0", "error storage"}));
        } else {
            EXPECT_EQ(lines.back(), "{\"ev\":\"recorder\",\"op\":\"record\",\"ok\":false,\"error\":\"out of storage\"}");
            // A start that failed leaves the recorder open, with no error notice. The reason is in
            // the log.
            EXPECT_EQ(rec.GetState(), RECORDER_STATE_OPENED);
        }
        EXPECT_EQ(rec.Close(), E_SUCCESS);
    }

    // With room, the file is private, also when it replaces an older open one.
    TestDevice dev;
    // Under this mask a plainly created file would usually be readable by others, so the 0600
    // below has to come from the recorder.
    const mode_t savedMask = ::umask(022);
    const fs::path file = dev.HomeDir() / "Record" / "KV_20113597.wav";
    WriteBytes(file, "older");
    // Set by hand so that the old file certainly is readable by others. Reusing it as it stands
    // would keep 0644.
    fs::permissions(file, fs::perms(0644), fs::perm_options::replace);
    RecorderEvents events;
    AudioRecorder rec;
    ASSERT_EQ(rec.Construct(events), E_SUCCESS);
    ASSERT_EQ(Prepare(rec, "/Home/Record/KV_20113597.wav", RECORDING_QUALITY_LOW), E_SUCCESS);
    ASSERT_EQ(rec.Record(), E_SUCCESS);
    dev.Advance(500);
    EXPECT_EQ(rec.Stop(), E_SUCCESS);
    EXPECT_EQ(static_cast<unsigned>(fs::status(file).permissions()), 0600u);
    EXPECT_EQ(ReadWav(file).info.frames, 500 * 8);
    ::umask(savedMask);
}

// ---- the synthetic microphone ----

TEST(SyntheticMic, SameQuietRoomEveryTimeInAnyChunks) {
    kv::SyntheticMic a, b;
    ASSERT_TRUE(a.Start(16000));
    ASSERT_TRUE(b.Start(16000));
    // The second array is filled in pieces of 993 samples: sixteen whole ones and a last one of
    // 112, which min keeps inside the array. A source that restarted or skipped between reads
    // would differ.
    std::vector<std::int16_t> whole(16000), pieces(16000);
    a.Read(whole.data(), whole.size());
    for (std::size_t at = 0; at < pieces.size(); at += 1000 - 7)
        b.Read(pieces.data() + at, std::min<std::size_t>(1000 - 7, pieces.size() - at));
    EXPECT_TRUE(whole == pieces);
    int peak = 0;
    bool varies = false;
    for (auto s : whole) {
        // Widened to int first, since the absolute value of -32768 does not fit in 16 bits.
        peak = std::max(peak, std::abs(static_cast<int>(s)));
        // One sample unlike the first is enough. Constant silence would pass the peak check but
        // fail this one.
        varies |= s != whole[0];
    }
    EXPECT_TRUE(varies);
    EXPECT_LT(peak, 1000) << "a quiet room";
    // A new start is the same room again.
    ASSERT_TRUE(a.Start(16000));
    std::vector<std::int16_t> again(16000);
    // Start has to rewind the source. Without that this would be the second after the one in
    // whole.
    a.Read(again.data(), again.size());
    EXPECT_TRUE(again == whole);
}

TEST(SyntheticMic, PlaysAWavFileMixedResampledAndLooped) {
    TestDevice dev;
    // 100 ms at 16 kHz, stereo: first half +0.25 on both channels, second half
    // -0.5 left and silence right, which mixes to mono -0.25.
    const fs::path path = dev.DataDir() / "mic.wav";
    {
        SF_INFO info{};
        info.samplerate = 16000;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        // Channels are interleaved, so frame i has its left sample at 2i and its right one at 2i +
        // 1.
        std::vector<short> frames(1600 * 2);
        for (int i = 0; i < 1600; ++i) {
            // On the 16-bit scale 8192 is a quarter of 32768 and -16384 minus a half. With 0 on
            // the right the second half averages to -8192.
            frames[2 * i] = i < 800 ? 8192 : -16384;
            frames[2 * i + 1] = i < 800 ? 8192 : 0;
        }
        // The count is in frames, not samples: 1600, though the array holds 3200.
        sf_writef_short(f, frames.data(), 1600);
        sf_close(f);
    }
    kv::SyntheticMic mic(path.string());
    ASSERT_TRUE(mic.Error().empty()) << mic.Error();
    ASSERT_TRUE(mic.Start(8000));
    std::vector<std::int16_t> got(2000);  // 250 ms: the 100 ms file, looped
    mic.Read(got.data(), got.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        // At 8000 Hz the 100 ms file becomes 800 samples, so 2000 samples are two and a half turns
        // of it.
        std::size_t inLoop = i % 800;
        // Resampling mixes neighbours, so the samples beside the step in the middle and beside the
        // seam of the loop may lie between the two levels.
        if (inLoop == 0 || inLoop == 399 || inLoop == 400 || inLoop == 799) continue;  // edges blend
        // A difference of two steps is allowed for rounding in mixing and resampling.
        EXPECT_NEAR(got[i], inLoop < 400 ? 8192 : -8192, 2) << i;
    }

    WriteBytes(dev.DataDir() / "bad.wav", "RIFF....WAVE");
    kv::SyntheticMic bad((dev.DataDir() / "bad.wav").string());
    // The error is known once the object is made, and Start then refuses instead of giving
    // silence.
    EXPECT_FALSE(bad.Error().empty());
    EXPECT_FALSE(bad.Start(8000));
}
