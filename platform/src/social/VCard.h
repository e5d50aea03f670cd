// The vCard reader behind the address book: the bytes of a vCard file in,
// its contacts out. No files, no state, so anything may be fed to it.
#pragma once

#include "social/VCardCards.h"

#include <memory>
#include <string_view>

namespace kv::vcard {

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
