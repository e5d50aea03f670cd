// Mock-ups of the screens: the pictures placed at the rectangles the screens
// draw them in, with the texts the screens write themselves, so that the
// pictures can be judged together as a user sees them.
#include "preview.h"

#include "images.h"
#include "paint.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>
#include <stdexcept>

namespace kv {

namespace {

using namespace pal;
using screen::kClientTop;

// Renders the whole catalogue once and lends the surfaces out by name, so that a picture used on
// several screens is drawn a single time.
class Pictures {
public:
    Pictures()
    {
        for (const ImageEntry& item : ImageCatalogue()) surfaces_[item.name] = RenderImage(item);
    }
    // The map holds raw cairo pointers, so the references are given back here; a surface obtained
    // from Get must not be used after this object is gone.
    ~Pictures()
    {
        for (auto& [name, s] : surfaces_) cairo_surface_destroy(s);
    }
    // A copy would hold the same pointers and destroy them a second time.
    Pictures(const Pictures&) = delete;
    Pictures& operator=(const Pictures&) = delete;
    // Returns a borrowed surface: the caller must not destroy it. An unknown name throws, so a
    // misspelt or renamed picture stops the run instead of leaving a gap in a mock-up.
    cairo_surface_t* Get(const std::string& name) const
    {
        auto it = surfaces_.find(name);
        if (it == surfaces_.end()) throw std::runtime_error("no picture " + name);
        return it->second;
    }

private:
    std::map<std::string, cairo_surface_t*> surfaces_;
};

// One mocked display.
class Mock {
public:
    // The display starts black and gets the indicator bar first, so pictures drawn later cover the
    // bar wherever they overlap it. With fullScreen the bar is left out.
    Mock(const Pictures& pictures, bool fullScreen = false) : pictures_(pictures)
    {
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, screen::kWidth, screen::kHeight);
        cr_ = cairo_create(surface_);
        cairo_set_source_rgb(cr_, 0, 0, 0);
        cairo_paint(cr_);
        if (!fullScreen) IndicatorBar();
    }
    ~Mock()
    {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    // The destructor releases both cairo handles, so there may be only one owner.
    Mock(const Mock&) = delete;
    Mock& operator=(const Mock&) = delete;

    cairo_t* cr() { return cr_; }

    // The bitmap scaled into the rectangle, as the platform's DrawBitmap does.
    void Image(const std::string& name, int x, int y, int w, int h)
    {
        cairo_surface_t* s = pictures_.Get(name);
        const int iw = cairo_image_surface_get_width(s), ih = cairo_image_surface_get_height(s);
        // Save and restore keep the clip, the scale and the source from leaking into the next
        // drawing call.
        cairo_save(cr_);
        // The clip is set before scaling, so it is in screen pixels and stops the filter from
        // smearing edges past the rectangle. It narrows a clip that is already set rather than
        // replacing it, which Tutorial relies on.
        cairo_rectangle(cr_, x, y, w, h);
        cairo_clip(cr_);
        cairo_translate(cr_, x, y);
        // Each axis has its own factor, so the picture is stretched to fit: a bitmap 480 wide
        // drawn at w = 240 gets 0.5 across, whatever happens down.
        cairo_scale(cr_, double(w) / iw, double(h) / ih);
        cairo_set_source_surface(cr_, s, 0, 0);
        // The filter belongs to the pattern that the line above has just created, so it has to be
        // set after the source.
        cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
        cairo_paint(cr_);
        cairo_restore(cr_);
    }
    void Background(const std::string& name) { Image(name, 0, kClientTop, 240, screen::kClientHeight); }
    void TitleBar() { Image("bg_title_bar.png", 0, kClientTop, 240, 40); }

    // Text as the screens write it: plain style, top-left corner at the point.
    // KV_PREVIEW_FONT_SCALE tries other mappings of the screens' font sizes to
    // pixels (the default takes a size as the em height in pixels).
    void AppText(const std::string& text, int x, int y, int size, Rgba c)
    {
        // Read once, on the first call, and kept for the whole run. With 1.25 a size of 20 becomes
        // 25 pixels; text that is not a number makes atof return 0.
        static const double scale = [] {
            const char* s = std::getenv("KV_PREVIEW_FONT_SCALE");
            return s ? std::atof(s) : 1.0;
        }();
        DrawText(cr_, text, x, y, {.size = size * scale, .color = c});
    }

    // Throws when the file cannot be written, for example because the folder does not exist:
    // nothing here creates it.
    void Save(const std::string& path)
    {
        cairo_surface_flush(surface_);
        if (cairo_surface_write_to_png(surface_, path.c_str()) != CAIRO_STATUS_SUCCESS)
            throw std::runtime_error("cannot write " + path);
    }

private:
    void IndicatorBar()
    {
        cairo_rectangle(cr_, 0, 0, 240, kClientTop);
        SetColor(cr_, Hex(0x05080D));
        cairo_fill(cr_);
        DrawLabelLeft(cr_, "12:00", 6, 9.5, {.size = 10, .bold = true, .color = kTextDim});
        // A battery outline. The half-pixel corner centres the one-pixel line on whole pixels, so
        // it stays sharp: the left edge covers exactly column 214.
        cairo_rectangle(cr_, 214.5, 5.5, 18, 9);
        SetColor(cr_, kTextDim);
        cairo_set_line_width(cr_, 1);
        cairo_stroke(cr_);
        // The charge fills 216 to 228 of an interior that runs from 215 to 232, so the battery
        // looks partly used.
        cairo_rectangle(cr_, 216, 7, 12, 6);
        cairo_fill(cr_);
        cairo_rectangle(cr_, 233, 8, 2, 4);
        cairo_fill(cr_);
    }

    // Only a reference, so the Pictures object must outlive the mock.
    const Pictures& pictures_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
};

// The colours the screens use for their own text, kept apart from the palette of the pictures.
const Rgba kYellow{1, 1, 0, 1};
const Rgba kAppWhite{1, 1, 1, 1};
const Rgba kAppBlack{0, 0, 0, 1};
const Rgba kGrey{173 / 255.0, 173 / 255.0, 173 / 255.0, 1};

// The pressed variant shows both picture buttons and the Tutorial label in their pressed look at
// once, so one mock-up covers all three; a pressed text label turns from yellow to white.
void Home(const Pictures& p, const std::string& path, bool pressed)
{
    Mock m(p);
    m.Background("bg_begin.png");
    m.Image("bg_home_title_bar.png", 0, 19, 240, 40);
    m.Image(pressed ? "btn_home_start_pressed.png" : "btn_home_start_normal.png", 0, 65, 240, 143);
    m.Image(pressed ? "btn_home_emergency_pressed.png" : "btn_home_emergency_normal.png", 0, 320, 240, 55);
    m.AppText("Personal Info", 92, 227, 20, kYellow);
    m.AppText("Tutorial", 92, 261, 20, pressed ? kAppWhite : kYellow);
    m.Save(path);
}

// scroll is the first row of the picture that shows at the top of the panel. The panel is 341 high
// and the picture 1450, so 0 to 1109 keeps the panel filled.
void Tutorial(const Pictures& p, const std::string& path, int scroll)
{
    Mock m(p);
    m.Background("bg_default.png");
    m.TitleBar();
    m.Image("btn_back_normal.png", 5, 24, 53, 27);
    m.AppText("Tutorial", 92, 27, 20, kAppBlack);
    // The scroll panel sits below the title bar and shows a window of the picture.
    cairo_save(m.cr());
    // Without this clip the scrolled picture would run up over the title bar, because Image clips
    // only to the picture's own rectangle.
    cairo_rectangle(m.cr(), 0, 59, 240, 341);
    cairo_clip(m.cr());
    // At scroll 341 the picture starts at y = -282, which puts its row 341 at y = 59, the top of
    // the panel.
    m.Image("img_tuto.png", 0, 59 - scroll, 240, 1450);
    cairo_restore(m.cr());
    m.Save(path);
}

// What the guard screen can show. The callers use designated initialisers, which must follow the
// order of declaration, so a reordered field breaks them. Mode 0 is the sleeping mode; any other
// value shows wallet protection.
struct GuardState {
    bool on = false;
    int mode = 0;
    int countdown = 5;
    bool panel = false;
    bool sms = true;
    bool sensorPressed = false;
    bool leftPressed = false;
    bool notice = false;
};

// Paints from back to front: background, badge, buttons, bottom panel, texts, and last the notice,
// which has to lie over all the others.
void Guard(const Pictures& p, const std::string& path, const GuardState& g)
{
    Mock m(p);
    m.Background("bg_default.png");
    m.TitleBar();
    // The integer division gives x = 31 for the 177-wide badge; y = 74 leaves 15 pixels below the
    // 40-pixel title bar.
    m.Image(g.on ? "badge_pressed.png" : "badge.png", (240 - 177) / 2, 19 + 40 + 15, 177, 153);
    m.Image("btn_back_normal.png", 5, 24, 53, 27);
    m.Image("btn_record_play_normal.png", 207, 25, 25, 25);
    m.Image(g.leftPressed ? "btn_arrow_left_pressed.png" : "btn_arrow_left_normal.png", 9, 232, 42, 30);
    m.Image("btn_arrow_right_normal.png", 191, 232, 42, 30);
    m.Image("btn_action_on_normal.png", 24, 311, 97, 48);
    m.Image("btn_action_off_normal.png", 121, 311, 97, 48);
    // The pressed picture goes over the normal one in the same place, so exactly one of the two
    // buttons looks held down, matching the current state.
    if (g.on) m.Image("btn_action_on_pressed.png", 24, 311, 97, 48);
    else m.Image("btn_action_off_pressed.png", 121, 311, 97, 48);
    if (!g.panel) {
        m.Image("btn_action_up.png", 0, 372, 240, 28);
    } else {
        // The open panel moves the handle up by 50 pixels to make room for the strip below it: 322
        // + 28 = 350, and 350 + 50 reaches the bottom at 400.
        m.Image("btn_action_down.png", 0, 322, 240, 28);
        m.Image("img_action_bg.png", 0, 350, 240, 50);
        m.Image("btn_action_down_message_normal.png", 32, 350, 88, 37);
        m.Image(g.sensorPressed ? "btn_action_down_sensor_pressed.png" : "btn_action_down_sensor_normal.png", 122,
                350, 88, 37);
        // Here the pressed picture means that messages are switched on, and it is laid over the
        // normal one drawn before.
        m.Image(g.sms ? "btn_action_down_message_pressed.png" : "btn_action_down_message_normal.png", 32, 350, 88,
                37);
    }
    const std::string n = std::to_string(g.countdown);
    if (g.mode == 0) {
        m.AppText("Sleeping Mode", 69, 232, 20, kYellow);
        m.AppText("Place the device against/behind", 24, 267, 16, kGrey);
        m.AppText("a door or a window. Starting in " + n + " seconds.", 0, 284, 16, kGrey);
    } else {
        m.AppText("Wallet Protection", 57, 224, 20, kYellow);
        m.AppText("Mode", 104, 244, 20, kYellow);
        m.AppText("Place the device on top of your", 29, 262, 16, kGrey);
        m.AppText("belongings or inside a bag/purse.", 24, 277, 16, kGrey);
        m.AppText("Starting in " + n + " seconds.", 59, 292, 16, kGrey);
    }
    if (g.notice) {
        // A stand-in for the platform's popup frame (220 x 235, titled "Info").
        cairo_t* cr = m.cr();
        // Dims the whole display, indicator bar included, so it must come after the screen and
        // before the popup.
        cairo_rectangle(cr, 0, 0, 240, 400);
        SetColor(cr, WithAlpha(kBlack, 0.5));
        cairo_fill(cr);
        // Centred on 240 x 400: (240 - 220) / 2 = 10, and (400 - 235) / 2 rounded down to 82.
        const int px = 10, py = 82, pw = 220, ph = 235;
        RoundRectPath(cr, px, py, pw, ph, 6);
        SetColor(cr, Hex(0xE9EDF2));
        cairo_fill(cr);
        // The title strip has square corners and covers the rounded top ones, so only the bottom
        // corners of the frame look round.
        cairo_rectangle(cr, px, py, pw, 30);
        SetColor(cr, Hex(0x3A4C66));
        cairo_fill(cr);
        m.AppText("Info", px + 8, py + 6, 16, kAppWhite);
        // Origin of the popup's content, 4 pixels in from the frame and 4 below the title strip;
        // the 212-wide picture leaves the same 4 pixels on the right.
        const int cx = px + 4, cy = py + 34;
        m.Image("img_popup.png", cx, cy, 212, 91);
        cairo_rectangle(cr, cx + 1.5, cy + 97.5, 15, 15);
        SetColor(cr, Hex(0x3A4C66));
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        m.AppText("Hide this info.", cx + 22, cy + 96, 14, kAppBlack);
        RoundRectPath(cr, cx + 75, cy + 140, 65, 35, 5);
        SetColor(cr, Hex(0x3A4C66));
        cairo_fill(cr);
        m.AppText("OK", cx + 96, cy + 148, 16, kAppWhite);
    }
    m.Save(path);
}

// pressedKey is an index into names, not the digit: 4 presses "5" and 10 the back key, and a value
// outside 0 to 10 presses none. digits must be 0 to 4, since there are only four star positions.
void Keypad(Mock& m, int digits, int pressedKey)
{
    const char* names[11] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "back"};
    for (int i = 0; i < 11; ++i) {
        // Three keys to a row. In the last row "0" (i = 9) is two columns wide, so the back key (i
        // = 10), which i % 3 would put in column 1, is moved to column 2, at x = 147.
        const int row = i / 3, col = i == 10 ? 2 : i % 3;
        const int x = 37 + 55 * col, y = 167 + 46 * row, w = i == 9 ? 110 : 55;
        const std::string stem = std::string("btn_password_") + names[i];
        m.Image(stem + (pressedKey == i ? "_pressed.png" : "_normal.png"), x, y, w, 46);
    }
    // Star positions relative to x = 47; the steps are 42, 43 and 42, so they are listed rather
    // than computed.
    const int offsets[4] = {0, 42, 85, 127};
    for (int i = 0; i < digits; ++i) m.AppText("*", 47 + offsets[i], 114, 38, kAppBlack);
}

// Shown halfway through entry: two stars and the "5" key held down.
void Confirm(const Pictures& p, const std::string& path)
{
    Mock m(p);
    m.Background("bg_password.png");
    Keypad(m, 2, 4);
    m.Save(path);
}

void PasswordSetup(const Pictures& p, const std::string& path)
{
    Mock m(p);
    m.Background("bg_password.png");
    m.TitleBar();
    m.AppText("Password", 85, 27, 20, kAppBlack);
    m.Image("btn_Close_normal.png", 182, 24, 53, 27);
    // All four places are filled and the back key is held down.
    Keypad(m, 4, 10);
    m.Save(path);
}

void MyInfo(const Pictures& p, const std::string& path)
{
    Mock m(p);
    m.Background("bg_myinfo.png");
    m.TitleBar();
    m.Image("btn_back_pressed.png", 5, 24, 53, 27);
    m.Image("btn_info_save_normal.png", 75, 335, 95, 48);
    m.AppText("Personal Info", 73, 27, 20, kAppBlack);
    m.AppText("Password", 85, 117, 20, kYellow);
    m.AppText("Emergency Contacts", 48, 163, 20, kYellow);
    // White instead of yellow shows this row as pressed, as on the home screen.
    m.AppText("Alert Sounds", 75, 209, 20, kAppWhite);
    m.AppText("Emergency Message", 47, 255, 20, kYellow);
    m.Save(path);
}

// typing changes the field, the search button and the text together; the list below is the same in
// both variants.
void Contacts(const Pictures& p, const std::string& path, bool typing)
{
    Mock m(p);
    m.Background("bg_default.png");
    m.TitleBar();
    m.AppText("Emergency Contacts", 30, 27, 20, kAppBlack);
    m.Image("btn_Close_normal.png", 182, 24, 53, 27);
    m.Image(typing ? "search_edit_pressed.png" : "search_edit_normal.png", 0, 59, 198, 38);
    m.Image(typing ? "btn_ctrl_search_pressed.png" : "btn_ctrl_search_normal.png", 198, 59, 40, 38);
    if (typing) m.AppText("Ann", 10, 68, 20, kAppBlack);
    else m.AppText("Input search name.", 10, 68, 20, Rgba{120 / 255.0, 120 / 255.0, 120 / 255.0, 1});
    // A stand-in for the platform list (background 60, 60, 60) below the field.
    cairo_t* cr = m.cr();
    cairo_rectangle(cr, 0, 98, 240, 302);
    SetColor(cr, Rgba{60 / 255.0, 60 / 255.0, 60 / 255.0, 1});
    cairo_fill(cr);
    const char* names[3] = {"Ann Lee", "Bo Park", "Cy Ortiz"};
    for (int i = 0; i < 3; ++i) {
        const int y = 98 + i * 50;
        m.AppText(names[i], 10, y + 12, 16, kAppWhite);
        m.AppText("+1555010" + std::to_string(i), 90, y + 12, 16, kAppWhite);
        // The separator takes the last pixel line of each 50-pixel row, so the first one lies at y
        // = 147 and the next row begins at 148.
        cairo_rectangle(cr, 0, y + 49, 240, 1);
        SetColor(cr, Hex(0x777777));
        cairo_fill(cr);
    }
    m.Save(path);
}

void Black(const Pictures& p, const std::string& path)
{
    // Full screen, so no indicator bar is drawn and the picture starts at the very top.
    Mock m(p, true);
    m.Image("bg_black.png", 0, 0, 240, 400);
    m.Save(path);
}

// Screens side by side at twice their size, for looking at details.
void Sheet(const std::vector<std::string>& files, const std::string& path)
{
    // There must be at least one file, as the width counts the gaps between them: three screens
    // give 3 * 480 + 2 * 16 = 1472.
    const int n = int(files.size());
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, n * 480 + (n - 1) * 16, 800);
    cairo_t* cr = cairo_create(out);
    cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
    cairo_paint(cr);
    for (int i = 0; i < n; ++i) {
        // The screens are read back from disk, so they must have been saved before the sheet is
        // made.
        cairo_surface_t* s = cairo_image_surface_create_from_png(files[i].c_str());
        cairo_save(cr);
        // 496 is one doubled screen plus the 16-pixel gap. Moving before scaling keeps this offset
        // in sheet pixels.
        cairo_translate(cr, i * 496, 0);
        cairo_scale(cr, 2, 2);
        cairo_set_source_surface(cr, s, 0, 0);
        // Nearest keeps each screen pixel a clean 2 x 2 block; smoothing would hide the details
        // the sheet is for.
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(s);
    }
    cairo_destroy(cr);
    cairo_surface_write_to_png(out, path.c_str());
    cairo_surface_destroy(out);
}

// The small pictures, normal beside pressed, three times their size over the
// screen background, for checking edges and labels.
void PartsSheet(const Pictures& p, const std::string& path)
{
    const int scale = 3, pad = 8;
    // Points into the catalogue, so its entries must stay where they are until the sheet is drawn.
    std::vector<const ImageEntry*> parts;
    for (const ImageEntry& item : ImageCatalogue())
        if (item.width <= 240 && item.height <= 160 && item.name.rfind("bg_", 0) != 0) parts.push_back(&item);
    // Shelf packing into a fixed width.
    const int width = 1500;
    struct Place { const ImageEntry* item; int x, y; };
    std::vector<Place> places;
    // x and y are the next free corner, and shelf is the height of the tallest picture on the
    // current row so far.
    int x = pad, y = pad, shelf = 0;
    for (const ImageEntry* item : parts) {
        const int w = item->width * scale, h = item->height * scale;
        // A 240-wide picture takes 720 pixels: the first goes to x = 8, the second to 736, and a
        // third at 1464 would pass 1500 and starts a new shelf. As 720 is the widest possible, a
        // picture fits on an empty shelf.
        if (x + w + pad > width) { x = pad; y += shelf + pad; shelf = 0; }
        places.push_back({item, x, y});
        x += w + pad;
        shelf = std::max(shelf, h);
    }
    // y is still the top of the last shelf, so that shelf's height is added here. The surface
    // needs this total, which is why placing and drawing are separate passes.
    const int height = y + shelf + pad;
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(out);
    SetColor(cr, kBgTop);
    cairo_paint(cr);
    for (const Place& pl : places) {
        // The title-bar buttons sit on the light title bar.
        if (pl.item->name.starts_with("btn_back") || pl.item->name.starts_with("btn_Close") ||
            pl.item->name.starts_with("btn_record")) {
            cairo_rectangle(cr, pl.x, pl.y, pl.item->width * scale, pl.item->height * scale);
            SetColor(cr, kBarBottom);
            cairo_fill(cr);
        }
        cairo_save(cr);
        cairo_translate(cr, pl.x, pl.y);
        cairo_scale(cr, scale, scale);
        cairo_set_source_surface(cr, p.Get(pl.item->name), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    cairo_surface_write_to_png(out, path.c_str());
    cairo_surface_destroy(out);
}

}  // namespace

// Renders the pictures once, writes the single screens, and only then builds the sheets, which
// load those files again. The folder must already exist.
void WritePreviews(const std::string& dir)
{
    Pictures p;
    const std::string base = dir + "/preview_";
    Home(p, base + "home.png", false);
    Home(p, base + "home_pressed.png", true);
    // Steps of one panel height, so successive views join without a gap; the last one stops at
    // 1109, the bottom of the picture, and overlaps the view before it.
    const int scrolls[5] = {0, 341, 682, 1023, 1450 - 341};
    for (int i = 0; i < 5; ++i) Tutorial(p, base + "tutorial_" + std::to_string(i + 1) + ".png", scrolls[i]);
    Guard(p, base + "guard_off.png", {});
    Guard(p, base + "guard_on.png", {.on = true, .mode = 1, .countdown = 3});
    Guard(p, base + "guard_panel.png", {.panel = true, .sms = true, .sensorPressed = true, .leftPressed = true});
    Guard(p, base + "guard_panel_sms_off.png", {.on = true, .countdown = 1, .panel = true, .sms = false});
    Guard(p, base + "guard_notice.png", {.notice = true});
    Confirm(p, base + "confirm.png");
    PasswordSetup(p, base + "password.png");
    MyInfo(p, base + "myinfo.png");
    Contacts(p, base + "contacts.png", false);
    Contacts(p, base + "contacts_typing.png", true);
    Black(p, base + "black.png");
    // Draws straight from the rendered pictures, so unlike the sheets below it does not depend on
    // the saved screens.
    PartsSheet(p, dir + "/sheet_parts.png");
    // Rebuilds the paths used above, so a name passed here has to match one of the screens already
    // written.
    const auto f = [&](const char* name) { return base + name + ".png"; };
    Sheet({f("home"), f("home_pressed"), f("myinfo")}, dir + "/sheet_1.png");
    Sheet({f("guard_off"), f("guard_on"), f("guard_panel")}, dir + "/sheet_2.png");
    Sheet({f("guard_panel_sms_off"), f("guard_notice"), f("confirm")}, dir + "/sheet_3.png");
    Sheet({f("password"), f("contacts"), f("contacts_typing")}, dir + "/sheet_4.png");
    Sheet({f("tutorial_1"), f("tutorial_2"), f("tutorial_3")}, dir + "/sheet_5.png");
    Sheet({f("tutorial_4"), f("tutorial_5"), f("black")}, dir + "/sheet_6.png");
}

}  // namespace kv
