// The address book read from a real vCard file in the device's data folder:
// the vCard dialects phones and programs write, damaged files, paging a big
// book, and searching names in several scripts.
#include "device/phone/ContactChain.h"
#include "social/ContactsPath.h"
#include "support/Files.h"
#include "support/TestDevice.h"

#include <osp/social.h>

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace Osp::Base;
using namespace Osp::Base::Collection;
using namespace Osp::Social;
using kvtest::TestDevice;

namespace {

// A contact as the picker sees it: names, then numbers with their kinds.
struct Seen {
    std::string display, first, last;
    std::vector<std::string> phones;  // "M:+1..." mobile, "H:" home, "W:" work, "O:" other
    // Compares member by member, with phones in order, so a book that hands back the right numbers
    // in another sequence does not match.
    bool operator==(const Seen&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print a Seen when a comparison
// fails; without it the message would show raw object bytes.
std::ostream& operator<<(std::ostream& os, const Seen& s) {
    os << "{\"" << s.display << "\", \"" << s.first << "\", \"" << s.last << "\", [";
    for (const auto& p : s.phones) os << p << " ";
    return os << "]}";
}

// Copies all it needs into standard strings, so the result stays valid after the contact and its
// list are deleted.
Seen See(const Contact& c) {
    Seen s;
    // One String serves three reads. That works because GetValue succeeds with an empty string for
    // a name the contact lacks; if it left the String alone, a missing first name would show up as
    // the display name.
    String v;
    c.GetValue(CONTACT_PROPERTY_ID_DISPLAY_NAME, v);
    s.display = v.ToUtf8();
    c.GetValue(CONTACT_PROPERTY_ID_FIRST_NAME, v);
    s.first = v.ToUtf8();
    c.GetValue(CONTACT_PROPERTY_ID_LAST_NAME, v);
    s.last = v.ToUtf8();
    IList* phones = c.GetValuesN(CONTACT_MPROPERTY_ID_PHONE_NUMBERS);
    if (!phones) return s;
    for (int i = 0; i < phones->GetCount(); ++i) {
        const auto* p = dynamic_cast<const PhoneNumber*>(phones->GetAt(i));
        if (!p) continue;
        // The kind starts as other and is replaced only for the three types tested below, so a
        // number with no type in its card comes out as "O:".
        const char* kind = "O:";
        if (p->GetType() == PHONENUMBER_TYPE_MOBILE) kind = "M:";
        if (p->GetType() == PHONENUMBER_TYPE_HOME) kind = "H:";
        if (p->GetType() == PHONENUMBER_TYPE_WORK) kind = "W:";
        s.phones.push_back(kind + p->GetPhoneNumber().ToUtf8());
    }
    // The list and its numbers belong to this caller. RemoveAll(true) deletes the elements, and
    // must come before the list itself goes, since the list holds the only pointers to them.
    phones->RemoveAll(true);
    delete phones;
    return s;
}

// Takes a list handed back by the book: its contacts seen, in order, with
// their record ids; the list and its elements are deleted.
std::vector<Seen> Take(IList* list, std::vector<RecordId>* ids = nullptr) {
    // A null list and an empty one both give an empty vector. Tests that must tell them apart
    // compare the returned pointer with nullptr instead of calling this.
    std::vector<Seen> out;
    if (!list) return out;
    for (int i = 0; i < list->GetCount(); ++i) {
        const auto* c = dynamic_cast<const Contact*>(list->GetAt(i));
        if (!c) continue;
        out.push_back(See(*c));
        // An id is added only together with its contact, so ids[i] belongs to out[i] when the
        // caller passes an empty vector. Ids are appended, and nothing already in the vector is
        // cleared.
        if (ids) ids->push_back(c->GetRecordId());
    }
    list->RemoveAll(true);
    delete list;
    return out;
}

// Replaces the whole file with exactly these bytes, so line ends and byte order marks arrive as
// the test spelled them. The stream is flushed and closed on return, before a book constructed
// next opens the file.
void WriteFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// GoogleTest makes a new fixture object for each test, so a test starts with its own TestDevice
// and no contacts.vcf carried over from the one before.
class AddressbookTest : public ::testing::Test {
protected:
    // The place a book looks when SetContactsPath has named no other file. Tests that do name one
    // write elsewhere in the same folder.
    fs::path BookFile() const { return dev.DataDir() / "contacts.vcf"; }
    // Every contact of a book made from these bytes.
    std::vector<Seen> Read(const std::string& vcf) {
        WriteFile(BookFile(), vcf);
        Addressbook book;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be used
        // in a function that returns a vector.
        EXPECT_EQ(book.Construct(nullptr), E_SUCCESS);
        const int n = book.GetContactCount();
        // An empty book has to stop here: asking for page 1 with a count of 0 is an invalid
        // argument, not an empty page.
        if (n == 0) return {};
        return Take(book.GetContactsN(1, n));
    }
    TestDevice dev;
};

struct Dialect {
    const char* what;
    std::string vcf;
    std::vector<Seen> contacts;
};

// Longer than the 65536 bytes of a read block, so this one line is bound to cross a block's end.
// It must stay above kDialects, whose initializer copies it: globals in one file are initialized
// in order of definition.
const std::string kHugeName(100000, 'x');

// Some literals are split, as in "\xc0" "0114", because a hex escape takes in all hex digits that
// follow it; joined, the 0114 would become part of the escape. N puts the family name first:
// N:Raman;Priya;K.;Dr.; without an FN is shown as prefix, given, middle and family name, "Dr.
// Priya K. Raman", while first is Priya and last is Raman.
const Dialect kDialects[] = {
    {"3.0 with typed numbers",
     "BEGIN:VCARD\nVERSION:3.0\nN:Becker;Ann;;;\nFN:Ann Becker\nTEL;TYPE=CELL:+15550101\n"
     "TEL;TYPE=HOME,VOICE:+15550151\nTEL;TYPE=work:+15550152\nEND:VCARD\n",
     {{"Ann Becker", "Ann", "Becker", {"M:+15550101", "H:+15550151", "W:+15550152"}}}},
    {"2.1 quoted-printable UTF-8 with a soft line break",
     "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:O'Brien;Se=C3=A1n;;;\r\n"
     "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Se=C3=A1n O'Br=\r\nien\r\nTEL;CELL;VOICE:+15550105\r\n"
     "TEL;HOME:+15550155\r\nEND:VCARD\r\n",
     {{"Se\xc3\xa1n O'Brien", "Se\xc3\xa1n", "O'Brien", {"M:+15550105", "H:+15550155"}}}},
    {"2.1 Latin-1",
     "BEGIN:VCARD\nVERSION:2.1\nFN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:Jos=E9 Mart=EDnez\n"
     "TEL;WORK:+15550109\nEND:VCARD\n",
     {{"Jos\xc3\xa9 Mart\xc3\xadnez", "", "", {"W:+15550109"}}}},
    {"folded lines",
     "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Maximilian\r\n  von Habsburg\r\nTEL;TYPE=CELL:+1555\r\n\t0102\r\n"
     "END:VCARD\r\n",
     {{"Maximilian von Habsburg", "", "", {"M:+15550102"}}}},
    {"2.1 folds at white space and keeps it",
     "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Maria\r\n de la Cruz\r\nEND:VCARD\r\n", {{"Maria de la Cruz", "", "", {}}}},
    {"no FN: the name comes from N",
     "BEGIN:VCARD\nVERSION:3.0\nN:Raman;Priya;K.;Dr.;\nTEL:+15550110\nEND:VCARD\n",
     {{"Dr. Priya K. Raman", "Priya", "Raman", {"O:+15550110"}}}},
    {"grouped, untyped, uri and empty numbers; 4.0",
     "BEGIN:VCARD\nVERSION:4.0\nFN:Boris Petrov\nitem1.TEL:+15550103\nitem1.X-ABLabel:mobile\n"
     "TEL;VALUE=uri;TYPE=\"cell,voice\":tel:+15550104\nTEL:\nTEL;TYPE=HOME: +1 555 0105 \nEND:VCARD\n",
     {{"Boris Petrov", "", "", {"O:+15550103", "M:+15550104", "H:+1 555 0105"}}}},
    {"escapes",
     "BEGIN:VCARD\nVERSION:3.0\nN:O\\;Neil;Ann\\, Marie;;;\nFN:Smith\\, John \\\\ Jr.\\nHome\nTEL:+15550111\n"
     "END:VCARD\n",
     {{"Smith, John \\ Jr. Home", "Ann, Marie", "O;Neil", {"O:+15550111"}}}},
    {"a broken card in the middle, garbage lines and an empty card",
     "stray text before any card\nBEGIN:VCARD\nFN:Ann\nTEL:+15550101\nEND:VCARD\n"
     "BEGIN:VCARD\nFN:Bob\nthis line is not a property\n::::\n;;;\nTEL:+15550102\n"  // no END
     "BEGIN:VCARD\nFN:Carl\nEND:VCARD\nFN:Outside\nBEGIN:VCARD\nEND:VCARD\nEND:VCARD\n",
     {{"Ann", "", "", {"O:+15550101"}}, {"Bob", "", "", {"O:+15550102"}}, {"Carl", "", "", {}}}},
    {"the file ends inside a card", "BEGIN:VCARD\nFN:Dana\nTEL;TYPE=CELL:+15550112",
     {{"Dana", "", "", {"M:+15550112"}}}},
    {"byte order mark and CRLF",
     "\xef\xbb\xbf" "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\xd0\x9e\xd0\xbb\xd1\x8c\xd0\xb3\xd0\xb0\r\nEND:VCARD\r\n",
     {{"\xd0\x9e\xd0\xbb\xd1\x8c\xd0\xb3\xd0\xb0", "", "", {}}}},
    {"lone CR line ends", "BEGIN:VCARD\rFN:Ed\rTEL:+15550113\rEND:VCARD\r", {{"Ed", "", "", {"O:+15550113"}}}},
    {"invalid UTF-8 becomes U+FFFD",
     "BEGIN:VCARD\nFN:Ann\xff\xfe Lee\xe2\x82\nTEL:+1555\xc0" "0114\nEND:VCARD\n",
     {{"Ann\xef\xbf\xbd\xef\xbf\xbd Lee\xef\xbf\xbd", "", "", {"O:+1555\xef\xbf\xbd" "0114"}}}},
    {"lower-case names, control characters", "begin:vcard\nfn:Low\x01" "er\tCase\nend:vcard\n",
     {{"Low er Case", "", "", {}}}},
    {"no name at all: the organisation, else the number",
     "BEGIN:VCARD\nORG:Night Pharmacy;Front desk\nTEL:+15550115\nEND:VCARD\n"
     "BEGIN:VCARD\nTEL:+15550116\nEND:VCARD\nBEGIN:VCARD\nNOTE:nothing here\nEND:VCARD\n",
     {{"Night Pharmacy", "", "", {"O:+15550115"}}, {"+15550116", "", "", {"O:+15550116"}}}},
    {"a huge name is kept whole", "BEGIN:VCARD\nFN:" + kHugeName + "\nEND:VCARD\n", {{kHugeName, "", "", {}}}},
    {"an empty file", "", {}},
};

TEST_F(AddressbookTest, ReadsTheDialectsAndSurvivesDamage) {
    // A row overwrites the same file and is read by a new book, so rows do not depend on their
    // order. EXPECT lets the remaining rows run after a mismatch, and the trace says which row it
    // was.
    for (const Dialect& d : kDialects) {
        SCOPED_TRACE(d.what);
        EXPECT_EQ(Read(d.vcf), d.contacts);
    }
}

// The path is built from the source folder fixed at compile time, so the working directory does
// not matter. If the file cannot be opened the test is marked failed and an empty string comes
// back.
std::string Fixture(const std::string& name) {
    std::ifstream in(fs::path(KV_SOURCE_DIR) / "tests" / "platform" / "vcard" / name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    // istreambuf_iterator hands over raw bytes without skipping white space, which the UTF-16 and
    // garbage files need. The empty braces make the end-of-stream iterator.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Files as other programs export them, kept beside this test.
TEST_F(AddressbookTest, ReadsExportedFiles) {
    // Shared by both byte orders, which must decode alike. The flower in the second name is
    // U+1F338, beyond 16 bits, so in UTF-16 it is the surrogate pair D83C DF38 and has to come out
    // as one four-byte UTF-8 character.
    const std::vector<Seen> utf16 = {{"Zo\xc3\xab Lindqvist", "Zo\xc3\xab", "Lindqvist", {"M:+15550131"}},
                                     {"\xe7\x8e\x8b\xe8\x8a\xb3 \xf0\x9f\x8c\xb8", "", "", {"H:+15550132"}}};
    struct Case {
        const char* file;
        std::vector<Seen> contacts;
    } cases[] = {
        {"utf16le-bom.vcf", utf16},
        {"utf16be-bom.vcf", utf16},
        // PREF=1 wins over the names before it; without PREF the first FN;
        // the lowest PREF wins.
        {"preferred-name.vcf",
         {{"Taro Yamada", "Taro", "Yamada", {"M:+15550141"}},
          {"Anna M\xc3\xbcller", "", "", {"O:+15550142"}},
          {"Li Wei", "", "", {}}}},
        // Without CHARSET: UTF-8 when the bytes are UTF-8, else Latin-1.
        {"qp-without-charset.vcf",
         {{"Jos\xc3\xa9 Mart\xc3\xadnez", "", "", {"M:+15550151"}},
          {"Se\xc3\xa1n O\xe2\x80\x99" "Brien", "Se\xc3\xa1n", "O\xe2\x80\x99" "Brien", {"M:+15550152"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(Read(Fixture(c.file)), c.contacts);
    }
}

TEST_F(AddressbookTest, TheExampleBookHasItsTenContacts) {
    // Read copies the bytes into the test's own data folder first, so the example file is never
    // opened by the book itself.
    const std::vector<Seen> seen = Read(kvtest::ReadAll(fs::path(KV_SOURCE_DIR) / "examples" / "contacts.vcf"));
    std::vector<std::string> firstNumbers;
    // A contact without numbers yields its name and a trailing space instead of reading phones[0]
    // of an empty vector. Later numbers of a contact are not compared here.
    for (const Seen& s : seen) firstNumbers.push_back(s.display + " " + (s.phones.empty() ? "" : s.phones[0]));
    EXPECT_EQ(firstNumbers, (std::vector<std::string>{
                                "Ann Becker M:+15550101", "Bob Okafor M:+15550102", "Boris Petrov O:+15550103",
                                "Carl Lindqvist H:+15550104", "Se\xc3\xa1n O'Brien M:+15550105",
                                "\xd0\x9e\xd0\xbb\xd1\x8c\xd0\xb3\xd0\xb0 \xd0\xa1\xd0\xbc\xd0\xb8\xd1\x80\xd0\xbd\xd0"
                                "\xbe\xd0\xb2\xd0\xb0 M:+15550106",
                                "\xd9\x81\xd8\xa7\xd8\xb7\xd9\x85\xd8\xa9 \xd8\xa7\xd9\x84\xd8\xb2\xd9\x87\xd8\xb1\xd8"
                                "\xa7\xd8\xa1 M:+15550107",
                                "\xe7\x8e\x8b\xe8\x8a\xb3 M:+15550108", "Jos\xc3\xa9 Mart\xc3\xadnez M:+15550109",
                                "Priya Raman H:+15550110"}));
}

// What cannot be read is no empty book: choosing from it would drop the
// stored contacts. A blank contacts.vcf of the data folder is an empty book;
// a blank file the user named is not (see below).
TEST_F(AddressbookTest, BytesThatHoldNoCardAreNoAddressBook) {
    // One flag, readable, drives two expectations: Construct succeeds exactly when it is true, and
    // a log line appears exactly when it is false. In the UTF-16 row, substr(2) cuts off the two
    // bytes of the mark and leaves the rest of a good file.
    struct Case {
        const char* what;
        std::string bytes;
        bool readable;
    } cases[] = {
        {"random bytes", Fixture("garbage.bin"), false},
        {"text without a card", Fixture("no-card.csv"), false},
        {"a card's end without its beginning", "FN:Ann\nTEL:+15550101\nEND:VCARD\n", false},
        {"UTF-16 without its byte order mark", Fixture("utf16le-bom.vcf").substr(2), false},
        {"nothing", "", true},
        {"blank lines", "\r\n\n \t\n", true},
        {"a byte order mark alone", "\xef\xbb\xbf", true},
        {"a UTF-16 byte order mark alone", "\xff\xfe", true},
        {"a card with nothing in it", "BEGIN:VCARD\nEND:VCARD\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(BookFile(), c.bytes);
        Addressbook book;
        EXPECT_EQ(book.Construct(nullptr) == E_SUCCESS, c.readable);
        // The count is 0 for a refused book and for an empty one, so it cannot tell them apart;
        // the result of Construct and the log line do.
        EXPECT_EQ(book.GetContactCount(), 0);
        const bool logged = !dev.LogLines("contacts").empty();
        EXPECT_EQ(logged, !c.readable);
        // Log lines pile up in the device over the loop. Without this, a line from a refused row
        // would make the next readable row look as if it had logged.
        dev.logLines.clear();
    }
}

TEST_F(AddressbookTest, AnUnreadableBookIsLoggedWithItsPath) {
    struct Case {
        const char* what;
        std::string file;  // under the data folder; "" for the default book
        std::string reason;
    } cases[] = {
        {"a given file that is not there", "gone.vcf", "no such file"},
        {"a folder", "folder.vcf", "not a file"},
        {"not vCard text", "garbage.vcf", "no vCard in it"},
        {"a given file of no bytes", "empty.vcf", "no vCard in it"},
    };
    // A folder under a .vcf name exists but is no file, which has its own reason in the log.
    // gone.vcf is deliberately not created by any line here.
    fs::create_directories(dev.DataDir() / "folder.vcf");
    WriteFile(dev.DataDir() / "empty.vcf", "");
    WriteFile(dev.DataDir() / "garbage.vcf", Fixture("garbage.bin"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = dev.DataDir() / c.file;
        // The path has to be set before Construct, which is when the file is read.
        kv::social::SetContactsPath(path.string());
        dev.logLines.clear();
        Addressbook book;
        EXPECT_NE(book.Construct(nullptr), E_SUCCESS);
        // The whole vector is compared, so a failed Construct must log exactly one line. Quote
        // turns the path into a quoted string just as the log does, which keeps the expectation
        // right for whatever temporary folder is in use.
        EXPECT_EQ(dev.LogLines("contacts"),
                  (std::vector<std::string>{"{\"t\":0,\"ev\":\"contacts\",\"path\":" + kv::EventLog::Quote(path.string()) +
                                            ",\"ok\":false,\"reason\":\"" + c.reason + "\"}"}));
    }
    // An empty path brings back the default file, so a later test does not look for its book in
    // this test's folder.
    kv::social::SetContactsPath({});
}

// On the phone the same file comes through its address book chain, and is
// refused alike, by its own path.
TEST_F(AddressbookTest, ANamedFileWithoutACardIsRefusedOnThePhoneToo) {
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {{"no bytes", ""}, {"blank lines", "\r\n \t\n"}, {"random bytes", Fixture("garbage.bin")}};
    const fs::path path = dev.DataDir() / "given.vcf";
    kv::social::SetContactsPath(path.string());
    kv::phone::ContactChain chain(path.string(), dev.DataDir().string(), "");
    // The runtime is given only the address of a local object, so the pointer is set back to null
    // at the end of the test, before chain is destroyed.
    kv::Runtime::Get().device.contacts = &chain;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(path, c.bytes);
        dev.logLines.clear();
        Addressbook book;
        // The exact code is expected here: blank bytes in a named file count as a wrong format,
        // although the same bytes in the default contacts.vcf are an empty book.
        EXPECT_EQ(book.Construct(nullptr), E_UNSUPPORTED_FORMAT);
        const auto lines = dev.LogLines("contacts");
        // Checked with ASSERT because back() on an empty vector is undefined behaviour.
        ASSERT_FALSE(lines.empty());
        // Only the last line is compared, so the chain may log other lines before it; the refusal
        // must name the given file itself.
        EXPECT_EQ(lines.back(), "{\"t\":0,\"ev\":\"contacts\",\"path\":" + kv::EventLog::Quote(path.string()) +
                                    ",\"ok\":false,\"reason\":\"no vCard in it\"}");
    }
    kv::Runtime::Get().device.contacts = nullptr;
    kv::social::SetContactsPath({});
}

TEST_F(AddressbookTest, NoFileIsAnEmptyBookButAnUnreadableOneFails) {
    // Nothing has been written to the data folder yet, so this book finds no file at all.
    Addressbook empty;
    ASSERT_EQ(empty.Construct(nullptr), E_SUCCESS) << "a phone without contacts is normal";
    EXPECT_EQ(empty.GetContactCount(), 0);
    // Null is the answer both for no contacts and for a failure. Callers have to look at
    // GetLastResult to know which, so it is checked right after the call.
    EXPECT_EQ(empty.GetContactsN(1, 10), nullptr);
    EXPECT_EQ(GetLastResult(), E_SUCCESS) << "no contacts is not a failure";
    EXPECT_EQ(empty.SearchContactsByNameN("Ann"), nullptr);
    EXPECT_EQ(GetLastResult(), E_SUCCESS);

    fs::create_directories(BookFile());
    Addressbook folder;
    EXPECT_NE(folder.Construct(nullptr), E_SUCCESS) << "a folder is no address book";
    EXPECT_EQ(folder.GetContactCount(), 0);
    // The same null as from the empty book above, but a book whose Construct failed keeps
    // reporting a failure when asked for contacts.
    EXPECT_EQ(folder.GetContactsN(1, 10), nullptr);
    EXPECT_NE(GetLastResult(), E_SUCCESS);
    // Removes the empty folder, so that a real file can be written under the same name next.
    fs::remove(BookFile());

    WriteFile(BookFile(), "BEGIN:VCARD\nFN:Ann\nEND:VCARD\n");
    fs::permissions(BookFile(), fs::perms::none);
    if (::geteuid() != 0) {  // root reads it anyway
        Addressbook locked;
        EXPECT_NE(locked.Construct(nullptr), E_SUCCESS);
    }
    fs::permissions(BookFile(), fs::perms::owner_all);

    // A third state beside empty and failed: without any Construct call, asking for contacts is an
    // invalid state.
    Addressbook never;
    EXPECT_EQ(never.GetContactsN(1, 1), nullptr) << "not constructed";
    EXPECT_EQ(GetLastResult(), E_INVALID_STATE);
}

TEST_F(AddressbookTest, TheLaunchersFileWinsAndIsReadAtConstruct) {
    WriteFile(BookFile(), "BEGIN:VCARD\nFN:In the data folder\nEND:VCARD\n");
    const fs::path other = dev.DataDir() / "elsewhere.vcf";
    WriteFile(other, "BEGIN:VCARD\nFN:Given on the command line\nEND:VCARD\n");
    // Both files hold a good card, so the name that comes back shows which one was read.
    kv::social::SetContactsPath(other.string());
    Addressbook book;
    ASSERT_EQ(book.Construct(nullptr), E_SUCCESS);
    EXPECT_EQ(Take(book.GetContactsN(1, 5)), (std::vector<Seen>{{"Given on the command line", "", "", {}}}));

    // Changes to the file later are seen by the next book, not this one.
    WriteFile(other, "BEGIN:VCARD\nEND:VCARD\n");
    // The book still has the contact it read at Construct, though the file now holds only an empty
    // card. The new book below reads that card and counts 0, because a card with nothing in it
    // makes no contact.
    EXPECT_EQ(book.GetContactCount(), 1);
    Addressbook later;
    ASSERT_EQ(later.Construct(nullptr), E_SUCCESS);
    EXPECT_EQ(later.GetContactCount(), 0);
    kv::social::SetContactsPath({});
}

TEST_F(AddressbookTest, PagesOfABigBookCarryTheirRecordIds) {
    std::string vcf;
    // Counting from 1 makes name, number and record id agree: the 601st card is Person 601 with
    // +1555100601 and record id 601, so a page can be checked from its first id alone.
    for (int i = 1; i <= 2000; ++i)
        vcf += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Person " + std::to_string(i) + "\r\nTEL;TYPE=CELL:+1555" +
               std::to_string(100000 + i) + "\r\nEND:VCARD\r\n";
    WriteFile(BookFile(), vcf);
    Addressbook book;
    ASSERT_EQ(book.Construct(nullptr), E_SUCCESS);
    ASSERT_EQ(book.GetContactCount(), 2000);

    struct Page {
        int page, count;
        RecordId firstId;
        int size;
    };
    // A page starts at (page - 1) * count + 1. Page 3 of 300 starts at 601; page 7 starts at 1801
    // and has only the 200 contacts left of 2000. A count of INT_MAX is cut to what the book
    // holds.
    const Page pages[] = {{1, 2000, 1, 2000}, {3, 300, 601, 300}, {7, 300, 1801, 200}, {2000, 1, 2000, 1},
                          {1, INT_MAX, 1, 2000}};
    for (const Page& p : pages) {
        SCOPED_TRACE("page " + std::to_string(p.page) + " of " + std::to_string(p.count));
        std::vector<RecordId> ids;
        const std::vector<Seen> seen = Take(book.GetContactsN(p.page, p.count), &ids);
        ASSERT_EQ(static_cast<int>(seen.size()), p.size);
        // Ids run on without gaps inside a page, and they are positions in the whole book, not in
        // the page.
        for (int i = 0; i < p.size; ++i) ASSERT_EQ(ids[i], p.firstId + i);
        EXPECT_EQ(seen.front().display, "Person " + std::to_string(p.firstId));
        EXPECT_EQ(seen.back().phones, (std::vector<std::string>{"M:+1555" + std::to_string(100000 + ids.back())}));
    }
    // Page 8 of 300 would start at 2101, past the last contact. For INT_MAX pages of INT_MAX the
    // start does not fit an int, and the answer must still be no contacts.
    for (auto [page, count] : {std::pair{8, 300}, {INT_MAX, INT_MAX}, {2001, 1}}) {
        EXPECT_EQ(book.GetContactsN(page, count), nullptr);
        EXPECT_EQ(GetLastResult(), E_SUCCESS) << "past the end: no contacts";
    }
    // Pages and counts begin at 1. Zero or less is a caller's mistake with its own error, unlike a
    // page past the end.
    for (auto [page, count] : {std::pair{0, 10}, {1, 0}, {-1, 5}}) {
        EXPECT_EQ(book.GetContactsN(page, count), nullptr);
        EXPECT_EQ(GetLastResult(), E_INVALID_ARG);
    }
}

TEST_F(AddressbookTest, SearchFindsNamesContainingTheTextInAnyCase) {
    // The added card becomes the eleventh contact. It brings a sharp s for the case folding rows
    // and a second name that contains "ann".
    WriteFile(BookFile(), kvtest::ReadAll(fs::path(KV_SOURCE_DIR) / "examples" / "contacts.vcf") + "BEGIN:VCARD\nFN:Joanna Bo\xc3\x9f\nTEL:+15550120\nEND:VCARD\n");
    Addressbook book;
    ASSERT_EQ(book.Construct(nullptr), E_SUCCESS);

    struct Search {
        const char* text;
        std::vector<std::string> names;
    };
    // The text may stand anywhere in a name, so "ann" finds Ann Becker and Joanna, and hits come
    // in book order. Accents count, in composed or decomposed form: "sea" plus U+0301 and "n"
    // finds Seán, but with the mark after the e it finds nothing. That literal is split because
    // its "a" would otherwise be read as a hex digit of the escape.
    const Search searches[] = {
        {"Bo", {"Bob Okafor", "Boris Petrov", "Joanna Bo\xc3\x9f"}},
        {"ann", {"Ann Becker", "Joanna Bo\xc3\x9f"}},
        {"BOSS", {"Joanna Bo\xc3\x9f"}},                                    // ß folds to ss
        {"SE\xc3\x81N", {"Se\xc3\xa1n O'Brien"}},                           // SEÁN
        {"sea\xcc\x81n o'", {"Se\xc3\xa1n O'Brien"}},                       // a decomposed á
        {"se\xcc\x81" "an", {}},                                            // é is not á
        {"\xd1\x81\xd0\xbc\xd0\xb8\xd1\x80", {"\xd0\x9e\xd0\xbb\xd1\x8c\xd0\xb3\xd0\xb0 \xd0\xa1\xd0\xbc\xd0\xb8\xd1"
                                              "\x80\xd0\xbd\xd0\xbe\xd0\xb2\xd0\xb0"}},  // смир
        {"\xe7\x8e\x8b", {"\xe7\x8e\x8b\xe8\x8a\xb3"}},                     // 王
        {"nobody", {}},
        {"\xff", {}},
    };
    for (const Search& s : searches) {
        SCOPED_TRACE(s.text);
        std::vector<RecordId> ids;
        std::vector<std::string> names;
        for (const Seen& seen : Take(book.SearchContactsByNameN(String::FromUtf8(s.text)), &ids))
            names.push_back(seen.display);
        EXPECT_EQ(names, s.names);
        // Holds for the rows without a hit too: finding nobody is a success.
        EXPECT_EQ(GetLastResult(), E_SUCCESS);
    }

    // A result holds the same record as the book, with its numbers.
    std::vector<RecordId> ids;
    // Bob is the only hit but keeps record id 2, his place in the book, so an id from a search
    // means the same contact as one from a page.
    const std::vector<Seen> bob = Take(book.SearchContactsByNameN("okafor"), &ids);
    ASSERT_EQ(bob.size(), 1u);
    EXPECT_EQ(ids, (std::vector<RecordId>{2}));
    EXPECT_EQ(bob[0], (Seen{"Bob Okafor", "Bob", "Okafor", {"M:+15550102"}}));
    EXPECT_EQ(book.GetContactCount(), 11) << "searching leaves the book as it was";
}

TEST_F(AddressbookTest, ContactValuesAreNewObjectsForTheCaller) {
    WriteFile(BookFile(), "BEGIN:VCARD\nN:Okafor;Bob;;;\nFN:Bob Okafor\nTEL;CELL:+15550102\nEND:VCARD\n");
    Addressbook book;
    ASSERT_EQ(book.Construct(nullptr), E_SUCCESS);
    IList* page = book.GetContactsN(1, 1);
    ASSERT_NE(page, nullptr);
    // Borrowed from the page, which owns the contact. It must not be deleted alone, and is good
    // only until page->RemoveAll(true).
    auto* bob = dynamic_cast<Contact*>(page->GetAt(0));
    ASSERT_NE(bob, nullptr);
    EXPECT_EQ(bob->GetRecordId(), 1);
    EXPECT_EQ(bob->GetRecordType(), RECORD_TYPE_CONTACT);
    // Starts with text so the test can tell an emptied String from one left untouched: a property
    // the contact lacks succeeds and overwrites it with nothing.
    String nick = "unchanged";
    EXPECT_EQ(bob->GetValue(CONTACT_PROPERTY_ID_NICK_NAME, nick), E_SUCCESS);
    EXPECT_EQ(nick, String());
    // A value outside the enumeration is an error, while a known property without a value is not.
    EXPECT_EQ(bob->GetValue(static_cast<ContactPropertyId>(99), nick), E_INVALID_ARG);

    // A known kind with no values gives an empty list, not null, and the caller still has to
    // delete it. An unknown kind, below, gives null and an invalid argument.
    IList* emails = bob->GetValuesN(CONTACT_MPROPERTY_ID_EMAILS);
    ASSERT_NE(emails, nullptr);
    EXPECT_EQ(emails->GetCount(), 0);
    delete emails;
    EXPECT_EQ(bob->GetValuesN(static_cast<ContactMultiPropertyId>(7)), nullptr);
    EXPECT_EQ(GetLastResult(), E_INVALID_ARG);

    // The page outlives the book, and each call gives fresh numbers.
    IList* first = bob->GetValuesN(CONTACT_MPROPERTY_ID_PHONE_NUMBERS);
    // Asked for while the first list is still alive, so two different addresses really mean two
    // objects and not one address used again.
    IList* second = bob->GetValuesN(CONTACT_MPROPERTY_ID_PHONE_NUMBERS);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->GetAt(0), second->GetAt(0));
    first->RemoveAll(true);
    delete first;
    // Read after the first list and its numbers are gone, which shows that the second list shares
    // nothing with it.
    EXPECT_EQ(dynamic_cast<PhoneNumber*>(second->GetAt(0))->GetPhoneNumber(), String("+15550102"));
    second->RemoveAll(true);
    delete second;
    page->RemoveAll(true);
    delete page;
}

}  // namespace

// A big file is read a block at a time: a line, a folded line or a CR LF
// pair split by the end of a block reads as if the file were read whole.
TEST(AddressbookBlocks, ALineSplitByTheEndOfABlockReadsWhole) {
    // Blocks are 64 KiB; the padding moves the first boundary inside the card
    // that spans it across every one of its bytes.
    constexpr std::size_t kBlock = 64 * 1024;
    // For i = 1005 the card reads Person1005 and +15552005. The name is folded before its digits,
    // so a block can also end inside a fold. Numbers stay at four digits for all cards made here,
    // which keeps the cards equally long: 80 bytes with CR LF, 74 with a single byte.
    const auto card = [](const std::string& eol, int i) {
        // 3.0 folds: the continuation's leading space goes.
        return "BEGIN:VCARD" + eol + "VERSION:3.0" + eol + "FN:Person" + eol + " " + std::to_string(i) + eol +
               "TEL;TYPE=CELL:+1555" + std::to_string(1000 + i) + eol + "END:VCARD" + eol;
    };
    TestDevice dev;
    for (const std::string eol : {"\r\n", "\n", "\r"}) {
        const std::size_t cardSize = card(eol, 1000).size();
        // One more byte of padding moves the cards one byte on against the block's end. As many
        // shifts as a card has bytes bring the boundary to every position within a card.
        for (std::size_t shift = 0; shift < cardSize; ++shift) {
            SCOPED_TRACE(testing::Message() << "line end " << eol.size() << " byte(s), boundary shifted " << shift);
            // Outside any card a line is skipped.
            std::string text = "X-PAD:" + std::string(shift, 'x') + eol;
            // Cards are added until the text runs at least two card lengths past the first block,
            // so the card over the boundary is complete and another whole one follows it. That
            // shows reading goes on properly afterwards.
            int cards = 0;
            while (text.size() < kBlock + 2 * cardSize) text += card(eol, 1000 + cards++);
            WriteFile(dev.DataDir() / "contacts.vcf", text);
            Addressbook book;
            ASSERT_EQ(book.Construct(nullptr), E_SUCCESS);
            ASSERT_EQ(book.GetContactCount(), cards);
            const std::vector<Seen> seen = Take(book.GetContactsN(1, cards));
            for (int i = 0; i < cards; ++i) {
                // The card at index i was made with 1000 + i, and card() adds 1000 again for the
                // number: index 5 gives Person1005 and +15552005.
                const Seen want{"Person" + std::to_string(1000 + i), "", "", {"M:+1555" + std::to_string(2000 + i)}};
                ASSERT_EQ(seen[i], want) << "card " << i;
            }
        }
    }
}
