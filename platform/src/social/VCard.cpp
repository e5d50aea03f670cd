// Reading vCard files: versions 2.1, 3.0 and 4.0, as far as names and phone
// numbers go; everything else in a card is skipped. A damaged card never
// costs the others.
#include "social/VCard.h"

#include "base/Utf.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using namespace Osp::Base;
using namespace Osp::Social;

namespace kv::vcard {

namespace {


// One logical line longer than this (an embedded photo, say) keeps only its
// start: names and numbers are short, and memory stays bounded.
constexpr std::size_t kMaxLineBytes = 1 << 20;

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool IEquals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

std::string_view TrimView(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Splits at `sep` outside double quotes (parameter values may be quoted).
std::vector<std::string_view> SplitOutsideQuotes(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '"') quoted = !quoted;
        else if (s[i] == sep && !quoted) {
            out.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    out.push_back(s.substr(start));
    return out;
}

// Splits a structured value (N) at unescaped semicolons.
std::vector<std::string> SplitStructured(std::string_view s) {
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            out.back() += s[i];
            out.back() += s[++i];
        } else if (s[i] == ';') {
            out.emplace_back();
        } else {
            out.back() += s[i];
        }
    }
    return out;
}

std::string Unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        if (c == 'n' || c == 'N') out += '\n';
        else out += c;  // \, \; \\ and anything else: the character itself
    }
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string DecodeQuotedPrintable(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '=' && i + 2 < s.size()) {
            const int hi = HexValue(s[i + 1]), lo = HexValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        if (s[i] == '=' && i + 1 == s.size()) break;  // a soft break left at the end
        out += s[i];
    }
    return out;
}

bool IsLatin1(const std::string& charset) {
    const std::string cs = Upper(charset);
    return cs == "ISO-8859-1" || cs == "LATIN1" || cs == "ISO8859-1" || cs == "WINDOWS-1252" || cs == "CP1252";
}

// Bytes in a declared charset to UTF-8. Latin-1 is common in old 2.1 cards;
// anything else is taken as UTF-8 (bad bytes become U+FFFD later).
void ToUtf8(std::string_view bytes, const std::string& charset, std::string& out) {
    out.clear();
    if (IsLatin1(charset)) {
        for (unsigned char c : bytes) {
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else {
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        return;
    }
    out.assign(bytes);
}

// Control characters (line breaks from \n, tabs, NUL) become spaces, runs of
// spaces one, and the ends are trimmed: a name is shown on one line.
std::string OneLine(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        const char put = (c < 0x20 || c == 0x7F) ? ' ' : ch;
        if (put == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += put;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

struct Property {
    std::string name;                                 // upper case, without its group
    std::vector<std::pair<std::string, std::string>> params;  // upper-case key (empty: a bare 2.1 value), value
    std::string value;                                // decoded bytes (QP undone), still escaped
};

bool HasQuotedPrintable(std::string_view head) {
    constexpr std::string_view kQp = "QUOTED-PRINTABLE";
    for (std::size_t i = 0; i + kQp.size() <= head.size(); ++i)
        if (IEquals(head.substr(i, kQp.size()), kQp)) return true;
    return false;
}

// "group.NAME;P=V;BARE:value" → Property; false for a line without a colon.
bool ParseLine(std::string_view line, Property& out) {
    std::size_t colon = std::string_view::npos;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        else if (line[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon == std::string_view::npos) return false;
    const std::vector<std::string_view> head = SplitOutsideQuotes(line.substr(0, colon), ';');
    std::string_view name = TrimView(head[0]);
    if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos) name.remove_prefix(dot + 1);
    if (name.empty()) return false;
    out.name = Upper(name);
    out.params.clear();
    bool qp = false;
    std::string charset;
    for (std::size_t i = 1; i < head.size(); ++i) {
        std::string_view p = TrimView(head[i]);
        if (p.empty()) continue;
        std::string key, value;
        if (const std::size_t eq = p.find('='); eq != std::string_view::npos) {
            key = Upper(TrimView(p.substr(0, eq)));
            value = std::string(TrimView(p.substr(eq + 1)));
        } else {
            value = std::string(p);
        }
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if ((key == "ENCODING" || key.empty()) && IEquals(value, "QUOTED-PRINTABLE")) qp = true;
        if (key == "CHARSET") charset = value;
        out.params.emplace_back(key, value);
    }
    const std::string_view raw = line.substr(colon + 1);
    if (qp) {
        // Old phones leave CHARSET out of quoted-printable values and mean
        // either UTF-8 or their Latin-1: bytes that are not UTF-8 are the latter.
        std::string bytes = DecodeQuotedPrintable(raw);
        if (charset.empty() && !kv::utf::IsUtf8(bytes)) charset = "ISO-8859-1";
        ToUtf8(bytes, charset, out.value);
    } else {
        ToUtf8(raw, charset, out.value);
    }
    return true;
}

PhoneNumberType PhoneType(const Property& p) {
    PhoneNumberType type = PHONENUMBER_TYPE_OTHER;
    for (const auto& [key, value] : p.params) {
        if (!key.empty() && key != "TYPE") continue;
        for (std::string_view t : SplitOutsideQuotes(value, ',')) {
            t = TrimView(t);
            if (IEquals(t, "CELL") || IEquals(t, "MOBILE")) return PHONENUMBER_TYPE_MOBILE;
            if (IEquals(t, "HOME")) type = PHONENUMBER_TYPE_HOME;
            else if (IEquals(t, "WORK") && type == PHONENUMBER_TYPE_OTHER) type = PHONENUMBER_TYPE_WORK;
        }
    }
    return type;
}

// How strongly a card prefers this one of its names: PREF=1 (4.0) and a
// TYPE or bare PREF (2.1, 3.0) first, then higher PREF numbers, then names
// without any preference.
constexpr int kNoPreference = 1000;

int Preference(const Property& p) {
    int rank = kNoPreference;
    for (const auto& [key, value] : p.params) {
        if (key == "PREF") {
            const std::string_view v = TrimView(value);
            if (!v.empty() && v.size() <= 3 && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
                rank = std::min(rank, std::max(1, std::stoi(std::string(v))));
        } else if (key.empty() || key == "TYPE") {
            for (std::string_view t : SplitOutsideQuotes(value, ','))
                if (IEquals(TrimView(t), "PREF")) rank = 1;
        }
    }
    return rank;
}

// The card being read.
struct Card {
    bool open = false;
    bool v21 = false;  // 2.1 folds at white space and keeps it
    std::string fn, family, given, middle, prefix, suffix, org;
    int fnPreference = kNoPreference + 1;  // of the name in fn
    std::vector<std::pair<PhoneNumberType, std::string>> phones;
};

class Reader {
public:
    explicit Reader(Cards& out) : out_(out) {}

    // Cards begun, whether or not they held a name or a number.
    int CardsSeen() const { return cardsSeen_; }

    // Physical lines in file order (without their line ends).
    void Feed(std::string_view physical) {
        if (havePending_) {
            // A folded line goes on with a space or tab; a quoted-printable
            // value ending in "=" goes on with the next line as it stands.
            if (!physical.empty() && (physical[0] == ' ' || physical[0] == '\t')) {
                Append(card_.v21 ? physical : physical.substr(1));
                return;
            }
            if (pendingQp_ && !pending_.empty() && pending_.back() == '=') {
                pending_.pop_back();
                Append(physical);
                return;
            }
            Flush();
        }
        pending_.assign(physical.substr(0, std::min(physical.size(), kMaxLineBytes)));
        havePending_ = true;
        const std::size_t colon = pending_.find(':');
        pendingQp_ = colon != std::string::npos && HasQuotedPrintable(std::string_view(pending_).substr(0, colon));
    }

    void Finish() {
        if (havePending_) Flush();
        EndCard();  // a card the file ends inside still counts
    }

private:
    void Append(std::string_view more) {
        if (pending_.size() < kMaxLineBytes) pending_.append(more.substr(0, kMaxLineBytes - pending_.size()));
    }

    void Flush() {
        havePending_ = false;
        // One property for every line: its strings keep their room.
        const bool ok = ParseLine(pending_, property_);
        pending_.clear();
        if (ok) Take(property_);
    }

    void Take(const Property& p) {
        if (p.name == "BEGIN" && IEquals(TrimView(p.value), "VCARD")) {
            EndCard();  // a card without END ends where the next begins
            card_ = Card{};
            card_.open = true;
            ++cardsSeen_;
            return;
        }
        if (!card_.open) return;  // outside any card: ignored
        if (p.name == "END") {
            EndCard();
            return;
        }
        if (p.name == "VERSION") {
            card_.v21 = TrimView(p.value) == "2.1";
        } else if (p.name == "FN") {
            // Several names (languages, alternatives): the preferred one,
            // else the first.
            std::string name = OneLine(Unescape(p.value));
            const int preference = Preference(p);
            if (!name.empty() && preference < card_.fnPreference) {
                card_.fn = std::move(name);
                card_.fnPreference = preference;
            }
        } else if (p.name == "N") {
            const std::vector<std::string> parts = SplitStructured(p.value);
            auto part = [&](std::size_t i) { return i < parts.size() ? OneLine(Unescape(parts[i])) : std::string(); };
            card_.family = part(0);
            card_.given = part(1);
            card_.middle = part(2);
            card_.prefix = part(3);
            card_.suffix = part(4);
        } else if (p.name == "ORG") {
            card_.org = OneLine(Unescape(SplitStructured(p.value)[0]));
        } else if (p.name == "TEL") {
            std::string number = OneLine(Unescape(p.value));
            if (number.size() >= 4 && IEquals(std::string_view(number).substr(0, 4), "tel:")) number.erase(0, 4);
            if (!number.empty()) card_.phones.emplace_back(PhoneType(p), std::move(number));
        }
    }

    void EndCard() {
        if (!card_.open) return;
        card_.open = false;
        std::string display = card_.fn;
        if (display.empty()) {
            // Without FN the name is made from N's parts, in reading order.
            for (const std::string* s : {&card_.prefix, &card_.given, &card_.middle, &card_.family, &card_.suffix})
                if (!s->empty()) display += (display.empty() ? "" : " ") + *s;
        }
        if (display.empty()) display = card_.org;
        if (display.empty() && !card_.phones.empty()) display = card_.phones.front().second;
        // A card with neither a name nor a number is nobody.
        if (display.empty()) return;
        out_.Add(display, card_.given, card_.family, card_.phones);
    }

    Cards& out_;
    Card card_;
    int cardsSeen_ = 0;
    std::string pending_;
    Property property_;
    bool havePending_ = false;
    bool pendingQp_ = false;
};

// UTF-16 (as Windows programs export contacts) to UTF-8; a lone surrogate or
// an odd last byte becomes U+FFFD.
std::string Utf16BytesToUtf8(std::string_view bytes, bool bigEndian) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        units.push_back(static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a)));
    }
    std::string out = kv::utf::Utf16ToUtf8(units);
    if (bytes.size() % 2 != 0) kv::utf::AppendUtf8(out, kv::utf::kReplacement);
    return out;
}

bool Blank(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

}  // namespace

struct Parser::State {
    Book book;
    Reader reader{book.cards};
    bool started = false;
    bool blank = true;
    bool afterCr = false;  // the last piece ended in CR: an LF next is its line end
    std::string line;       // the line the last piece ended inside (at most kMaxLineBytes of it)
};

Parser::Parser(bool utf8Bom) : state_(std::make_unique<State>()) { state_->started = !utf8Bom; }

Parser::~Parser() = default;

void Parser::Feed(std::string_view bytes) {
    if (bytes.empty()) return;
    State& st = *state_;
    if (!st.started && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    st.started = true;
    if (st.afterCr && !bytes.empty() && bytes[0] == '\n') bytes.remove_prefix(1);
    st.afterCr = false;
    if (st.blank) st.blank = Blank(bytes);
    // Lines end in LF, CRLF or a lone CR.
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\n' && bytes[i] != '\r') continue;
        const std::string_view piece = bytes.substr(start, i - start);
        if (st.line.empty()) {
            st.reader.Feed(piece.substr(0, kMaxLineBytes));
        } else {
            st.line.append(piece.substr(0, kMaxLineBytes - std::min(kMaxLineBytes, st.line.size())));
            st.reader.Feed(st.line);
            st.line.clear();
        }
        if (bytes[i] == '\r') {
            if (i + 1 == bytes.size()) st.afterCr = true;
            else if (bytes[i + 1] == '\n') ++i;
        }
        start = i + 1;
    }
    const std::string_view rest = bytes.substr(start);
    st.line.append(rest.substr(0, kMaxLineBytes - std::min(kMaxLineBytes, st.line.size())));
}

Book Parser::Finish() {
    State& st = *state_;
    if (!st.line.empty()) st.reader.Feed(st.line);
    st.line.clear();
    st.reader.Finish();
    Book book = std::move(st.book);
    book.blank = st.reader.CardsSeen() == 0 && st.blank;
    book.isVCard = st.reader.CardsSeen() > 0 || book.blank;
    return book;
}

bool StartsUtf16(std::string_view bytes) { return bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF"; }

Book Parse(std::string_view bytes) {
    std::string converted;
    const bool utf16 = StartsUtf16(bytes);
    if (utf16) {
        converted = Utf16BytesToUtf8(bytes.substr(2), bytes[0] == '\xFE');
        bytes = converted;
    }
    // Text converted from UTF-16 had its byte order mark already.
    Parser parser(!utf16);
    parser.Feed(bytes);
    return parser.Finish();
}

}  // namespace kv::vcard
