/*
 * Wraps an int as an Object and converts between int and decimal text, where Parse accepts an
 * optional sign followed by ASCII digits only.
 */
#include <osp/base.h>

#include <climits>
#include <string>

namespace Osp::Base {

Integer::Integer() = default;

Integer::Integer(int v) : value(v) {}

bool Integer::Equals(const Object& other) const {
    const auto* o = dynamic_cast<const Integer*>(&other);
    return o != nullptr && o->value == value;
}

result Integer::Parse(const String& text, int& out) {
    const std::u16string& s = text.Utf16();
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    // Empty text or a lone sign has no digits.
    if (i == s.size()) return E_NUM_FORMAT;
    // Accumulate as a negative number so that INT_MIN fits.
    long long acc = 0;
    for (; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (c < u'0' || c > u'9') return E_NUM_FORMAT;
        acc = acc * 10 - (c - u'0');
        // Checked after each digit, so acc stays far from long long overflow however long the text
        // is.
        if (acc < static_cast<long long>(INT_MIN)) return E_NUM_FORMAT;
    }
    if (!negative) {
        // "2147483648" passes the loop as INT_MIN but has no positive int.
        if (-acc > INT_MAX) return E_NUM_FORMAT;
        acc = -acc;
    }
    out = static_cast<int>(acc);
    return E_SUCCESS;
}

String Integer::ToString(int v) {
    String s;
    s.Append(v);
    return s;
}

}  // namespace Osp::Base
