// The contacts a vCard file gave, kept packed for a big address book.
#pragma once

#include <osp/social.h>

#include <cstddef>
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

}  // namespace kv::vcard
