/*
 * Holds one process-wide path; the returned reference shows whatever SetContactsPath stored last.
 */
#include "social/ContactsPath.h"

#include <utility>

namespace kv::social {

namespace {
std::string g_contactsPath;
}  // namespace

const std::string& ContactsPath() { return g_contactsPath; }
void SetContactsPath(std::string path) { g_contactsPath = std::move(path); }

}  // namespace kv::social
