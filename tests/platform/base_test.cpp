/*
 * Exercises the Osp::Base value types and ArrayList through their public calls and compares the
 * results with fixed expectations. The text and parsing tests run over tables, and SCOPED_TRACE
 * puts the row's name or text into a failure message. A recurring pattern is to give an object or
 * out-parameter a known value, make a call that must fail, and then check that the value is still
 * there. The list tests tell ownership from borrowing through the shared counter in Counted, which
 * has to be reset before a test relies on it.
 */
#include <osp/base.h>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

using namespace Osp::Base;
using Osp::Base::Collection::ArrayList;
using Osp::Base::Collection::IEnumerator;

namespace {

// ---- String: conversions ----

struct Utf8Case {
    // Used just for the trace. The other two fields are string objects, not pointers, so a row can
    // hold a NUL and still know its full length.
    const char* name;
    std::string utf8;
    std::u16string units;
};

TEST(StringTest, WellFormedUtf8RoundTrips) {
    // A hex escape swallows every hex digit after it, so "\x80" "b" is split to keep the b a
    // letter. The emoji row shows the surrogate arithmetic: U+1F600 minus 0x10000 is 0xF600, whose
    // upper ten bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
    const std::vector<Utf8Case> cases = {
        {"ascii", "Kelvora", u"Kelvora"},
        {"latin", "Zo\xC3\xAB", u"Zo\u00EB"},
        {"cjk", "\xE6\xBC\xA2\xE5\xAD\x97", u"\u6F22\u5B57"},
        {"arabic", "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7", u"\u0645\u0631\u062D\u0628\u0627"},
        {"emoji", "a\xF0\x9F\x98\x80" "b", u"a\xD83D\xDE00" "b"},
        {"highest", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
        {"embedded nul", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const String s = String::FromUtf8(c.utf8);
        EXPECT_EQ(s.Utf16(), c.units);
        // Length counts UTF-16 units, not characters: "a", an emoji and "b" make 4.
        EXPECT_EQ(s.GetLength(), static_cast<int>(c.units.size()));
        EXPECT_EQ(s.ToUtf8(), c.utf8);
    }
}

TEST(StringTest, IllFormedUtf8BecomesReplacementCharacters) {
    // One U+FFFD per maximal ill-formed subsequence; what follows survives.
    const std::vector<Utf8Case> cases = {
        {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"overlong 3-byte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"overlong 4-byte", "\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80x", u"\uFFFD\uFFFD\uFFFDx"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"byte F5", "\xF5" "a", u"\uFFFD" "a"},
        {"byte FF", "\xFF", u"\uFFFD"},
        {"lone continuation", "a\x80" "b", u"a\uFFFD" "b"},
        {"truncated at end", "a\xE2\x82", u"a\uFFFD"},
        {"truncated emoji", "\xF0\x9F\x98", u"\uFFFD"},
        {"truncated before ascii", "\xE2\x82z", u"\uFFFDz"},
        {"lead then lead", "\xC3\xC3\xA9", u"\uFFFD\u00E9"},
    };
    // E2 82 is a valid start that lacks its third byte, so both bytes share one replacement. In E0
    // 80 AF the 80 is already impossible after E0, so the three bytes are replaced one by one. No
    // row contains a NUL, which lets the C-string constructor see the same bytes as FromUtf8.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const String s = String::FromUtf8(c.utf8);
        EXPECT_EQ(s.Utf16(), c.units);
        // And the C-string constructor agrees.
        EXPECT_EQ(String(c.utf8.c_str()).Utf16(), c.units);
    }
}

// Relies on a 32-bit wchar_t: the emoji has to fit in one element, and 0x110000 must survive the
// cast to be rejected as beyond U+10FFFF.
TEST(StringTest, WideTextIsUtf32AndInvalidScalarsAreReplaced) {
    EXPECT_EQ(String(L"a\U0001F600").Utf16(), u"a\xD83D\xDE00");
    EXPECT_EQ(String(L"\u6F22").Utf16(), u"\u6F22");
    EXPECT_EQ(String(static_cast<wchar_t>(0xD800)).Utf16(), u"\uFFFD");
    EXPECT_EQ(String(static_cast<wchar_t>(0x110000)).Utf16(), u"\uFFFD");
    EXPECT_EQ(String(static_cast<wchar_t>(-1)).Utf16(), u"\uFFFD");
    // A bare nullptr would not say which pointer constructor is meant, hence the casts. Null gives
    // an empty string in both.
    EXPECT_TRUE(String(static_cast<const wchar_t*>(nullptr)).IsEmpty());
    EXPECT_TRUE(String(static_cast<const char*>(nullptr)).IsEmpty());

    // The wide copy joins surrogate pairs back into one wchar_t.
    const String emoji(L"x\U0001F600y");
    EXPECT_EQ(std::wstring(emoji.GetPointer()), L"x\U0001F600y");
}

TEST(StringTest, LoneSurrogatesBecomeReplacementOnTheWayOut) {
    // A low surrogate followed by a high one is not a pair, so DC00 D800 yields two replacements,
    // not one character.
    const struct {
        std::u16string units;
        std::string utf8;
        std::wstring wide;
    } cases[] = {
        {u"\xD800x", "\xEF\xBF\xBDx", L"\uFFFDx"},
        {u"x\xDC00", "x\xEF\xBF\xBD", L"x\uFFFD"},
        {u"\xDC00\xD800", "\xEF\xBF\xBD\xEF\xBF\xBD", L"\uFFFD\uFFFD"},
        {u"\xD83D", "\xEF\xBF\xBD", L"\uFFFD"},
    };
    for (const auto& c : cases) {
        const String s = String::FromUtf16(c.units);
        EXPECT_EQ(s.ToUtf8(), c.utf8);
        EXPECT_EQ(std::wstring(s.GetPointer()), c.wide);
    }
}

TEST(StringTest, GetPointerFollowsChanges) {
    String s(L"ab");
    // The text is copied into a wstring at once, so no check depends on a pointer fetched before a
    // later edit. Asking again after Append and Clear would expose a wide copy that was not
    // refreshed.
    EXPECT_EQ(std::wstring(s.GetPointer()), L"ab");
    s.Append(L'c');
    EXPECT_EQ(std::wstring(s.GetPointer()), L"abc");
    s.Clear();
    EXPECT_EQ(std::wstring(s.GetPointer()), L"");
}

// ---- String: building ----

TEST(StringTest, AppendNumbersGivesDecimalDigits) {
    // The recording name is built this way: year, month, day, hour, minute.
    String name(L"KV_");
    // Numbers are neither padded nor separated: 3, 5, 9 and 7 add just "3597" after the year.
    for (int part : {2011, 3, 5, 9, 7}) name.Append(part);
    EXPECT_EQ(name, String(L"KV_20113597"));

    String edges;
    // INT_MIN has no positive counterpart in int, so digits cannot be produced by simply negating
    // it. Zero must still give one digit, and LLONG_MAX needs the full 64-bit range.
    edges.Append(INT_MIN);
    edges.Append(L'|');
    edges.Append(0);
    edges.Append(L'|');
    edges.Append(LLONG_MAX);
    EXPECT_EQ(edges.ToUtf8(), "-2147483648|0|9223372036854775807");
}

TEST(StringTest, FormatKeepsAtMostTheLimit) {
    const std::wstring sixty(60, L'n');
    // The limit counts UTF-16 units of the result, and cutting is still a success. "a", emoji, "b"
    // needs 4 units: a limit of 3 keeps the whole pair, while 2 would end on half of it and so
    // keeps just "a". %ls takes wide text and %s takes UTF-8. The width of two billion must stop
    // at the limit, giving four spaces.
    const struct {
        const char* name;
        std::function<result(String&)> call;
        std::u16string expected;
    } cases[] = {
        {"name cut to 50", [&](String& s) { return s.Format(50, L"%ls", sixty.c_str()); },
         std::u16string(50, u'n')},
        {"short name whole", [](String& s) { return s.Format(50, L"%ls", L"KV_1.wav"); }, u"KV_1.wav"},
        {"pair fits", [](String& s) { return s.Format(3, L"%ls", L"a\U0001F600b"); }, u"a\xD83D\xDE00"},
        {"pair never split", [](String& s) { return s.Format(2, L"%ls", L"a\U0001F600b"); }, u"a"},
        {"int and percent", [](String& s) { return s.Format(20, L"%d%% of %d", 42, -7); }, u"42% of -7"},
        {"int cut", [](String& s) { return s.Format(5, L"%d", 1234567); }, u"12345"},
        {"utf8 argument", [](String& s) { return s.Format(20, L"[%s]", "Zo\xC3\xAB \xE6\xBC\xA2"); },
         u"[Zo\u00EB \u6F22]"},
        {"width", [](String& s) { return s.Format(20, L"%-4d|%3ls|", 7, L"a"); }, u"7   |  a|"},
        {"null string", [](String& s) { return s.Format(20, L"%ls", static_cast<wchar_t*>(nullptr)); },
         u"(null)"},
        {"huge width stays bounded", [](String& s) { return s.Format(4, L"%2000000000d", 5); }, u"    "},
        {"limit zero", [](String& s) { return s.Format(0, L"%ls", L"abc"); }, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting with text shows that Format replaces the content instead of appending, even
        // when the limit is zero.
        String s(L"old");
        EXPECT_EQ(c.call(s), E_SUCCESS);
        EXPECT_EQ(s.Utf16(), c.expected);
    }
}

TEST(StringTest, FormatRefusesWhatItCannotReadSafely) {
    String s(L"old");
    int written = 0;
    // %n would store through the pointer, so the whole format is refused, although the %d before
    // it is valid. The later checks show that neither the string nor the integer was touched.
    EXPECT_NE(s.Format(20, L"%d%n", 1, &written), E_SUCCESS);
    EXPECT_NE(s.Format(-1, L"%d", 1), E_SUCCESS);
    EXPECT_NE(s.Format(20, nullptr), E_SUCCESS);
    EXPECT_NE(s.Format(20, L"trailing %"), E_SUCCESS);
    EXPECT_EQ(s, String(L"old"));
    EXPECT_EQ(written, 0);
}

TEST(StringTest, EditingChecksBoundsAndLeavesTheTextOnError) {
    String s(L"abcdef");
    String out(L"untouched");
    EXPECT_EQ(s.SubString(2, 3, out), E_SUCCESS);
    EXPECT_EQ(out, String(L"cde"));
    // Start 4 plus count 3 is 7, past the length of 6. With INT_MAX as the count the same sum
    // would overflow an int, so the bounds check must not depend on it.
    EXPECT_NE(s.SubString(4, 3, out), E_SUCCESS);
    EXPECT_NE(s.SubString(-1, out), E_SUCCESS);
    EXPECT_NE(s.SubString(2, INT_MAX, out), E_SUCCESS);
    EXPECT_EQ(out, String(L"cde"));

    EXPECT_NE(s.Remove(3, 4), E_SUCCESS);
    EXPECT_NE(s.Remove(2, INT_MAX), E_SUCCESS);
    // Index 6 would be the end of the text; 7 lies beyond it.
    EXPECT_NE(s.Insert(String(L"x"), 7), E_SUCCESS);
    EXPECT_EQ(s, String(L"abcdef"));
    // Removing two units at 1 turns "abcdef" into "adef". Inserting that at 1 gives "a" + "adef" +
    // "def", which holds if the source text is not disturbed while the string grows.
    EXPECT_EQ(s.Remove(1, 2), E_SUCCESS);
    EXPECT_EQ(s.Insert(s, 1), E_SUCCESS);  // inserting itself
    EXPECT_EQ(s, String(L"aadefdef"));

    int at = 99;
    // "def" occurs at 2 and 5, and starting from 3 skips the first. A search without a match sets
    // the index to -1, unlike the SubString failures above, which leave their output alone.
    EXPECT_EQ(s.IndexOf(String(L"def"), 3, at), E_SUCCESS);
    EXPECT_EQ(at, 5);
    EXPECT_EQ(s.IndexOf(String(L"zz"), 0, at), E_OBJ_NOT_FOUND);
    EXPECT_EQ(at, -1);
    EXPECT_NE(s.IndexOf(String(L"a"), 9, at), E_SUCCESS);

    mchar ch = 0;
    // The text has 8 units, so the last valid index is 7.
    EXPECT_NE(s.GetCharAt(8, ch), E_SUCCESS);
    EXPECT_EQ(s.GetCharAt(0, ch), E_SUCCESS);
    EXPECT_EQ(ch, L'a');
    EXPECT_FALSE(s.StartsWith(String(L"a"), 100));

    String padded(L" \t two words \n");
    EXPECT_EQ(padded.Trim(), String(L"two words"));
}

TEST(StringTest, ComparisonIsExactAndOrdinal) {
    // Just the sign of the result matters, and a prefix sorts before the longer text.
    EXPECT_LT(String(L"abc").CompareTo(String(L"abd")), 0);
    EXPECT_GT(String(L"abc").CompareTo(String(L"ab")), 0);
    EXPECT_EQ(String(L"0").CompareTo(String("0")), 0);
    EXPECT_NE(String(L"Abc").CompareTo(String(L"abc")), 0);
    // Ordinal in UTF-16 units: a surrogate (U+D83D) sorts before U+FFFD.
    EXPECT_LT(String(L"\U0001F600").CompareTo(String(L"\uFFFD")), 0);

    // The second argument asks for case sensitivity: true keeps "Abc" and "abc" apart, false joins
    // them.
    EXPECT_FALSE(String(L"Abc").Equals(String(L"abc"), true));
    EXPECT_TRUE(String(L"Abc").Equals(String(L"aBC"), false));
    EXPECT_FALSE(String(L"abc").Equals(String(L"abcd"), false));

    const String a(L"same");
    const String b(L"same");
    // Goes through the base type, so Equals has to recognise a String behind an Object reference.
    // Equal strings must also hash alike, or hashed lookups would miss them.
    const Object& asObject = b;
    EXPECT_TRUE(a.Equals(asObject));
    EXPECT_EQ(a.GetHashCode(), b.GetHashCode());
    EXPECT_FALSE(a.Equals(Integer(1)));
    EXPECT_FALSE(Integer(1).Equals(a));
}

// ---- Integer ----

TEST(IntegerTest, ParseTable) {
    // Accepts one optional sign followed by ASCII digits up to the end of the text. Leading zeros
    // stay decimal, and one step past either int limit fails instead of wrapping.
    const struct {
        const char* text;
        bool ok;
        int value;
    } cases[] = {
        {"0", true, 0},
        {"3", true, 3},
        {"-17", true, -17},
        {"+8", true, 8},
        {"007", true, 7},
        {"2147483647", true, INT_MAX},
        {"-2147483648", true, INT_MIN},
        {"", false, 0},
        {"-", false, 0},
        {"+", false, 0},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999", false, 0},
        {" 1", false, 0},
        {"1 ", false, 0},
        {"1a", false, 0},
        {"0x10", false, 0},
        {"1.5", false, 0},
        {"--1", false, 0},
        {"\xD9\xA1", false, 0},  // ARABIC-INDIC DIGIT ONE
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // No row expects 12345, so a write made by a failed parse would show.
        int value = 12345;
        const result r = Integer::Parse(String(c.text), value);
        EXPECT_EQ(r == E_SUCCESS, c.ok);
        EXPECT_EQ(value, c.ok ? c.value : 12345);  // a failure leaves it unchanged
    }
    EXPECT_EQ(Integer::ToString(-42), String(L"-42"));
    EXPECT_TRUE(Integer(5).Equals(Integer(5)));
    EXPECT_FALSE(Integer(5).Equals(Integer(6)));
}

// ---- DateTime ----

TEST(DateTimeTest, SetValueRejectsImpossibleDatesAndKeepsTheOldOne) {
    DateTime d;
    // 2012 is divisible by 4 and has a 29 February. 1900 is divisible by 100 but not by 400, so
    // the same day is refused below.
    EXPECT_EQ(d.SetValue(2012, 2, 29, 23, 59, 59), E_SUCCESS);
    EXPECT_EQ(d.GetYear(), 2012);
    EXPECT_EQ(d.GetDay(), 29);
    for (auto bad : {std::vector<int>{2011, 2, 29, 0, 0, 0}, {1900, 2, 29, 0, 0, 0},
                     {2011, 13, 1, 0, 0, 0}, {2011, 4, 31, 0, 0, 0}, {2011, 1, 1, 24, 0, 0},
                     {2011, 1, 1, 0, 60, 0}, {0, 1, 1, 0, 0, 0}}) {
        EXPECT_NE(d.SetValue(bad[0], bad[1], bad[2], bad[3], bad[4], bad[5]), E_SUCCESS);
    }
    // One comparison with a freshly set date covers the hour, minute and second too, so a rejected
    // call that stored some of its fields would be noticed.
    DateTime same;
    same.SetValue(2012, 2, 29, 23, 59, 59);
    EXPECT_TRUE(d.Equals(same));
}

// ---- ArrayList ----

class Counted : public Object {
public:
    // Construction and destruction move the counter, which makes a delete inside the list visible
    // from outside.
    explicit Counted(int id) : id(id) { ++live; }
    ~Counted() override { --live; }
    int id;
    // Shared by the tests, so those that check it set it to zero first.
    static int live;
};
int Counted::live = 0;

TEST(ArrayListTest, HoldsPointersWithoutOwningThem) {
    Counted::live = 0;
    // These live on the stack, so a list that deleted them would destroy them a second time at
    // scope end.
    Counted a(1), b(2), c(3);
    {
        ArrayList list;
        ASSERT_EQ(list.Construct(10), E_SUCCESS);
        list.Add(a);
        list.Add(c);
        // Inserting at 1 moves c along and gives a, b, c. With three elements, index 4 is past the
        // end and refused.
        EXPECT_EQ(list.InsertAt(b, 1), E_SUCCESS);
        EXPECT_NE(list.InsertAt(b, 4), E_SUCCESS);
        ASSERT_EQ(list.GetCount(), 3);
        EXPECT_EQ(list.GetAt(1), &b);
        EXPECT_EQ(list.GetAt(3), nullptr);
        EXPECT_EQ(list.GetAt(-1), nullptr);
        EXPECT_TRUE(list.Contains(c));
        // Without the second argument the element is just unlisted. b and c remain, so index 2 is
        // out of range further down.
        EXPECT_EQ(list.RemoveAt(0), E_SUCCESS);
        EXPECT_FALSE(list.Contains(a));
        EXPECT_NE(list.RemoveAt(2), E_SUCCESS);
        list.RemoveAll(false);
        EXPECT_EQ(list.GetCount(), 0);
        // Puts an element back so that the destructor runs on a list that is not empty.
        list.Add(a);
    }  // the list goes, its elements stay
    EXPECT_EQ(Counted::live, 3);
}

TEST(ArrayListTest, DeletesElementsOnlyWhenAsked) {
    Counted::live = 0;
    ArrayList list;
    list.Construct(2);
    auto* shared = new Counted(0);
    for (int i = 1; i <= 12; ++i) list.Add(*new Counted(i));  // past the capacity
    list.Add(*shared);
    list.Add(*shared);  // the same object twice is deleted once
    // Twelve numbered objects plus the shared one make 13, although the list has 14 entries.
    EXPECT_EQ(Counted::live, 13);

    EXPECT_EQ(list.RemoveAt(0, true), E_SUCCESS);
    EXPECT_EQ(Counted::live, 12);
    EXPECT_EQ(list.RemoveAt(list.GetCount() - 1, true), E_SUCCESS);  // still listed once more
    EXPECT_EQ(Counted::live, 12);

    // Twelve entries for twelve different objects are left, one of them the shared object, so the
    // counter has to reach exactly zero.
    list.RemoveAll(true);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(Counted::live, 0);
}

TEST(ArrayListTest, EnumeratorWalksInOrderAndSurvivesTheList) {
    Counted a(1), b(2);
    auto* list = new ArrayList();
    list->Construct();
    list->Add(a);
    list->Add(b);
    // The caller owns the enumerator and deletes it at the end. It hands out the original
    // pointers, so a and b must outlive it even though the list need not.
    IEnumerator* e = list->GetEnumeratorN();
    delete list;  // the enumerator holds its own snapshot

    std::vector<int> seen;
    // The position starts before the first element, so there is no current one until MoveNext
    // succeeds.
    EXPECT_EQ(e->GetCurrent(), nullptr);
    while (e->MoveNext() == E_SUCCESS) seen.push_back(static_cast<Counted*>(e->GetCurrent())->id);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    EXPECT_NE(e->MoveNext(), E_SUCCESS);
    EXPECT_EQ(e->GetCurrent(), nullptr);
    // Reset returns to before the first element, not onto it, so another MoveNext is needed to
    // reach a.
    EXPECT_EQ(e->Reset(), E_SUCCESS);
    ASSERT_EQ(e->MoveNext(), E_SUCCESS);
    EXPECT_EQ(e->GetCurrent(), &a);
    delete e;
}

}  // namespace
