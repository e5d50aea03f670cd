// The vCard reader behind the address book: the bytes of a vCard file in,
// its contacts out. No files, no state, so anything may be fed to it.
#pragma once

#include <osp/social.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv::vcard {

// The cards read, packed into one text: a card's display name, given name,
// family name and numbers follow each other, each ended by a NUL (no value
// holds one: control characters are spaces by then), every number led by its
// kind. A million cards cost their text and an offset each, not a gigabyte
// of objects. Every value is valid UTF-8.
class Cards {
public:
    struct Phone {
        Osp::Social::PhoneNumberType type;
        std::string_view number;
    };

    int Count() const { return static_cast<int>(starts_.size()); }
    std::string_view Display(int i) const { return Value(i, 0); }
    std::string_view First(int i) const { return Value(i, 1); }
    std::string_view Last(int i) const { return Value(i, 2); }
    // The card's numbers, in file order.
    std::vector<Phone> Phones(int i) const;

    void Add(std::string_view display, std::string_view first, std::string_view last,
             const std::vector<std::pair<Osp::Social::PhoneNumberType, std::string>>& phones);

private:
    std::string_view Value(int i, int field) const;
    std::size_t End(int i) const { return i + 1 < Count() ? starts_[i + 1] : text_.size(); }
    std::string text_;
    std::vector<std::size_t> starts_;
};

struct Book {
    // False when the bytes are neither blank nor hold any card: such a file
    // is no address book, and must not be taken for an empty one.
    bool isVCard = false;
    // Nothing but white space (or a byte order mark): no card and no damage.
    bool blank = false;
    Cards cards;  // in file order; cards without name or number left out
};

// Reads UTF-8 text (a byte order mark allowed) given a piece at a time, as a
// file is read, so that a big book's text is never held whole beside its
// cards. Pieces may end anywhere, inside a line or between CR and LF.
class Parser {
public:
    // `utf8Bom`: a UTF-8 byte order mark may lead the text (and is skipped).
    explicit Parser(bool utf8Bom = true);
    ~Parser();
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
    void Feed(std::string_view bytes);
    // The book, once every piece was fed.
    Book Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Whether text starting so is UTF-16 (with its byte order mark), which only
// Parse reads.
bool StartsUtf16(std::string_view bytes);

// UTF-8 text (a byte order mark allowed), or UTF-16 with its byte order mark.
Book Parse(std::string_view bytes);

}  // namespace kv::vcard
