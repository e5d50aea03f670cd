#include "PinDigest.h"

#include <sodium.h>

#include <string>

using Osp::Base::String;

namespace {

// At least the OWASP minimum for Argon2id (m = 19 MiB, t = 2, p = 1); a PIN
// has only 10^4 values, so the cost per guess is what protects a copied store.
constexpr unsigned long long kOpsLimit = 2;
constexpr size_t kMemLimit = 19 * 1024 * 1024;

bool SodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

bool IsFourDigits(const String& text) {
    const std::u16string& u = text.Utf16();
    if (u.size() != 4) return false;
    for (char16_t c : u)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// A UTF-8 copy of the digits that is wiped when it goes out of scope.
class WipedUtf8 {
public:
    explicit WipedUtf8(const String& text) : utf8(text.ToUtf8()) {}
    ~WipedUtf8() { sodium_memzero(utf8.data(), utf8.size()); }
    WipedUtf8(const WipedUtf8&) = delete;
    WipedUtf8& operator=(const WipedUtf8&) = delete;
    const char* data() const { return utf8.data(); }
    size_t size() const { return utf8.size(); }

private:
    std::string utf8;
};

}  // namespace

bool IsPinSet(const String& stored) { return !stored.IsEmpty() && stored != String(L"0"); }

bool IsLegacyPin(const String& stored) { return IsFourDigits(stored); }

String MakePinDigest(const String& fourDigits) {
    if (!IsFourDigits(fourDigits) || !SodiumReady()) return String();
    WipedUtf8 digits(fourDigits);
    char encoded[crypto_pwhash_STRBYTES] = {};
    if (crypto_pwhash_str_alg(encoded, digits.data(), digits.size(), kOpsLimit, kMemLimit,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        return String();
    return String::FromUtf8(encoded);
}

bool PinMatches(const String& stored, const String& typed) {
    if (!IsPinSet(stored) || !IsFourDigits(typed)) return false;
    if (!SodiumReady()) return false;
    WipedUtf8 digits(typed);
    if (IsFourDigits(stored)) {
        // Legacy: the digits themselves; compared in constant time.
        WipedUtf8 legacy(stored);
        return sodium_memcmp(legacy.data(), digits.data(), digits.size()) == 0;
    }
    std::string encoded = stored.ToUtf8();
    if (encoded.size() >= crypto_pwhash_STRBYTES) return false;
    return crypto_pwhash_str_verify(encoded.c_str(), digits.data(), digits.size()) == 0;
}
