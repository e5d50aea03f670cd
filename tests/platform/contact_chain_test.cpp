// The phone's address book chain: the --contacts file, else the data
// folder's contacts.vcf, else the kpeoplevcard folder; with temporary folders.
#include "device/phone/ContactChain.h"
#include "support/ScopedEnv.h"
#include "support/TestDevice.h"

#include <osp/social.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace Osp::Base;
using namespace Osp::Base::Collection;
using namespace Osp::Social;
using Names = std::vector<std::string>;

namespace {

// The last argument lets a card end without a line break, to test how neighbouring files are
// joined.
std::string Card(const std::string& name, const std::string& tel, const char* end = "\r\n") {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name + "\r\nTEL;TYPE=CELL:" + tel + "\r\nEND:VCARD" + end;
}

// Binary mode keeps the CRLF bytes as given. The stream is a temporary, so the file is flushed and
// closed when the statement ends, before a chain reads it.
void Write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

class ContactChainTest : public testing::Test {
protected:
    // The book's display names through the real address book.
    Names Book(kv::phone::ContactChain& chain, result expect = E_SUCCESS) {
        // The address book gets its contacts through the runtime's device, so the chain must be
        // installed before Construct. It is taken out again below because the chain belongs to the
        // calling test. A failed EXPECT_EQ does not return, so that step is still reached.
        kv::Runtime::Get().device.contacts = &chain;
        Addressbook book;
        EXPECT_EQ(book.Construct(nullptr), expect);
        Names names;
        // Asks for the first page with the full count as page size; an empty book skips the
        // request.
        IList* list = book.GetContactCount() ? book.GetContactsN(1, book.GetContactCount()) : nullptr;
        for (int i = 0; list && i < list->GetCount(); ++i) {
            String v;
            static_cast<const Contact*>(list->GetAt(i))->GetValue(CONTACT_PROPERTY_ID_DISPLAY_NAME, v);
            names.push_back(v.ToUtf8());
        }
        // Deleting a list leaves its elements alive, so the contacts have to be deleted through it
        // first.
        if (list) list->RemoveAll(true);
        delete list;
        kv::Runtime::Get().device.contacts = nullptr;
        return names;
    }
    std::string LastSource() {
        // A test may read the book several times, so the newest line is the one that describes the
        // last read.
        auto lines = dev.LogLines("contacts");
        return lines.empty() ? "" : lines.back();
    }
    // Must stay ahead of the two paths, which are initialised from it in declaration order.
    kvtest::TestDevice dev;
    fs::path data = dev.DataDir();
    fs::path folder = dev.DataDir() / "xdg/kpeoplevcard";
};

TEST_F(ContactChainTest, EachSourceInTurn) {
    // Files are written out of order, yet Ann is expected first. Her card has no final line break,
    // so plain joining would run END:VCARD into the next BEGIN:VCARD. The upper-case extension
    // counts, while the text file and the directory named like a card are passed over.
    Write(folder / "b.vcf", Card("Bea", "+15550102"));
    Write(folder / "a.vcf", "\xEF\xBB\xBF" + Card("Ann", "+15550101", ""));  // BOM, no final line break
    Write(folder / "c.VCF", Card("Cy", "+15550103"));
    Write(folder / "notes.txt", Card("Not a card file", "+1"));
    fs::create_directories(folder / "d.vcf");  // a folder, not a card

    kv::phone::ContactChain fromFolder("", data.string(), folder.string());
    EXPECT_EQ(Book(fromFolder), (Names{"Ann", "Bea", "Cy"}));
    EXPECT_NE(LastSource().find("\"source\":\"" + folder.string() + "\""), std::string::npos) << LastSource();

    // The data folder's book comes first, named inside the data folder.
    Write(data / "contacts.vcf", Card("Dee", "+15550104"));
    // The same chain object now answers differently, so sources are looked up on each read, not
    // fixed at construction.
    EXPECT_EQ(Book(fromFolder), Names{"Dee"});
    EXPECT_NE(LastSource().find("\"source\":\"contacts.vcf\""), std::string::npos) << LastSource();

    // A file given on the command line is the only source, missing or not.
    const fs::path given = data / "given/book.vcf";
    kv::phone::ContactChain fromFile(given.string(), data.string(), folder.string());
    testing::internal::CaptureStderr();
    // Dee's book and the card folder both exist at this point, but neither replaces the missing
    // file.
    EXPECT_EQ(Book(fromFile, E_FILE_NOT_FOUND), Names{});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kelvora: cannot read the address book " + given.string() + ": no such file\n");
    Write(given, Card("Eve", "+15550105"));
    EXPECT_EQ(Book(fromFile), Names{"Eve"});
    EXPECT_NE(LastSource().find("\"source\":\"given/book.vcf\""), std::string::npos) << LastSource();
}

TEST_F(ContactChainTest, NoSourceIsAnEmptyBookAndNamesWhatWasTried) {
    kv::phone::ContactChain chain("", data.string(), folder.string());
    EXPECT_EQ(Book(chain), Names{});
    // Neither place exists here, so the source is empty and both are listed in the order they were
    // tried.
    EXPECT_NE(LastSource().find("\"source\":\"\",\"tried\":[\"contacts.vcf\",\"" + folder.string() + "\"]"),
              std::string::npos)
        << LastSource();
}

TEST_F(ContactChainTest, AnEmptyFolderAnswersWithAnEmptyBook) {
    // An existing folder without cards counts as an answer and is logged as the source, unlike a
    // missing one, which is just listed as tried.
    fs::create_directories(folder);
    kv::phone::ContactChain chain("", data.string(), folder.string());
    EXPECT_EQ(Book(chain), Names{});
    EXPECT_NE(LastSource().find("\"source\":\"" + folder.string() + "\""), std::string::npos) << LastSource();
}

TEST_F(ContactChainTest, ADataFolderBookThatCannotBeReadFailsInsteadOfFallingThrough) {
    // A directory under the book's name exists but cannot be read, which gives E_IO instead of
    // moving on to Ann's card.
    fs::create_directories(data / "contacts.vcf");  // not readable as a file
    Write(folder / "a.vcf", Card("Ann", "+15550101"));
    kv::phone::ContactChain chain("", data.string(), folder.string());
    EXPECT_EQ(Book(chain, E_IO), Names{});
}

// The last link (Evolution Data Server in a build with it), as a stand-in:
// asked only when nothing before it answers, and named like the others.
class LastLink : public kv::IContactSource {
public:
    // The chain takes ownership of the link, so the counter lives in the test and is reached by
    // reference.
    LastLink(Status status, std::string cards, int& reads) : status_(status), cards_(std::move(cards)), reads_(reads) {}
    Status Read(std::string& vcards) override {
        ++reads_;
        // Cards are added whatever the status, which lets a failing link leave text behind.
        vcards += cards_;
        return status_;
    }

private:
    Status status_;
    std::string cards_;
    int& reads_;
};

TEST_F(ContactChainTest, TheLastLinkAnswersOnlyWhenNothingBeforeItDoes) {
    using Status = kv::IContactSource::Status;
    int reads = 0;
    kv::phone::ContactChain chain("", data.string(), folder.string(),
                                  std::make_unique<LastLink>(Status::Ok, Card("Fay", "+15550106"), reads));
    EXPECT_EQ(Book(chain), Names{"Fay"});
    EXPECT_NE(LastSource().find("\"source\":\"eds\""), std::string::npos) << LastSource();
    Write(folder / "a.vcf", Card("Ann", "+15550101"));
    EXPECT_EQ(Book(chain), Names{"Ann"});
    // Two books were read but the link was asked once: the folder answered the second time.
    EXPECT_EQ(reads, 1);
}

// A book that is there but cannot be read is an unreadable book, not an
// empty one: the picker must not offer the stored contacts as gone from it.
TEST_F(ContactChainTest, ALastLinkThatFailsIsTriedAndTheBookIsUnreadable) {
    using Status = kv::IContactSource::Status;
    int reads = 0;
    // Whatever a failing link left behind is not taken for cards.
    kv::phone::ContactChain chain("", data.string(), folder.string(),
                                  std::make_unique<LastLink>(Status::Failed, Card("Half", "+1"), reads));
    EXPECT_EQ(Book(chain, E_IO), Names{});
    EXPECT_NE(LastSource().find("\"tried\":[\"contacts.vcf\",\"" + folder.string() + "\",\"eds\"]"),
              std::string::npos)
        << LastSource();
    EXPECT_EQ(reads, 1);
}

TEST(ContactChainFolder, FollowsXdgDataHome) {
    const kvtest::ScopedEnv xdg("XDG_DATA_HOME", "/tmp/kv-xdg");
    // Compares the path alone; the test does not create the folder.
    EXPECT_EQ(kv::phone::ContactChain::DefaultCardFolder(), "/tmp/kv-xdg/kpeoplevcard");
}

}  // namespace
