/*
 * Checks the functions that turn a PIN into storable text and compare a typed PIN with that text,
 * without running the app. The stored text may be 0 or empty for no PIN, four plain digits from
 * before digests, or an Argon2id digest, and the cases cover each kind. Digests carry a random
 * salt, so they are checked by prefix, parameters and matching, not against a fixed text.
 */
#include "PinDigest.h"

#include <gtest/gtest.h>

#include <string>

using Osp::Base::String;

namespace {

std::string Utf8(const String& s) { return s.ToUtf8(); }

// The whole text is compared, not its numeric value: 0 means unset, while 00 and 0000 count as
// set.
TEST(PinDigest, IsPinSetOnlyForARealValue) {
    struct Case {
        const char* stored;
        bool set;
    } cases[] = {
        {"0", false}, {"", false}, {"1234", true}, {"0000", true}, {"00", true}, {"$argon2id$v=19$x", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(IsPinSet(String(c.stored)), c.set);
    }
}

TEST(PinDigest, DigestIsArgon2idWithFreshSaltAndNeverLooksLikeAPin) {
    String a = MakePinDigest(L"1234");
    String b = MakePinDigest(L"1234");
    ASSERT_FALSE(a.IsEmpty());
    EXPECT_NE(Utf8(a), "0");
    // Four characters is the length of a legacy PIN, so a digest must have another length to be
    // told apart.
    EXPECT_NE(a.GetLength(), 4);
    EXPECT_EQ(Utf8(a).rfind("$argon2id$", 0), 0u) << Utf8(a);
    EXPECT_NE(Utf8(a).find("m=19456,t=2,p=1"), std::string::npos) << Utf8(a);
    EXPECT_NE(Utf8(a), Utf8(b)) << "the same PIN must not give the same text";
    EXPECT_TRUE(IsPinSet(a));
}

TEST(PinDigest, DigestOnlyOfFourDecimalDigits) {
    // The last two inputs have the right length, so a length check alone would let them through:
    // full-width digits are not the characters 0 to 9, and the other starts with a space.
    for (const wchar_t* bad : {L"", L"123", L"12345", L"12a4", L"\uFF11\uFF12\uFF13\uFF14", L" 123"}) {
        SCOPED_TRACE(String(bad).ToUtf8());
        EXPECT_TRUE(MakePinDigest(bad).IsEmpty());
    }
}

TEST(PinDigest, MatchesTheSameFourDigitsOnly) {
    const String digest1234 = MakePinDigest(L"1234");
    const String digest0000 = MakePinDigest(L"0000");
    struct Case {
        const char* what;
        String stored;
        const wchar_t* typed;
        bool match;
    } cases[] = {
        {"no PIN never matches", L"0", L"0000", false},
        {"no PIN, typed sentinel", L"0", L"0", false},
        {"empty store", L"", L"", false},
        {"empty store, digits", L"", L"1234", false},
        {"legacy same", L"1234", L"1234", true},
        {"legacy reversed", L"1234", L"4321", false},
        {"legacy two swapped", L"1234", L"1243", false},
        {"legacy last digit", L"1234", L"1235", false},
        {"legacy first digit", L"1234", L"0234", false},
        {"legacy prefix", L"1234", L"123", false},
        {"legacy longer", L"1234", L"12345", false},
        {"legacy zeros", L"0000", L"0000", true},
        {"legacy, full-width digits", L"1234", L"\uFF11\uFF12\uFF13\uFF14", false},
        {"digest same", digest1234, L"1234", true},
        {"digest last digit", digest1234, L"1235", false},
        {"digest reversed", digest1234, L"4321", false},
        {"digest empty", digest1234, L"", false},
        {"digest longer", digest1234, L"12345", false},
        {"digest zeros", digest0000, L"0000", true},
        {"digest zeros, other", digest0000, L"0001", false},
        {"four characters not digits", L"12a4", L"12a4", false},
        {"garbage", L"not a digest", L"1234", false},
        {"digest cut short", String::FromUtf8(Utf8(digest1234).substr(0, 40)), L"1234", false},
    };
    for (const auto& c : cases) {
        // Equal texts are not enough for a match, as 12a4 against itself shows. The digest cut to
        // 40 characters keeps its prefix and must still be refused.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PinMatches(c.stored, c.typed), c.match);
    }
}

}  // namespace
