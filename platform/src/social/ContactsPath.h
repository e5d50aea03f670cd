// The address book file the user named (--contacts); empty: the data
// folder's contacts.vcf. An install keeps it: the launcher names it first.
#pragma once

#include <string>

namespace kv::social {

const std::string& ContactsPath();
void SetContactsPath(std::string path);

}  // namespace kv::social
