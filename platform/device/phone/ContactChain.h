// The phone's address book: the --contacts file when one is given, else the
// data folder's contacts.vcf, else Plasma Mobile's one-vCard-per-contact
// folder ($XDG_DATA_HOME/kpeoplevcard), else Evolution Data Server (in a
// build with it). Each read logs the source used (`contacts`), or every
// source tried when none answers.
#pragma once

#include "device/Device.h"

#include <memory>
#include <string>

namespace kv::phone {

class ContactChain : public IContactSource {
public:
    // `eds`: the last link, Evolution Data Server's book (null: none).
    ContactChain(std::string contactsFile, std::string dataDir, std::string cardFolder = DefaultCardFolder(),
                 std::unique_ptr<IContactSource> eds = nullptr);
    Status Read(std::string& vcards) override;

    static std::string DefaultCardFolder();
    // Evolution Data Server's book when this build reads it, else null.
    static std::unique_ptr<IContactSource> DefaultEds();

private:
    // One card file after another, each ending in a line break; a card that
    // cannot be read is logged and the others still count.
    Status ReadFolder(std::string& vcards, bool& present);
    std::string Shown(const std::string& path) const;

    std::string file_;
    std::string dataDir_;
    std::string folder_;
    std::unique_ptr<IContactSource> eds_;
};

}  // namespace kv::phone
