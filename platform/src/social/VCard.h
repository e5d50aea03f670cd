// The vCard reader behind the address book: the bytes of a vCard file in,
// its contacts out. No files, no state, so anything may be fed to it.
#pragma once

#include <osp/social.h>

#include <string_view>
#include <vector>

namespace kv::vcard {

struct Card {
    Osp::Base::String display, first, last;
    std::vector<Osp::Social::PhoneNumber> phones;
};

struct Book {
    // False when the bytes are neither blank nor hold any card: such a file
    // is no address book, and must not be taken for an empty one.
    bool isVCard = false;
    // Nothing but white space (or a byte order mark): no card and no damage.
    bool blank = false;
    std::vector<Card> cards;  // in file order; cards without name or number left out
};

// UTF-8 text (a byte order mark allowed), or UTF-16 with its byte order mark.
Book Parse(std::string_view bytes);

}  // namespace kv::vcard
