// UTF-8 / UTF-16 conversion shared by String and the event log. Ill-formed
// input never stops a conversion: each maximal ill-formed subsequence becomes
// one U+FFFD, as the Unicode standard recommends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv::utf {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `i`, advancing `i` past what was consumed (at
// least one byte). Returns kReplacement for an ill-formed subsequence and sets
// `ok` to false.
inline char32_t DecodeUtf8(std::string_view s, std::size_t& i, bool& ok) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    ok = true;
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int need;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    char32_t cp;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1; cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2; cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;        // no overlongs
        if (b0 == 0xED) hi = 0x9F;        // no UTF-16 surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3; cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;        // no overlongs
        if (b0 == 0xF4) hi = 0x8F;        // nothing above U+10FFFF
    } else {
        // A stray continuation byte, an overlong lead (C0, C1) or F5..FF.
        ++i;
        ok = false;
        return kReplacement;
    }
    std::size_t j = i + 1;
    for (int k = 0; k < need; ++k, ++j) {
        if (j >= s.size()) {
            i = j;
            ok = false;
            return kReplacement;
        }
        const auto b = static_cast<unsigned char>(s[j]);
        const unsigned char l = k == 0 ? lo : 0x80, h = k == 0 ? hi : 0xBF;
        if (b < l || b > h) {
            // The offending byte starts the next sequence.
            i = j;
            ok = false;
            return kReplacement;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i = j;
    return cp;
}

// Whether `bytes` is well-formed UTF-8 throughout.
inline bool IsUtf8(std::string_view bytes) {
    bool ok = true;
    for (std::size_t i = 0; ok && i < bytes.size();) DecodeUtf8(bytes, i, ok);
    return ok;
}

inline void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

inline void AppendUtf8(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Reads one code point of UTF-16 at `i`; a lone surrogate gives U+FFFD.
inline char32_t DecodeUtf16(std::u16string_view s, std::size_t& i) {
    const char16_t u = s[i++];
    if (u < 0xD800 || u > 0xDFFF) return u;
    if (u <= 0xDBFF && i < s.size() && s[i] >= 0xDC00 && s[i] <= 0xDFFF) {
        const char16_t low = s[i++];
        return 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00);
    }
    return kReplacement;
}

inline std::u16string Utf8ToUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    bool ok;
    for (std::size_t i = 0; i < s.size();) AppendUtf16(out, DecodeUtf8(s, i, ok));
    return out;
}

inline std::string Utf16ToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) AppendUtf8(out, DecodeUtf16(s, i));
    return out;
}

// wchar_t is UTF-32 here; anything that is not a scalar value becomes U+FFFD.
inline void AppendWide(std::u16string& out, wchar_t w) {
    const auto v = static_cast<std::int64_t>(w);
    AppendUtf16(out, v < 0 ? kReplacement : static_cast<char32_t>(v));
}

}  // namespace kv::utf
