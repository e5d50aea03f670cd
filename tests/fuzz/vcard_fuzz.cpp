// Any bytes as the device's address book: it is read or refused, never
// crashes, and what it yields is whole: every contact named, every string
// valid UTF-8, paging and searching agreeing with the count.
#include "core/Runtime.h"
#include "social/ContactsPath.h"

#include <osp/social.h>

#include <glib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

using namespace Osp::Base;
using namespace Osp::Base::Collection;
using namespace Osp::Social;

namespace {

// Ends the process with abort(), which the fuzzer records as a crash for the current input; the
// reason goes to stderr first. Unlike assert, it still works when NDEBUG is defined.
void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "address book: %s\n", what);
    std::abort();
}

// The book lives in memory: a memfd reached through /proc, rewritten per run.
int BookFd() {
    // Made on the first run and kept open for the life of the process, so the path set here stays
    // good while later runs just swap the bytes behind it.
    static const int fd = [] {
        const int f = ::memfd_create("contacts.vcf", 0);
        Check(f >= 0, "memfd_create failed");
        kv::social::SetContactsPath("/proc/self/fd/" + std::to_string(f));
        return f;
    }();
    return fd;
}

bool ValidUtf8(const String& s) {
    const std::string u = s.ToUtf8();
    // With the length passed in, a NUL inside the string counts as invalid too.
    return g_utf8_validate(u.data(), static_cast<gssize>(u.size()), nullptr);
}

// Takes ownership of the list: checks its contacts, then deletes them and the list. A null list
// counts as 0, which is also how the paging loop sees its end.
int Walk(IList* list, String* firstName) {
    if (!list) return 0;
    const int n = list->GetCount();
    for (int i = 0; i < n; ++i) {
        const auto* c = dynamic_cast<const Contact*>(list->GetAt(i));
        Check(c != nullptr, "a list element that is no contact");
        String display, first, last;
        c->GetValue(CONTACT_PROPERTY_ID_DISPLAY_NAME, display);
        c->GetValue(CONTACT_PROPERTY_ID_FIRST_NAME, first);
        c->GetValue(CONTACT_PROPERTY_ID_LAST_NAME, last);
        Check(!display.IsEmpty(), "a contact without a name");
        Check(ValidUtf8(display) && ValidUtf8(first) && ValidUtf8(last), "a name that is not valid UTF-8");
        if (firstName && i == 0) *firstName = display;
        IList* phones = c->GetValuesN(CONTACT_MPROPERTY_ID_PHONE_NUMBERS);
        if (phones) {
            for (int k = 0; k < phones->GetCount(); ++k) {
                const auto* p = dynamic_cast<const PhoneNumber*>(phones->GetAt(k));
                Check(p != nullptr, "a phone element that is no number");
                Check(!p->GetPhoneNumber().IsEmpty() && ValidUtf8(p->GetPhoneNumber()), "an empty or broken number");
            }
            phones->RemoveAll(true);
            delete phones;
        }
    }
    list->RemoveAll(true);
    delete list;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = BookFd();
    // Emptied first, or a short input would keep the tail of a longer one before it.
    Check(::ftruncate(fd, 0) == 0, "ftruncate failed");
    Check(::pwrite(fd, data, size, 0) == static_cast<ssize_t>(size), "pwrite failed");

    Addressbook book;
    if (book.Construct(nullptr) != E_SUCCESS) {
        Check(book.GetContactCount() == 0, "a refused book with contacts");
        return 0;
    }
    const int count = book.GetContactCount();
    Check(count >= 0, "a negative count");
    String firstName;
    // An empty book is still asked for a page of 1, because a page size of 0 is an invalid
    // argument.
    Check(Walk(book.GetContactsN(1, count > 0 ? count : 1), &firstName) == count, "one page holds another count");
    int paged = 0;
    // Seven contacts come as pages of 3, 3 and 1; the fourth page is empty and ends the loop.
    for (int page = 1;; ++page) {
        const int got = Walk(book.GetContactsN(page, 3), nullptr);
        if (got == 0) break;
        Check(got <= 3, "a page longer than asked");
        paged += got;
    }
    Check(paged == count, "pages add up to another count");
    // The first walk filled firstName, so searching for that whole name must find at least its
    // owner.
    if (count > 0) Check(Walk(book.SearchContactsByNameN(firstName), nullptr) >= 1, "a name that finds nobody");
    return 0;
}
