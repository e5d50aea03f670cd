// What the smoke test needs to look at the window from outside:
//   window_probe grab WINDOW_ID OUT.png        what the X server shows of a window
//   window_probe match WINDOW.png DISPLAY.png X Y SCALE
//                                  the display picture, each pixel a SCALE x SCALE
//                                  block at (X, Y) of the window picture
//   window_probe fill WINDOW.png DISPLAY.png X Y W H
//                                  the display picture scaled to the box (W x H
//                                  at X, Y) with sharp pixels (each window pixel
//                                  one of the display's, from under its centre
//                                  give or take a pixel), black everywhere else
//   window_probe same A.png B.png  the same size and colours
//   window_probe varied PNG X Y W H MIN
//                                  at least MIN different colours in the box
//   window_probe class WINDOW_ID NAME  the window's WM_CLASS (instance and
//                                  class) is NAME, which desktops match with a
//                                  desktop entry's StartupWMClass
// Exit status 0 when the check holds, 1 when it does not (with a line saying
// why), 2 on bad arguments or unreadable files.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace {

struct Image {
    cairo_surface_t* s = nullptr;
    int w = 0, h = 0;
    explicit Image(const std::string& path) {
        s = cairo_image_surface_create_from_png(path.c_str());
        if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(s);
            s = nullptr;
            return;
        }
        cairo_surface_flush(s);
        w = cairo_image_surface_get_width(s);
        h = cairo_image_surface_get_height(s);
    }
    ~Image() {
        if (s) cairo_surface_destroy(s);
    }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    // 0xRRGGBB; alpha is ignored, the window is opaque.
    std::uint32_t At(int x, int y) const {
        const auto* row = cairo_image_surface_get_data(s) + static_cast<std::size_t>(y) * cairo_image_surface_get_stride(s);
        return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFFu;
    }
};

int Usage() {
    std::fprintf(stderr, "usage: window_probe grab ID OUT.png | match WIN.png DISP.png X Y SCALE | "
                         "fill WIN.png DISP.png X Y W H | same A B | "
                         "varied PNG X Y W H MIN | class ID NAME\n");
    return 2;
}

int Grab(const char* idText, const char* out) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "window_probe: cannot open the display\n");
        return 2;
    }
    const Window id = static_cast<Window>(std::strtoul(idText, nullptr, 0));
    XWindowAttributes a{};
    int status = 2;
    if (XGetWindowAttributes(dpy, id, &a) && a.map_state == IsViewable) {
        XImage* img = XGetImage(dpy, id, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                                ZPixmap);
        if (img) {
            cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, a.width, a.height);
            auto* data = cairo_image_surface_get_data(s);
            const int stride = cairo_image_surface_get_stride(s);
            auto shift = [](unsigned long mask) {
                int n = 0;
                while (mask && !(mask & 1)) mask >>= 1, ++n;
                return n;
            };
            const int rs = shift(img->red_mask), gs = shift(img->green_mask), bs = shift(img->blue_mask);
            for (int y = 0; y < a.height; ++y) {
                auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
                for (int x = 0; x < a.width; ++x) {
                    const unsigned long p = XGetPixel(img, x, y);
                    const unsigned r = (p & img->red_mask) >> rs, g = (p & img->green_mask) >> gs,
                                   b = (p & img->blue_mask) >> bs;
                    row[x] = (r << 16) | (g << 8) | b;
                }
            }
            cairo_surface_mark_dirty(s);
            status = cairo_surface_write_to_png(s, out) == CAIRO_STATUS_SUCCESS ? 0 : 2;
            cairo_surface_destroy(s);
            XDestroyImage(img);
        }
    }
    if (status != 0) std::fprintf(stderr, "window_probe: cannot grab window %s\n", idText);
    XCloseDisplay(dpy);
    return status;
}

int Match(const char* windowPng, const char* displayPng, int ox, int oy, int scale) {
    Image win(windowPng), disp(displayPng);
    if (!win.s || !disp.s || scale < 1) return 2;
    if (ox < 0 || oy < 0 || ox + disp.w * scale > win.w || oy + disp.h * scale > win.h) {
        std::printf("the display (%dx%d at %d,%d, scale %d) does not fit the window picture (%dx%d)\n", disp.w, disp.h,
                    ox, oy, scale, win.w, win.h);
        return 1;
    }
    long bad = 0;
    int firstX = -1, firstY = -1;
    for (int y = 0; y < disp.h; ++y)
        for (int x = 0; x < disp.w; ++x)
            for (int j = 0; j < scale; ++j)
                for (int i = 0; i < scale; ++i)
                    if (win.At(ox + x * scale + i, oy + y * scale + j) != disp.At(x, y)) {
                        if (bad++ == 0) firstX = x, firstY = y;
                    }
    if (bad == 0) return 0;
    std::printf("%ld window pixels differ from the display picture; the first at display pixel (%d, %d): "
                "window #%06x, display #%06x\n",
                bad, firstX, firstY, win.At(ox + firstX * scale, oy + firstY * scale), disp.At(firstX, firstY));
    return 1;
}

int Fill(const char* windowPng, const char* displayPng, int ox, int oy, int w, int h) {
    Image win(windowPng), disp(displayPng);
    if (!win.s || !disp.s || w < 1 || h < 1) return 2;
    if (ox < 0 || oy < 0 || ox + w > win.w || oy + h > win.h) {
        std::printf("the display box (%dx%d at %d,%d) does not fit the window picture (%dx%d)\n", w, h, ox, oy, win.w,
                    win.h);
        return 1;
    }
    // Renderers round the edges of a stretched pixel differently: one display
    // pixel either way is still sharp, a blend of two is not.
    auto matches = [&](int x, int y) {
        const int cx = ((2 * (x - ox) + 1) * disp.w) / (2 * w), cy = ((2 * (y - oy) + 1) * disp.h) / (2 * h);
        for (int j = std::max(0, cy - 1); j <= std::min(disp.h - 1, cy + 1); ++j)
            for (int i = std::max(0, cx - 1); i <= std::min(disp.w - 1, cx + 1); ++i)
                if (win.At(x, y) == disp.At(i, j)) return true;
        return false;
    };
    long bad = 0, bar = 0;
    int firstX = -1, firstY = -1;
    for (int y = 0; y < win.h; ++y)
        for (int x = 0; x < win.w; ++x) {
            const bool inside = x >= ox && y >= oy && x < ox + w && y < oy + h;
            if (inside ? matches(x, y) : win.At(x, y) == 0) continue;
            if (bad++ == 0) firstX = x, firstY = y;
            bar += !inside;
        }
    if (bad == 0) return 0;
    std::printf("%ld window pixels are not the display scaled to (%d, %d, %d, %d) on black (%ld of them outside it); "
                "the first at (%d, %d): #%06x\n",
                bad, ox, oy, w, h, bar, firstX, firstY, win.At(firstX, firstY));
    return 1;
}

int Same(const char* a, const char* b) {
    Image x(a), y(b);
    if (!x.s || !y.s) return 2;
    if (x.w != y.w || x.h != y.h) {
        std::printf("sizes differ: %dx%d and %dx%d\n", x.w, x.h, y.w, y.h);
        return 1;
    }
    long bad = 0;
    for (int j = 0; j < x.h; ++j)
        for (int i = 0; i < x.w; ++i) bad += x.At(i, j) != y.At(i, j);
    if (bad == 0) return 0;
    std::printf("%ld pixels differ\n", bad);
    return 1;
}

int Varied(const char* png, int x0, int y0, int w, int h, int atLeast) {
    Image img(png);
    if (!img.s) return 2;
    std::set<std::uint32_t> colours;
    for (int y = std::max(0, y0); y < std::min(img.h, y0 + h); ++y)
        for (int x = std::max(0, x0); x < std::min(img.w, x0 + w); ++x) colours.insert(img.At(x, y));
    if (static_cast<int>(colours.size()) >= atLeast) return 0;
    std::printf("only %zu colours in (%d, %d, %d, %d)\n", colours.size(), x0, y0, w, h);
    return 1;
}

}  // namespace

int WmClass(const char* id, const std::string& want) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    XClassHint hint{};
    const Window w = static_cast<Window>(std::strtoul(id, nullptr, 0));
    int status = 1;
    if (!XGetClassHint(dpy, w, &hint)) {
        std::printf("window %s has no WM_CLASS\n", id);
    } else {
        const std::string name = hint.res_name ? hint.res_name : "", cls = hint.res_class ? hint.res_class : "";
        if (name == want && cls == want) status = 0;
        else std::printf("WM_CLASS is \"%s\", \"%s\", not \"%s\"\n", name.c_str(), cls.c_str(), want.c_str());
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    XCloseDisplay(dpy);
    return status;
}

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string cmd = argv[1];
    auto n = [&](int i) { return std::atoi(argv[i]); };
    if (cmd == "grab" && argc == 4) return Grab(argv[2], argv[3]);
    if (cmd == "match" && argc == 7) return Match(argv[2], argv[3], n(4), n(5), n(6));
    if (cmd == "fill" && argc == 8) return Fill(argv[2], argv[3], n(4), n(5), n(6), n(7));
    if (cmd == "same" && argc == 4) return Same(argv[2], argv[3]);
    if (cmd == "class" && argc == 4) return WmClass(argv[2], argv[3]);
    if (cmd == "varied" && argc == 8) return Varied(argv[2], n(3), n(4), n(5), n(6), n(7));
    return Usage();
}
