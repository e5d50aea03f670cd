/*
 * Packs contacts into one growing text and reads them back by scanning for the NULs between
 * values. Add notes where a card starts, then writes its three names and its numbers. Value and
 * Phones walk from that start, so the order of writing is the order they count on.
 */
#include "social/VCardCards.h"

#include "base/Utf.h"

using namespace Osp::Social;

namespace kv::vcard {

namespace {

// Bytes that are not UTF-8 as the strings made of them show them: each bad
// sequence one U+FFFD.
void AppendValid(std::string& out, std::string_view value) {
    if (kv::utf::IsUtf8(value)) out.append(value);
    else out += kv::utf::Utf16ToUtf8(kv::utf::Utf8ToUtf16(value));
}

// Marks the kind of a number in the packed text.
constexpr char kFirstKind = '0';

}  // namespace

void Cards::Add(std::string_view display, std::string_view first, std::string_view last,
                const std::vector<std::pair<PhoneNumberType, std::string>>& phones) {
    starts_.push_back(text_.size());
    for (std::string_view v : {display, first, last}) {
        AppendValid(text_, v);
        text_ += '\0';
    }
    for (const auto& [type, number] : phones) {
        text_ += static_cast<char>(kFirstKind + type);
        AppendValid(text_, number);
        text_ += '\0';
    }
}

// The view points into text_, so a later Add may leave it dangling.
std::string_view Cards::Value(int i, int field) const {
    std::size_t at = starts_[i];
    // Each step jumps past one NUL: in "Ann", NUL, "Lee", NUL, field 1 starts at offset 4.
    for (; field > 0; --field) at = text_.find('\0', at) + 1;
    return std::string_view(text_.data() + at, text_.find('\0', at) - at);
}

std::vector<Cards::Phone> Cards::Phones(int i) const {
    std::vector<Phone> out;
    const std::size_t end = End(i);
    std::size_t at = starts_[i];
    for (int field = 0; field < 3; ++field) at = text_.find('\0', at) + 1;
    // Whatever follows the three names up to the next card is numbers; a card without any gives an
    // empty list.
    while (at < end) {
        const std::size_t stop = text_.find('\0', at);
        out.push_back(Phone{static_cast<PhoneNumberType>(text_[at] - kFirstKind),
                            std::string_view(text_.data() + at + 1, stop - at - 1)});
        at = stop + 1;
    }
    return out;
}

}  // namespace kv::vcard
