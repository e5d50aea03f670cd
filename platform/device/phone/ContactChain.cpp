#include "device/phone/ContactChain.h"

#include "core/Runtime.h"
#include "device/ContactFile.h"
#ifdef KV_HAVE_EDS
#include "device/phone/EdsContactSource.h"
#endif

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace kv::phone {

namespace {

// The extension is compared in lower case, so ANNA.VCF counts. The unsigned char parameter matters
// because tolower is undefined for negative values.
bool IsCardFile(const fs::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".vcf" || ext == ".vcard";
}

}  // namespace

std::string ContactChain::DefaultCardFolder() {
    // A variable set to nothing counts as unset. With neither set the result is empty, which
    // ReadFolder takes as no folder.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/kpeoplevcard";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/kpeoplevcard";
    return {};
}

std::unique_ptr<IContactSource> ContactChain::DefaultEds() {
#ifdef KV_HAVE_EDS
    return std::make_unique<EdsContactSource>();
#else
    return nullptr;
#endif
}

ContactChain::ContactChain(std::string contactsFile, std::string dataDir, std::string cardFolder,
                           std::unique_ptr<IContactSource> eds)
    : file_(std::move(contactsFile)),
      dataDir_(std::move(dataDir)),
      folder_(std::move(cardFolder)),
      eds_(std::move(eds)) {}

std::string ContactChain::Shown(const std::string& path) const {
    // With dataDir_ "/d", "/d/contacts.vcf" is shown as "contacts.vcf", while "/e/a.vcf" becomes
    // "../e/a.vcf" and is therefore shown whole.
    const fs::path rel = fs::path(path).lexically_relative(dataDir_);
    if (!dataDir_.empty() && !rel.empty() && *rel.begin() != "..") return rel.string();
    return path;
}

IContactSource::Status ContactChain::ReadFolder(std::string& vcards, bool& present) {
    std::error_code ec;
    // Set apart from the status so that Read can tell a missing folder from an empty one, which is
    // Ok with no cards.
    present = !folder_.empty() && fs::is_directory(folder_, ec);
    if (!present) return Status::None;
    std::vector<fs::path> cards;
    for (const auto& entry : fs::directory_iterator(folder_, ec))
        if (IsCardFile(entry.path()) && entry.is_regular_file(ec)) cards.push_back(entry.path());
    // Directory order is unspecified; sorting gives the same text for the same files.
    std::sort(cards.begin(), cards.end());
    auto& log = Runtime::Get().log;
    for (const fs::path& card : cards) {
        // New for each card, so whatever a failed read leaves here never reaches vcards.
        std::string text;
        const Status s = ReadContactFile(card.string(), text);
        if (s != Status::Ok) {
            log.Write("contacts_error", "\"path\":" + EventLog::Quote(card.string()) +
                                            ",\"error\":" + EventLog::Quote(s == Status::Denied ? "denied" : "unreadable"));
            continue;
        }
        // A UTF-8 byte order mark would otherwise end up in the middle of the joined text.
        if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
        vcards += text;
        // Without the break, a last line "END:VCARD" and the next card's "BEGIN:VCARD" would run
        // together into one line.
        if (!text.empty() && text.back() != '\n' && text.back() != '\r') vcards += "\r\n";
    }
    return Status::Ok;
}

IContactSource::Status ContactChain::Read(std::string& vcards) {
    auto& log = Runtime::Get().log;
    auto used = [&](const std::string& source, Status s) {
        log.Write("contacts", "\"source\":" + EventLog::Quote(source));
        return s;
    };
    // Given on the command line: that file and no other, as on every device;
    // one that is not there is a fault to tell.
    if (!file_.empty()) {
        const Status s = ReadContactFile(file_, vcards);
        if (s != Status::None) return used(Shown(file_), s);
        std::fprintf(stderr, "kelvora: cannot read the address book %s: no such file\n", file_.c_str());
        log.Write("contacts", "\"path\":" + EventLog::Quote(file_) + ",\"ok\":false,\"reason\":\"no such file\"");
        return Status::Missing;
    }
    std::vector<std::string> tried;
    if (!dataDir_.empty()) {
        const std::string book = dataDir_ + "/contacts.vcf";
        const Status s = ReadContactFile(book, vcards);
        if (s != Status::None) return used(Shown(book), s);
        tried.push_back(Shown(book));
    }
    bool present = false;
    const Status s = ReadFolder(vcards, present);
    if (present) return used(folder_, s);
    if (!folder_.empty()) tried.push_back(folder_);
    // It tells its own failure. A book that is there but cannot be read is
    // not an empty one: the picker must not take its silence for "nobody".
    bool edsFailed = false;
    if (eds_) {
        std::string cards;
        if (eds_->Read(cards) == Status::Ok) {
            vcards += cards;
            return used("eds", Status::Ok);
        }
        tried.push_back("eds");
        edsFailed = true;
    }
    std::string list = "[";
    for (std::size_t i = 0; i < tried.size(); ++i) {
        if (i) list += ',';
        list += EventLog::Quote(tried[i]);
    }
    log.Write("contacts", "\"source\":\"\",\"tried\":" + list + "]");
    return edsFailed ? Status::Failed : Status::None;
}

}  // namespace kv::phone
