#include "PinAttempts.h"

#include <osp/system.h>

#include "PinKeypad.h"
#include "ScreenDrawing.h"

using namespace Osp::Base;
using namespace Osp::Base::Runtime;
using namespace Osp::Graphics;

namespace {

const Color TIME_LEFT_PANEL(24, 34, 56, 255);
const Color TIME_LEFT_TEXT(255, 255, 255, 255);
// Over the keys while they take nothing, so that they look as dead as they are.
const Color KEYS_RESTING(10, 16, 30, 160);
constexpr int TIME_LEFT_FONT_SIZE = 22;

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
long long DaysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

long long WallClockMs() {
    DateTime now;
    if (Osp::System::SystemTime::GetCurrentTime(now) != E_SUCCESS) return 0;
    const long long days = DaysFromCivil(now.GetYear(), now.GetMonth(), now.GetDay());
    return ((days * 24 + now.GetHour()) * 60 + now.GetMinute()) * 60000LL + now.GetSecond() * 1000LL;
}

long long Ticks() {
    long long ticks = 0;
    Osp::System::SystemTime::GetTicks(ticks);
    return ticks;
}

}  // namespace

const Rectangle PinAttempts::TIME_LEFT_RECT(34, 101, 172, 52);

PinAttempts::PinAttempts(const SettingsStore& store) : store(store) {}

PinAttempts::~PinAttempts() { Release(); }

void PinAttempts::Load(Osp::Ui::Control& screen, ITimerEventListener& listener) {
    pScreen = &screen;
    wallOffsetMs = WallClockMs() - Ticks();
    pTickTimer = std::make_unique<Timer>();
    pTickTimer->Construct(listener);
    // Unreadable counts as nothing kept for now; it is asked again at the
    // next PIN checked.
    known = Read();
    Tick();
}

void PinAttempts::ReadIfUnread() {
    if (known) return;
    known = Read();
    // A wait found only now is shown counting down too.
    if (known) Tick();
}

bool PinAttempts::Read() {
    SettingsStore::PinAttempts kept;
    const SettingsStore::Found found = store.ReadPinAttempts(kept);
    if (!SettingsStore::Answered(found)) return false;
    lockout = PinLockout(kept.wrongInARow, kept.waitUntilMs, Now());
    return true;
}

bool PinAttempts::Waiting() {
    ReadIfUnread();
    return lockout.Waiting(Now());
}

void PinAttempts::Wrong() {
    // Counted on from what is kept, never from a count that missed it.
    ReadIfUnread();
    const bool waits = lockout.Wrong(Now());
    if (known) Keep();
    if (waits) Tick();
}

void PinAttempts::Right() {
    const bool kept = lockout.WrongInARow() != 0 || !known;
    lockout.Right();
    if (kept) known = Keep();
}

bool PinAttempts::OnTimer(Timer& timer) {
    if (pTickTimer == nullptr || !timer.Equals(*pTickTimer)) return false;
    Tick();
    if (pScreen != nullptr) pScreen->RequestRedraw(true);
    return true;
}

void PinAttempts::Draw(Canvas& canvas) const {
    if (!lockout.Waiting(Now())) return;
    char left[16];
    FormatTimeLeft(lockout.RemainingMs(Now()), left);
    String text(L"Try again in ");
    text.Append(String::FromUtf8(left));
    const std::array<Rectangle, PIN_KEY_COUNT> keys = ComputePinKeyRects();
    const Rectangle& first = keys.front();
    const Rectangle& last = keys.back();
    canvas.FillRectangle(KEYS_RESTING, Rectangle(first.x, first.y, last.x + last.width - first.x,
                                                 last.y + last.height - first.y));
    canvas.FillRectangle(TIME_LEFT_PANEL, TIME_LEFT_RECT);
    SetTextFont(canvas, TIME_LEFT_FONT_SIZE);
    // In the middle of the panel, however many digits the time has.
    const Rectangle extent = TextBounds(Point(0, 0), text, TIME_LEFT_FONT_SIZE);
    const int x = extent.width > 0 && extent.width < TIME_LEFT_RECT.width
                      ? TIME_LEFT_RECT.x + (TIME_LEFT_RECT.width - extent.width) / 2
                      : TIME_LEFT_RECT.x + 24;
    DrawTextAt(canvas, Point(x, TIME_LEFT_RECT.y + 12), text, TIME_LEFT_TEXT);
}

void PinAttempts::Release() {
    if (pTickTimer != nullptr) pTickTimer->Cancel();
    pTickTimer.reset();
    pScreen = nullptr;
}

long long PinAttempts::Now() const { return wallOffsetMs + Ticks(); }

bool PinAttempts::Keep() const {
    SettingsStore::PinAttempts kept;
    kept.wrongInARow = lockout.WrongInARow();
    kept.waitUntilMs = lockout.WaitEndMs();
    // A store that cannot take it now still holds the wait on this screen.
    return store.WritePinAttempts(kept);
}

void PinAttempts::Tick() {
    // Next when the shown second changes, or when the wait is over.
    const long long left = lockout.RemainingMs(Now());
    if (pTickTimer == nullptr || left <= 0) return;
    const long long step = left % 1000 == 0 ? 1000 : left % 1000;
    pTickTimer->Start(static_cast<int>(step));
}
