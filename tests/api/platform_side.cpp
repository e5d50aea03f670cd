// Compiled, never run: each case is one use of a platform-side member. Built
// as the platform (with its key) every case compiles; built as the
// application sees the API (<osp/...> only) every case but `app` must fail.
#include <osp/app.h>
#include <osp/controls.h>
#include <osp/graphics.h>
#include <osp/locations.h>
#include <osp/media.h>
#include <osp/social.h>

#include <type_traits>
#include <vector>

#ifdef KV_AS_PLATFORM
#include "base/PlatformKey.h"
#define KEY kv::Platform()
#else
#define KEY {}
#endif

using namespace Osp::Ui;
using namespace Osp::Ui::Controls;

static_assert(!std::is_copy_constructible_v<PlatformKey> && !std::is_move_constructible_v<PlatformKey>,
              "a key handed to an override cannot be kept");

// The recorder's pump is its own timer's business.
template <class Recorder>
concept Pumpable = requires(Recorder& r) { r.Pump(); };
template <class Recorder>
concept Recordable = requires(Recorder& r) { r.Record(); };
static_assert(Recordable<Osp::Media::AudioRecorder> && !Pumpable<Osp::Media::AudioRecorder>);

// A contact is read by the application and filled in by the address book only.
template <class C>
concept Fillable = requires(C& c) { c.SetFields(Osp::Social::RecordId{1}, nullptr, 0); };
template <class C>
concept Readable = requires(const C& c, Osp::Base::String& s) { c.GetValue(Osp::Social::CONTACT_PROPERTY_ID_FIRST_NAME, s); };
static_assert(Readable<Osp::Social::Contact> && !Fillable<Osp::Social::Contact>);

// A screen as the application writes one.
class Screen : public Form {
public:
    result OnDraw() override {
#if defined(KV_CASE_paint_children)
        PaintChildren(KEY, *canvas_);
#elif defined(KV_CASE_delete_children)
        DeleteChildren(KEY);
#endif
        return Osp::Base::E_SUCCESS;
    }
    Osp::Graphics::Canvas* canvas_ = nullptr;

    // Asked from inside a screen: what its platform bases keep is theirs.
    template <class S>
    static constexpr bool kSeesBounds = requires(S& s) { s.bounds_; };
    template <class S>
    static constexpr bool kSeesChildren = requires(S& s) { s.children_; };
    template <class S>
    static constexpr bool kSeesOwnBounds = requires(S& s) { s.GetBounds(); };
};
static_assert(Screen::kSeesOwnBounds<Screen> && !Screen::kSeesBounds<Screen> && !Screen::kSeesChildren<Screen>);

void Use(Screen& screen, Button& button, List& list, MessageBox& box, CheckButton& check, RadioGroup& group,
         Frame& frame, EditArea& edit, Osp::Graphics::Canvas& canvas, Osp::Graphics::Bitmap& bitmap) {
    // The application's own use of the same objects.
    screen.SetName(L"Screen");
    screen.AddControl(button);
    button.SetActionId(1);
    list.GetItemCount();
    (void)frame.GetCurrentForm();
    canvas.Construct(Osp::Graphics::Rectangle(0, 0, 8, 8));
    canvas.DrawBitmap(Osp::Graphics::Point(0, 0), bitmap);
    bitmap.Construct(canvas, canvas.GetBounds());
#if defined(KV_CASE_app)
#elif defined(KV_CASE_make_key)
    PlatformKey key = KEY;
    (void)sizeof(key);
#elif defined(KV_CASE_mark_gone)
    button.MarkGone(KEY);
#elif defined(KV_CASE_set_parent)
    button.SetParentInternal(KEY, nullptr);
#elif defined(KV_CASE_handle_touch)
    button.HandleTouch(KEY, TOUCH_PHASE_PRESS, Osp::Graphics::Point(1, 1));
#elif defined(KV_CASE_handle_scroll)
    list.HandleScroll(KEY, 40);
#elif defined(KV_CASE_paint)
    button.Paint(KEY, canvas);
#elif defined(KV_CASE_touch_target)
    screen.TouchTarget(KEY) = &button;
#elif defined(KV_CASE_deliver_key)
    screen.DeliverKey(KEY, KEY_SIDE_UP, true);
#elif defined(KV_CASE_take_text)
    edit.TakeText(KEY, L"typed");
#elif defined(KV_CASE_close_box)
    box.CloseWith(KEY, MSGBOX_RESULT_OK);
#elif defined(KV_CASE_set_group)
    check.SetGroup(KEY, &group);
#elif defined(KV_CASE_forget_form)
    frame.ForgetForm(KEY, &screen);
#elif defined(KV_CASE_live)
    (void)Control::IsLive(KEY, &button, button.Serial(KEY));
#elif defined(KV_CASE_adopt_surface)
    bitmap.AdoptSurface(KEY, nullptr);
#elif defined(KV_CASE_bitmap_surface)
    (void)bitmap.Surface(KEY);
#elif defined(KV_CASE_construct_on)
    canvas.ConstructOn(KEY, nullptr, canvas.GetBounds(), Osp::Graphics::Point(0, 0));
#elif defined(KV_CASE_canvas_context)
    (void)canvas.Context(KEY);
#elif defined(KV_CASE_canvas_surface)
    (void)canvas.Surface(KEY);
#elif defined(KV_CASE_fill_location)
    // A fix is the device's to report, never the application's to make up.
    Osp::Locations::Location location;
    location.SetFields(Osp::Locations::Location::Fields{}, KEY);
#endif
}
