// Where texts are written when there is no radio: the data folder's
// outbox.jsonl, set afresh with each install (none without a data folder).
#pragma once

#include <string>

namespace kv::messaging {

const std::string& OutboxPath();
void SetOutboxPath(std::string path);

}  // namespace kv::messaging
