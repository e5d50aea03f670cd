// The address book: the device's own, or its vCard file, read once when the
// book is constructed (social/VCard reads the cards); a file without any card
// is no address book.
#include "social/VCard.h"

#include "base/Utf.h"
#include "core/Runtime.h"
#include "social/ContactsPath.h"

#include <osp/social.h>

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

using namespace Osp::Base;
using namespace Osp::Base::Collection;

namespace Osp::Social {

IRecordEventListener::~IRecordEventListener() = default;

// ---- Contact ----

struct Contact::Cards {
    kv::vcard::Cards cards;
};

namespace {

String Text(std::string_view utf8) { return String::FromUtf16(kv::utf::Utf8ToUtf16(utf8)); }

}  // namespace

Contact::Contact() = default;

Contact::~Contact() = default;

result Contact::GetValue(ContactPropertyId id, String& value) const {
    const kv::vcard::Cards* cards = cards_ ? &cards_->cards : nullptr;
    switch (id) {
        case CONTACT_PROPERTY_ID_FIRST_NAME: value = cards ? Text(cards->First(card_)) : String(); return E_SUCCESS;
        case CONTACT_PROPERTY_ID_LAST_NAME: value = cards ? Text(cards->Last(card_)) : String(); return E_SUCCESS;
        case CONTACT_PROPERTY_ID_NICK_NAME: value = String(); return E_SUCCESS;
        case CONTACT_PROPERTY_ID_DISPLAY_NAME:
            value = cards ? Text(cards->Display(card_)) : String();
            return E_SUCCESS;
    }
    return E_INVALID_ARG;
}

IList* Contact::GetValuesN(ContactMultiPropertyId id) const {
    if (id != CONTACT_MPROPERTY_ID_PHONE_NUMBERS && id != CONTACT_MPROPERTY_ID_EMAILS) {
        SetLastResult(E_INVALID_ARG);
        return nullptr;
    }
    std::vector<kv::vcard::Cards::Phone> phones;
    // E-mail addresses are not read from the file: that list stays empty.
    if (id == CONTACT_MPROPERTY_ID_PHONE_NUMBERS && cards_) phones = cards_->cards.Phones(card_);
    auto* list = new ArrayList();
    list->Construct(std::max<int>(1, static_cast<int>(phones.size())));
    for (const auto& p : phones) list->Add(*new PhoneNumber(p.type, Text(p.number)));
    SetLastResult(E_SUCCESS);
    return list;
}

void Contact::SetFields(RecordId id, std::shared_ptr<const Cards> cards, int card) {
    id_ = id;
    cards_ = std::move(cards);
    card_ = card;
}

// ---- Addressbook ----

namespace {

// For matching: case folded and composed, so that "SEÁN" finds "Seán"
// whichever way the accent was written.
std::string Folded(std::string_view utf8) {
    gchar* folded = g_utf8_casefold(utf8.data(), static_cast<gssize>(utf8.size()));
    gchar* normal = folded ? g_utf8_normalize(folded, -1, G_NORMALIZE_ALL_COMPOSE) : nullptr;
    std::string out = normal ? normal : (folded ? folded : "");
    g_free(normal);
    g_free(folded);
    return out;
}

// The named file wins over the data folder's. With neither, the path is empty, which Construct
// turns into an empty book.
std::string BookPath() {
    const kv::Runtime& rt = kv::Runtime::Get();
    if (!kv::social::ContactsPath().empty()) return kv::social::ContactsPath();
    if (rt.paths.dataDir.empty()) return {};
    return rt.paths.dataDir + "/contacts.vcf";
}

// Says which address book could not be read, and why, on stderr and in the log.
result BookUnreadable(const std::string& path, const std::string& reason, result r) {
    std::cerr << "kelvora: cannot read the address book " << path << ": " << reason << "\n";
    kv::Runtime::Get().log.Write("contacts", "\"path\":" + kv::EventLog::Quote(path) +
                                                 ",\"ok\":false,\"reason\":" + kv::EventLog::Quote(reason));
    // Handing the code back lets a caller report and return in one statement.
    return r;
}

// Reads and parses the file a block at a time: a big book's text is never
// held whole beside its cards (UTF-16, which is rare, is read whole).
result ReadBook(const std::string& path, kv::vcard::Book& book) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        const int e = errno;
        if (e == ENOENT) return BookUnreadable(path, "no such file", E_FILE_NOT_FOUND);
        return BookUnreadable(path, std::strerror(e), e == EACCES ? E_ILLEGAL_ACCESS : E_IO);
    }
    if (!S_ISREG(st.st_mode)) return BookUnreadable(path, "not a file", E_IO);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        const int e = errno;
        return BookUnreadable(path, std::strerror(e), e == EACCES ? E_ILLEGAL_ACCESS : E_IO);
    }
    constexpr std::size_t kBlock = 64 * 1024;
    std::string block(kBlock, '\0');
    std::size_t n = std::fread(block.data(), 1, kBlock, f);
    block.resize(n);
    std::string whole;
    kv::vcard::Parser parser;
    const bool utf16 = kv::vcard::StartsUtf16(block);
    if (utf16) whole.reserve(static_cast<std::size_t>(st.st_size));
    while (!block.empty()) {
        if (utf16) whole += block;
        else parser.Feed(block);
        block.resize(kBlock);
        n = std::fread(block.data(), 1, kBlock, f);
        block.resize(n);
    }
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return BookUnreadable(path, "read error", E_IO);
    book = utf16 ? kv::vcard::Parse(whole) : parser.Finish();
    return E_SUCCESS;
}

}  // namespace

Addressbook::Addressbook() = default;

Addressbook::~Addressbook() = default;

result Addressbook::Construct(IRecordEventListener* listener) {
    listener_ = listener;
    cards_.reset();
    constructed_ = false;
    std::string path = BookPath();
    kv::vcard::Book book;
    // A file the user named with nothing in it is an export gone wrong, not
    // an address book without contacts.
    const bool named = !kv::social::ContactsPath().empty();
    if (kv::IContactSource* source = kv::Runtime::Get().device.contacts) {
        // The device's own address book (it names its source in the log).
        using Status = kv::IContactSource::Status;
        // A file named on the command line is the one it reads.
        if (!named) path = "the device's address book";
        std::string bytes;
        const Status status = source->Read(bytes);
        if (status == Status::None) {
            constructed_ = true;
            return E_SUCCESS;
        }
        if (status == Status::Missing) return E_FILE_NOT_FOUND;
        if (status == Status::Denied) return E_ILLEGAL_ACCESS;
        if (status != Status::Ok) return E_IO;
        book = kv::vcard::Parse(bytes);
    } else {
        // A phone without contacts is normal: no book of its own is an empty
        // book. A file the user named that is not there is a fault to tell.
        std::error_code ec;
        const bool absent = !std::filesystem::exists(path, ec) && !ec;
        if (path.empty() || (!named && absent)) {
            constructed_ = true;
            return E_SUCCESS;
        }
        if (const result r = ReadBook(path, book); r != E_SUCCESS) return r;
    }
    if (!book.isVCard || (named && book.blank)) return BookUnreadable(path, "no vCard in it", E_UNSUPPORTED_FORMAT);
    cards_ = std::make_shared<const Contact::Cards>(Contact::Cards{std::move(book.cards)});
    constructed_ = true;
    return E_SUCCESS;
}

int Addressbook::GetContactCount() const { return cards_ ? cards_->cards.Count() : 0; }

Contact* Addressbook::NewContact(int card) const {
    auto* c = new Contact();
    c->SetFields(card + 1, cards_, card);
    return c;
}

IList* Addressbook::GetContactsN(int pageNo, int countPerPage) const {
    if (!constructed_) {
        SetLastResult(E_INVALID_STATE);
        return nullptr;
    }
    if (pageNo < 1 || countPerPage < 1) {
        SetLastResult(E_INVALID_ARG);
        return nullptr;
    }
    const long long from = static_cast<long long>(pageNo - 1) * countPerPage;
    SetLastResult(E_SUCCESS);
    if (from >= GetContactCount()) return nullptr;
    const long long to = std::min<long long>(from + countPerPage, GetContactCount());
    auto* list = new ArrayList();
    list->Construct(static_cast<int>(to - from));
    for (long long i = from; i < to; ++i) list->Add(*NewContact(static_cast<int>(i)));
    return list;
}

IList* Addressbook::SearchContactsByNameN(const String& name) const {
    if (!constructed_) {
        SetLastResult(E_INVALID_STATE);
        return nullptr;
    }
    SetLastResult(E_SUCCESS);
    const std::string needle = Folded(name.ToUtf8());
    ArrayList* list = nullptr;
    for (int i = 0; i < GetContactCount(); ++i) {
        if (Folded(cards_->cards.Display(i)).find(needle) == std::string::npos) continue;
        if (!list) {
            list = new ArrayList();
            list->Construct();
        }
        list->Add(*NewContact(i));
    }
    return list;
}

}  // namespace Osp::Social
