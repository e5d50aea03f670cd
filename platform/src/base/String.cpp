/*
 * Implements a string stored as UTF-16 units in units_, with all lengths and indexes counted in
 * those units. Text in UTF-8 or wchar_t is converted on the way in, and GetPointer builds a wide
 * copy in wide_ on demand. Any method that changes units_ must clear wide_, or GetPointer would
 * return old text. Format runs its own printf: FormatInto parses each directive, PutNumber and
 * PutText render it, and BoundedOut enforces the length cap.
 */
#include <osp/base.h>

#include "base/Utf.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

namespace Osp::Base {

namespace {

std::u16string FromWide(const wchar_t* text) {
    std::u16string out;
    if (text == nullptr) return out;
    for (; *text != 0; ++text) kv::utf::AppendWide(out, *text);
    return out;
}

// Lower-cases by fixed offsets, such as 'A' 0x41 + 32 = 0x61, and returns units outside these
// ranges unchanged. One unit always maps to one unit, which lets Equals reject different lengths
// first.
char16_t FoldCase(char16_t u) {
    if (u >= u'A' && u <= u'Z') return u + 32;
    // 0xD7 is the multiplication sign, which sits among the letters but has no case.
    if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return u + 32;  // Latin-1
    if (u >= 0x391 && u <= 0x3A9 && u != 0x3A2) return u + 32;  // Greek
    if (u >= 0x410 && u <= 0x42F) return u + 32;  // Cyrillic
    // This block lies 80 below its lower case: 0x400 becomes 0x450.
    if (u >= 0x400 && u <= 0x40F) return u + 80;
    return u;
}

// Formatting output capped at a number of UTF-16 units. A code point that no
// longer fits whole is dropped, so a surrogate pair is never split.
class BoundedOut {
public:
    explicit BoundedOut(std::size_t cap) : cap_(cap) {}
    bool Full() const { return full_; }
    std::size_t Room() const { return full_ ? 0 : cap_ - units_.size(); }
    void Put(char32_t cp) {
        if (full_) return;
        const std::size_t need = cp >= 0x10000 && cp <= 0x10FFFF ? 2 : 1;
        // With a cap of 3 and 2 units stored, a code point needing 2 is dropped. full_ then stays
        // set, so a later one-unit character cannot slip into the gap.
        if (units_.size() + need > cap_) {
            full_ = true;
            return;
        }
        kv::utf::AppendUtf16(units_, cp);
        // Set as soon as the last unit is used, so callers' loops stop without trying another Put.
        if (units_.size() == cap_) full_ = true;
    }
    void PutAscii(const char* s, std::size_t n) {
        for (std::size_t i = 0; i < n && !full_; ++i) Put(static_cast<unsigned char>(s[i]));
    }
    std::u16string& Units() { return units_; }

private:
    std::u16string units_;
    std::size_t cap_;
    bool full_ = false;
};

// One parsed % directive. A width or precision of -1 means none was given, which differs from an
// explicit 0.
struct Directive {
    std::string flags;
    int width = -1;
    int precision = -1;
    std::string length;  // "", "hh", "h", "l", "ll", "j", "z", "t", "L"
    wchar_t conv = 0;
    bool left = false;
};

// Numbers go through snprintf, which never writes past the buffer it is given.
template <typename T>
void PutNumber(BoundedOut& out, const Directive& dir, const char* lengthMod, T value) {
    // snprintf produces all of a wide field even into a short buffer, so the
    // field is first cut to what can still show: past the room left (plus the
    // longest number text) only more padding would follow.
    const long long most = static_cast<long long>(out.Room()) + 512;
    // With room for 10 units, a width of 1000000 is cut to 522. An absent width stays -1.
    const long long width = std::min<long long>(dir.width, most);
    const long long precision = std::min<long long>(dir.precision, most);
    std::string fmt = "%" + dir.flags;
    if (width >= 0) fmt += std::to_string(width);
    if (precision >= 0) {
        fmt += '.';
        fmt += std::to_string(precision);
    }
    fmt += lengthMod;
    fmt += static_cast<char>(dir.conv);
    const long long longest = std::max(width, 0LL) + std::max(precision, 0LL) + 512;
    // Sized by the smaller of the field and the room left, plus one for the terminator: "%5d" with
    // room for 10 gets 11 bytes, not 518.
    std::string buf(static_cast<std::size_t>(std::min<long long>(longest, out.Room())) + 1, '\0');
    if (std::snprintf(buf.data(), buf.size(), fmt.c_str(), value) < 0) return;
    out.PutAscii(buf.data(), std::strlen(buf.data()));
}

void PutText(BoundedOut& out, const Directive& dir, const std::u32string& text) {
    std::size_t n = text.size();
    // Width and precision count code points here, not bytes or UTF-16 units. For "%6.3s" and
    // "abcdef", n is 3 and pad is 3.
    if (dir.precision >= 0) n = std::min<std::size_t>(n, static_cast<std::size_t>(dir.precision));
    const std::size_t pad =
        dir.width > 0 && static_cast<std::size_t>(dir.width) > n ? dir.width - n : 0;
    if (!dir.left)
        for (std::size_t i = 0; i < pad && !out.Full(); ++i) out.Put(U' ');
    for (std::size_t i = 0; i < n && !out.Full(); ++i) out.Put(text[i]);
    if (dir.left)
        for (std::size_t i = 0; i < pad && !out.Full(); ++i) out.Put(U' ');
}

std::u32string Utf8To32(const char* s) {
    std::u32string out;
    // A null argument prints as "(null)" instead of being dereferenced; WideTo32 does the same.
    if (s == nullptr) s = "(null)";
    std::string_view v(s);
    bool ok;
    for (std::size_t i = 0; i < v.size();) out.push_back(kv::utf::DecodeUtf8(v, i, ok));
    return out;
}

char32_t ScalarOf(wchar_t w) {
    // wchar_t may be signed, so it is widened first and a negative value fails the range test.
    const auto v = static_cast<long long>(w);
    const bool scalar = v >= 0 && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF);
    return scalar ? static_cast<char32_t>(v) : kv::utf::kReplacement;
}

std::u32string WideTo32(const wchar_t* s) {
    std::u32string out;
    if (s == nullptr) s = L"(null)";
    for (; *s != 0; ++s) out.push_back(ScalarOf(*s));
    return out;
}

// A small printf of our own rather than vswprintf: "%s" must read UTF-8
// whatever the C locale is, and truncation must be exact in UTF-16 units.
// Returns false on a conversion it does not know (its argument type cannot be
// guessed, so nothing after it could be read safely).
bool FormatInto(BoundedOut& out, const wchar_t* f, va_list ap) {
    // Reaching the cap ends parsing at once: the rest of the format is neither read nor checked,
    // and the result is still true.
    while (*f != 0 && !out.Full()) {
        if (*f != L'%') {
            out.Put(ScalarOf(*f++));
            continue;
        }
        ++f;
        Directive dir;
        while (*f == L'-' || *f == L'+' || *f == L' ' || *f == L'#' || *f == L'0') {
            // The minus sign is recorded twice because PutText looks at left while PutNumber
            // passes flags on to snprintf.
            if (*f == L'-') dir.left = true;
            dir.flags += static_cast<char>(*f++);
        }
        // Reads a width or a precision, either from an int argument for '*' or from digits. With
        // no digits the result is 0, so "%.f" means precision 0.
        auto number = [&](int& target) {
            if (*f == L'*') {
                target = va_arg(ap, int);
                ++f;
                return;
            }
            long long v = 0;
            while (*f >= L'0' && *f <= L'9') {
                // Clamping at every digit keeps v within INT_MAX, so the next multiplication
                // cannot overflow.
                v = std::min<long long>(v * 10 + (*f - L'0'), INT_MAX);
                ++f;
            }
            target = static_cast<int>(v);
        };
        if (*f == L'*' || (*f >= L'0' && *f <= L'9')) {
            number(dir.width);
            if (dir.width < 0) {  // a negative '*' width means left-justified
                dir.left = true;
                dir.flags += '-';
                // A '*' width of -8 acts like "%-8d". INT_MIN has no positive counterpart, so it
                // becomes INT_MAX.
                dir.width = dir.width == INT_MIN ? INT_MAX : -dir.width;
            }
        }
        if (*f == L'.') {
            ++f;
            dir.precision = 0;
            number(dir.precision);
            // A negative '*' precision counts as not given.
            if (dir.precision < 0) dir.precision = -1;
        }
        // Takes any run of length letters; each conversion below rejects the combinations it does
        // not know.
        while (*f == L'h' || *f == L'l' || *f == L'j' || *f == L'z' || *f == L't' || *f == L'L')
            dir.length += static_cast<char>(*f++);
        dir.conv = *f;
        // The format ended inside a directive, and stepping further would pass the terminator.
        if (dir.conv == 0) return false;
        ++f;
        const std::string& len = dir.length;
        switch (dir.conv) {
            case L'%':
                out.Put(U'%');
                break;
            case L'd':
            case L'i': {
                // The argument must be fetched with the type the caller passed, and short or char
                // arrive promoted to int. The value is then widened so that a single "ll" form
                // prints every size.
                long long v;
                if (len == "ll" || len == "j") v = va_arg(ap, long long);
                else if (len == "l" || len == "z" || len == "t") v = va_arg(ap, long);
                else if (len.empty() || len == "h" || len == "hh") v = va_arg(ap, int);
                else return false;
                if (len == "h") v = static_cast<short>(v);
                // "%hhd" with 300 prints 44, since only the low 8 bits count.
                if (len == "hh") v = static_cast<signed char>(v);
                PutNumber(out, dir, "ll", v);
                break;
            }
            case L'u':
            case L'o':
            case L'x':
            case L'X': {
                unsigned long long v;
                if (len == "ll" || len == "j") v = va_arg(ap, unsigned long long);
                else if (len == "l" || len == "z" || len == "t") v = va_arg(ap, unsigned long);
                else if (len.empty() || len == "h" || len == "hh") v = va_arg(ap, unsigned);
                else return false;
                // "%hx" with 0x12345 prints 2345.
                if (len == "h") v = static_cast<unsigned short>(v);
                if (len == "hh") v = static_cast<unsigned char>(v);
                PutNumber(out, dir, "ll", v);
                break;
            }
            case L'f':
            case L'F':
            case L'e':
            case L'E':
            case L'g':
            case L'G':
            case L'a':
            case L'A':
                // A float argument is promoted to double in a variadic call, so "%f" and "%lf"
                // read the same type.
                if (len == "L") PutNumber(out, dir, "L", va_arg(ap, long double));
                else if (len.empty() || len == "l") PutNumber(out, dir, "", va_arg(ap, double));
                else return false;
                break;
            case L'p':
                // Standard printf defines no precision and few flags for %p, so only the width is
                // kept.
                dir.flags.clear();
                dir.precision = -1;
                PutNumber(out, dir, "", va_arg(ap, void*));
                break;
            case L'c': {
                std::u32string one;
                if (len == "l") {
                    one.push_back(ScalarOf(static_cast<wchar_t>(va_arg(ap, wint_t))));
                } else if (len.empty()) {
                    // A single byte: ASCII, or not text on its own.
                    const auto b = static_cast<unsigned char>(va_arg(ap, int));
                    one.push_back(b < 0x80 ? b : kv::utf::kReplacement);
                } else {
                    return false;
                }
                // Without this, "%.0c" would cut the single character to nothing.
                dir.precision = -1;
                PutText(out, dir, one);
                break;
            }
            case L's':
            case L'S':
                // "%s" reads UTF-8 bytes, while "%ls" and "%S" read wide text.
                if (len == "l" || dir.conv == L'S') PutText(out, dir, WideTo32(va_arg(ap, const wchar_t*)));
                else if (len.empty()) PutText(out, dir, Utf8To32(va_arg(ap, const char*)));
                else return false;
                break;
            default:  // including %n, which is never honoured
                return false;
        }
    }
    return true;
}

}  // namespace

String::String() = default;

String::String(const char* utf8) {
    if (utf8 != nullptr) units_ = kv::utf::Utf8ToUtf16(utf8);
}

String::String(const wchar_t* text) : units_(FromWide(text)) {}

String::String(const char16_t* text) {
    if (text != nullptr) units_ = text;
}

String::String(wchar_t ch) { kv::utf::AppendWide(units_, ch); }

// The wide copy is not taken over; the new string builds its own when asked.
String::String(const String& other) : Object(other), units_(other.units_) {}

String& String::operator=(const String& other) {
    if (this != &other) {
        units_ = other.units_;
        wide_.clear();
    }
    return *this;
}

String::~String() = default;

String String::FromUtf8(const std::string& utf8) {
    String s;
    s.units_ = kv::utf::Utf8ToUtf16(utf8);
    return s;
}

String String::FromUtf16(const std::u16string& utf16) {
    String s;
    s.units_ = utf16;
    return s;
}

std::string String::ToUtf8() const { return kv::utf::Utf16ToUtf8(units_); }

// The cast selects the long long overload; without it this would call itself forever.
result String::Append(int value) { return Append(static_cast<long long>(value)); }

result String::Append(long long value) {
    const std::string digits = std::to_string(value);
    units_.append(digits.begin(), digits.end());
    wide_.clear();
    return E_SUCCESS;
}

result String::Append(const String& text) {
    units_ += text.units_;  // safe when text is *this
    wide_.clear();
    return E_SUCCESS;
}

result String::Append(const wchar_t* text) {
    if (text == nullptr) return E_INVALID_ARG;
    units_ += FromWide(text);
    wide_.clear();
    return E_SUCCESS;
}

result String::Append(wchar_t ch) {
    kv::utf::AppendWide(units_, ch);
    wide_.clear();
    return E_SUCCESS;
}

result String::Format(int length, const wchar_t* format, ...) {
    // length is the cap in UTF-16 units, with no place counted for a terminator. Output cut at the
    // cap still counts as success.
    if (length < 0 || format == nullptr) return E_INVALID_ARG;
    // Bounds what a wild length with a wild width could make us allocate.
    constexpr int kMaxUnits = 1 << 20;
    BoundedOut out(static_cast<std::size_t>(std::min(length, kMaxUnits)));
    va_list ap;
    va_start(ap, format);
    const bool ok = FormatInto(out, format, ap);
    // Must run on both outcomes, so it comes before the test of ok.
    va_end(ap);
    if (!ok) return E_INVALID_ARG;
    // The old text survives until formatting has succeeded. A failed call therefore changes
    // nothing, and an argument may point into this string's own GetPointer text.
    units_.swap(out.Units());
    wide_.clear();
    return E_SUCCESS;
}

void String::Clear() {
    units_.clear();
    wide_.clear();
}

result String::Insert(const String& text, int index) {
    // An index equal to the length is allowed and appends.
    if (index < 0 || index > GetLength()) return E_OUT_OF_RANGE;
    const std::u16string copy = text.units_;  // text may be *this
    units_.insert(static_cast<std::size_t>(index), copy);
    wide_.clear();
    return E_SUCCESS;
}

result String::Remove(int startIndex, int count) {
    // Subtracting avoids the int overflow that startIndex + count could cause. With length 5 and
    // start 3, a count of 2 passes and 3 is refused.
    if (startIndex < 0 || count < 0 || startIndex > GetLength() ||
        count > GetLength() - startIndex)
        return E_OUT_OF_RANGE;
    units_.erase(static_cast<std::size_t>(startIndex), static_cast<std::size_t>(count));
    wide_.clear();
    return E_SUCCESS;
}

result String::SubString(int startIndex, int length, String& out) const {
    if (startIndex < 0 || length < 0 || startIndex > GetLength() ||
        length > GetLength() - startIndex)
        return E_OUT_OF_RANGE;
    // The piece is built as a separate string first, so out may be this very string.
    out = FromUtf16(units_.substr(static_cast<std::size_t>(startIndex),
                                  static_cast<std::size_t>(length)));
    return E_SUCCESS;
}

result String::SubString(int startIndex, String& out) const {
    if (startIndex < 0 || startIndex > GetLength()) return E_OUT_OF_RANGE;
    out = FromUtf16(units_.substr(static_cast<std::size_t>(startIndex)));
    return E_SUCCESS;
}

result String::IndexOf(const String& text, int startIndex, int& indexOf) const {
    if (startIndex < 0 || startIndex > GetLength()) return E_OUT_OF_RANGE;
    const std::size_t at = units_.find(text.units_, static_cast<std::size_t>(startIndex));
    if (at == std::u16string::npos) {
        // A search without a match sets -1, whereas a bad startIndex leaves indexOf untouched.
        indexOf = -1;
        return E_OBJ_NOT_FOUND;
    }
    indexOf = static_cast<int>(at);
    return E_SUCCESS;
}

bool String::StartsWith(const String& text, int startIndex) const {
    if (startIndex < 0 || startIndex > GetLength()) return false;
    // compare limits the range to the units left, so a text longer than the remainder is simply
    // unequal.
    return units_.compare(static_cast<std::size_t>(startIndex), text.units_.size(), text.units_) == 0;
}

bool String::EndsWith(const String& text) const {
    // The size test comes first because the unsigned subtraction would wrap for a longer text.
    return units_.size() >= text.units_.size() &&
           units_.compare(units_.size() - text.units_.size(), text.units_.size(), text.units_) == 0;
}

bool String::Contains(const String& text) const {
    return units_.find(text.units_) != std::u16string::npos;
}

result String::GetCharAt(int index, mchar& ch) const {
    if (index < 0 || index >= GetLength()) return E_OUT_OF_RANGE;
    // A code point above 0xFFFF takes two units, and this returns just one of them.
    ch = static_cast<mchar>(units_[static_cast<std::size_t>(index)]);
    return E_SUCCESS;
}

String& String::Trim() {
    std::size_t b = 0, e = units_.size();
    while (b < e && units_[b] <= u' ') ++b;
    while (e > b && units_[e - 1] <= u' ') --e;
    // Everything up to U+0020 was skipped, control characters included, but not wider spaces such
    // as U+00A0. A blank string ends with b equal to e and becomes empty.
    units_ = units_.substr(b, e - b);
    wide_.clear();
    return *this;
}

int String::CompareTo(const String& other) const {
    // Orders by unit value, without locale or case rules, and the sign is then reduced to -1, 0 or
    // 1.
    const int c = units_.compare(other.units_);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool String::Equals(const Object& other) const {
    const auto* s = dynamic_cast<const String*>(&other);
    return s != nullptr && s->units_ == units_;
}

bool String::Equals(const String& other, bool caseSensitive) const {
    if (caseSensitive) return units_ == other.units_;
    return units_.size() == other.units_.size() &&
           std::equal(units_.begin(), units_.end(), other.units_.begin(),
                      [](char16_t a, char16_t b) { return FoldCase(a) == FoldCase(b); });
}

int String::GetHashCode() const {
    // Unsigned, so overflow wraps: "ab" gives 97 * 31 + 98 = 3105. Strings equal only when case is
    // ignored usually hash differently, so the hash fits the case-sensitive Equals.
    unsigned h = 0;
    for (char16_t u : units_) h = h * 31 + u;
    return static_cast<int>(h);
}

// The returned text belongs to this string and lasts until its next change or destruction. An
// empty string gives an empty text, not null.
const mchar* String::GetPointer() const {
    // Non-empty wide_ is always current: every change clears it.
    if (wide_.empty() && !units_.empty()) {
        wide_.reserve(units_.size());
        // DecodeUtf16 advances i, by two units for a surrogate pair, so positions in the wide text
        // can differ from unit indexes.
        for (std::size_t i = 0; i < units_.size();)
            wide_.push_back(static_cast<wchar_t>(kv::utf::DecodeUtf16(units_, i)));
    }
    return wide_.c_str();
}

String& String::operator+=(const String& rhs) {
    Append(rhs);
    return *this;
}

String operator+(const String& lhs, const String& rhs) {
    String s(lhs);
    s.Append(rhs);
    return s;
}

}  // namespace Osp::Base
