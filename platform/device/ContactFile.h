// Reading a vCard file whole, with the outcomes the address book tells apart.
#pragma once

#include "device/Device.h"

#include <string>

namespace kv {

// Appends the file's text to `out`. A missing file is None (a phone without
// contacts is normal); a folder or a read error is Failed.
IContactSource::Status ReadContactFile(const std::string& path, std::string& out);

}  // namespace kv
