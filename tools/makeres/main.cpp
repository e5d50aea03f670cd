// kv_makeres: draws Kelvora's pictures and synthesizes its alarm sounds.
//
//   kv_makeres ROOT            write ROOT/res/image240/*.png (and image480, image720,
//                              image960: the same at display scales 2, 3, 4) and ROOT/Res/mp3/*.mp3
//   kv_makeres --images ROOT   only the pictures
//   kv_makeres --sounds ROOT   only the sounds
//   kv_makeres --preview DIR   mock-ups of the screens, DIR/preview_*.png
//   kv_makeres --check ROOT    compare ROOT's files with what this program makes
//   kv_makeres --list          names and sizes
//
// The output is deterministic: the same program makes the same pictures pixel
// for pixel, and with the same libraries and encoder the same bytes.
#include "images.h"
#include "preview.h"
#include "sounds.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kImageDir = "res/image240";  // scale 1; kv::ImageDir(scale) for each
const char* const kSoundDir = "Res/mp3";

// Written beside the target and renamed over it, so that an interrupted run
// never leaves a half-written resource behind.
void WritePng(cairo_surface_t* s, const fs::path& path)
{
    // The temporary name lies in the target's own folder, so the rename stays within one file
    // system, where it replaces an existing target in one step.
    const fs::path tmp = path.string() + ".tmp";
    if (cairo_surface_write_to_png(s, tmp.c_str()) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot write " + tmp.string());
    fs::rename(tmp, path);
}

// Owns a scratch folder for as long as the object lives. Copying is disabled because two owners
// would both delete the same folder.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp overwrites the six X's in place with a unique suffix, so it needs a writable,
        // null-terminated buffer. On success pattern holds the name of the folder just created.
        std::string pattern = (fs::temp_directory_path() / "kv_makeres.XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
        path_ = pattern;
    }
    ~TempDir()
    {
        // The overload with an error code reports a failed removal there instead of throwing.
        // Destructors are noexcept by default, so an exception leaving this one would end the
        // program.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void MakeImages(const fs::path& root)
{
    for (int scale = 1; scale <= kv::kMaxScale; ++scale) {
        const std::string folder = kv::ImageDir(scale);
        const fs::path dir = root / folder;
        fs::create_directories(dir);
        for (const kv::ImageEntry& item : kv::ImageCatalogue()) {
            cairo_surface_t* s = kv::RenderImage(item, scale);
            WritePng(s, dir / item.name);
            cairo_surface_destroy(s);
            std::printf("%s/%s  %dx%d\n", folder.c_str(), item.name.c_str(), item.width * scale,
                        item.height * scale);
        }
    }
}

// Takes each sound from samples to a WAV in the scratch folder, then to an MP3 under a temporary
// name, and only then renames it over the old one. The WAVs go away with work, also when a step
// throws.
void MakeSounds(const fs::path& root)
{
    const fs::path dir = root / kSoundDir;
    fs::create_directories(dir);
    TempDir work;
    for (const kv::SoundEntry& item : kv::SoundCatalogue()) {
        const std::vector<float> samples = item.synthesize();
        const fs::path wav = work.path() / (fs::path(item.name).stem().string() + ".wav");
        kv::WriteWav(wav, samples);
        const fs::path target = dir / item.name;
        // Encoded beside the target and not in the scratch folder, since the system's temporary
        // folder may be on another file system and a rename cannot cross that boundary.
        const fs::path tmp = target.string() + ".tmp";
        kv::EncodeMp3(wav, tmp);
        fs::rename(tmp, target);
        const kv::DecodedInfo info = kv::ProbeSound(target);
        std::printf("%s/%s  %.2f s synthesized, %.2f s decoded\n", kSoundDir, item.name.c_str(),
                    double(samples.size()) / kv::kSampleRate, info.seconds());
    }
}

// Exact comparison, with no tolerance for rounding differences. Sizes are checked first because
// memcmp below reads the same number of bytes from both copies.
bool SamePixels(cairo_surface_t* a, cairo_surface_t* b)
{
    const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    if (w != cairo_image_surface_get_width(b) || h != cairo_image_surface_get_height(b)) return false;
    // Compare through ARGB32 so that an RGB24 and an ARGB32 copy of the same
    // opaque picture count as equal.
    const auto argb = [](cairo_surface_t* s) {
        const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
        cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* cr = cairo_create(out);
        cairo_set_source_surface(cr, s, 0, 0);
        // SOURCE copies colour and alpha as they are instead of blending them onto the new
        // surface. An RGB24 source counts as fully opaque here.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        // Pending drawing must be finished before the pixel memory is read directly.
        cairo_surface_flush(out);
        return out;
    };
    cairo_surface_t* pa = argb(a);
    cairo_surface_t* pb = argb(b);
    // Both copies have the same format and width, so one stride serves for both. A 240x400 picture
    // takes 4 bytes a pixel, 960 a row and 384000 in all.
    const int stride = cairo_image_surface_get_stride(pa);
    const bool same = std::memcmp(cairo_image_surface_get_data(pa), cairo_image_surface_get_data(pb),
                                  std::size_t(stride) * h) == 0;
    cairo_surface_destroy(pa);
    cairo_surface_destroy(pb);
    return same;
}

// Every expected file is present, decodes, and matches what this program makes;
// no stray file sits beside them. Returns the number of problems.
int Check(const fs::path& root)
{
    int problems = 0;
    const auto problem = [&](const std::string& what) {
        std::fprintf(stderr, "%s\n", what.c_str());
        ++problems;
    };

    std::set<std::string> expected;
    for (const kv::ImageEntry& item : kv::ImageCatalogue()) expected.insert(item.name);
    for (int scale = 1; scale <= kv::kMaxScale; ++scale) {
        const fs::path dir = root / kv::ImageDir(scale);
        for (const kv::ImageEntry& item : kv::ImageCatalogue()) {
            const fs::path path = dir / item.name;
            const int w = item.width * scale, h = item.height * scale;
            cairo_surface_t* have = cairo_image_surface_create_from_png(path.c_str());
            if (cairo_surface_status(have) != CAIRO_STATUS_SUCCESS) {
                problem(path.string() + ": missing or not a PNG");
            } else if (cairo_image_surface_get_width(have) != w || cairo_image_surface_get_height(have) != h) {
                problem(path.string() + ": " + std::to_string(cairo_image_surface_get_width(have)) + "x" +
                        std::to_string(cairo_image_surface_get_height(have)) + ", should be " + std::to_string(w) +
                        "x" + std::to_string(h));
            } else {
                cairo_surface_t* want = kv::RenderImage(item, scale);
                if (!SamePixels(have, want)) problem(path.string() + ": out of date (run tools/make-resources)");
                cairo_surface_destroy(want);
            }
            cairo_surface_destroy(have);
        }
        if (fs::is_directory(dir)) {
            for (const auto& entry : fs::directory_iterator(dir))
                if (!expected.count(entry.path().filename().string()))
                    problem(entry.path().string() + ": not made by kv_makeres");
        }
    }
    // A folder of pictures for a scale nothing makes would never be checked.
    for (const auto& entry : fs::directory_iterator(root / "res")) {
        bool made = false;
        for (int scale = 1; scale <= kv::kMaxScale; ++scale)
            made = made || "res" / entry.path().filename() == fs::path(kv::ImageDir(scale));
        if (!made) problem(entry.path().string() + ": not made by kv_makeres");
    }

    for (const kv::SoundEntry& item : kv::SoundCatalogue()) {
        const fs::path path = root / kSoundDir / item.name;
        try {
            const kv::DecodedInfo info = kv::ProbeSound(path);
            const double want = double(item.synthesize().size()) / kv::kSampleRate;
            // A decoder that ignores the encoder's gapless information adds up
            // to about two frames of silence.
            if (info.sampleRate != kv::kSampleRate || info.channels != 1 || std::fabs(info.seconds() - want) > 0.06)
                problem(path.string() + ": " + std::to_string(info.seconds()) + " s, " +
                        std::to_string(info.sampleRate) + " Hz, " + std::to_string(info.channels) +
                        " channel(s); should be " + std::to_string(want) + " s mono at 44100 Hz");
        } catch (const std::exception& e) {
            problem(e.what());
        }
    }
    if (problems == 0) std::printf("resources under %s are complete and up to date\n", root.c_str());
    return problems;
}

// Returns 2 so that main can pass it on as the exit code, distinct from the 1 used for failed work
// or a failed check.
int Usage()
{
    std::fprintf(stderr,
                 "usage: kv_makeres ROOT             write ROOT/%s/*.png and ROOT/%s/*.mp3\n"
                 "       kv_makeres --images ROOT    only the pictures\n"
                 "       kv_makeres --sounds ROOT    only the sounds\n"
                 "       kv_makeres --preview DIR    screen mock-ups as DIR/preview_*.png\n"
                 "       kv_makeres --check ROOT     compare ROOT's resources with what this program makes\n"
                 "       kv_makeres --list           names and sizes\n",
                 kImageDir, kSoundDir);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 1 && args[0] == "--list") {
            for (int scale = 1; scale <= kv::kMaxScale; ++scale)
                for (const kv::ImageEntry& item : kv::ImageCatalogue())
                    std::printf("%s/%s %dx%d\n", kv::ImageDir(scale).c_str(), item.name.c_str(), item.width * scale,
                                item.height * scale);
            for (const kv::SoundEntry& item : kv::SoundCatalogue()) std::printf("%s/%s\n", kSoundDir, item.name.c_str());
            return 0;
        }
        if (args.size() == 1 && !args[0].starts_with("-")) {
            MakeImages(args[0]);
            MakeSounds(args[0]);
            return 0;
        }
        if (args.size() != 2) return Usage();
        const std::string& cmd = args[0];
        const fs::path target = args[1];
        if (cmd == "--images") MakeImages(target);
        else if (cmd == "--sounds") MakeSounds(target);
        else if (cmd == "--preview") {
            fs::create_directories(target);
            kv::WritePreviews(target);
        } else if (cmd == "--check") return Check(target) == 0 ? 0 : 1;
        else return Usage();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kv_makeres: %s\n", e.what());
        return 1;
    }
}
