#include <osp/messaging.h>

#include "core/Runtime.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Osp::Messaging {

using namespace Osp::Base;

ISmsListener::~ISmsListener() = default;

// ---- recipients and message ----

result RecipientList::Add(RecipientType type, const String& recipient) {
    if (type != RECIPIENT_TYPE_TO && type != RECIPIENT_TYPE_CC && type != RECIPIENT_TYPE_BCC)
        return E_INVALID_ARG;
    if (recipient.IsEmpty()) return E_INVALID_ARG;
    items_.emplace_back(type, recipient);
    return E_SUCCESS;
}

int RecipientList::GetCount(RecipientType type) const {
    int n = 0;
    for (const auto& item : items_)
        if (item.first == type) ++n;
    return n;
}

std::vector<String> RecipientList::Get(RecipientType type) const {
    std::vector<String> out;
    for (const auto& item : items_)
        if (item.first == type) out.push_back(item.second);
    return out;
}

result SmsMessage::SetText(const String& text) {
    text_ = text;
    return E_SUCCESS;
}

// ---- sending ----

namespace {

std::string JsonArray(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ",";
        out += kv::EventLog::Quote(items[i]);
    }
    return out + "]";
}

// Appends one line to the outbox, whole or not at all.
result AppendWhole(const std::string& path, const std::string& line) {
    if (path.empty()) return E_IO;
    // Who was told what is the user's business alone.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return E_IO;
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return E_IO;
    }
    if ((st.st_mode & 077) != 0) ::fchmod(fd, st.st_mode & 07700);
    result r = E_SUCCESS;
    ssize_t n = ::write(fd, line.data(), line.size());
    if (n != static_cast<ssize_t>(line.size())) {
        int e = errno;
        r = (n >= 0 || e == ENOSPC || e == EFBIG || e == EDQUOT) ? E_STORAGE_FULL : E_IO;
        // A torn line would corrupt the outbox for every reader: take it back.
        if (n > 0 && ::ftruncate(fd, st.st_size) != 0) r = E_IO;
    } else if (::fsync(fd) != 0) {
        r = E_IO;
    }
    if (::close(fd) != 0 && r == E_SUCCESS) r = E_IO;
    return r;
}

// Why a send did not go out, for the log.
const char* FailureReason(result r) {
    switch (r) {
        case E_INVALID_ARG: return "no recipients";
        case E_STORAGE_FULL: return "storage full";
        default: return "outbox not writable";
    }
}

}  // namespace

SmsManager::SmsManager() = default;
SmsManager::~SmsManager() = default;

result SmsManager::Construct(const ISmsListener& listener) {
    if (alive_ || !kv::Runtime::Installed()) return E_INVALID_STATE;
    listener_ = const_cast<ISmsListener*>(&listener);
    alive_ = std::make_shared<SmsManager*>(this);
    return E_SUCCESS;
}

result SmsManager::Send(const SmsMessage& message, const RecipientList& recipients, bool saveToSentbox) {
    if (!alive_) return E_INVALID_STATE;
    auto& rt = kv::Runtime::Get();
    std::vector<std::string> to;
    for (const String& r : recipients.Get(RECIPIENT_TYPE_TO)) to.push_back(r.ToUtf8());
    std::string text = message.GetText().ToUtf8();
    const std::string toJson = JsonArray(to);
    const std::string textJson = kv::EventLog::Quote(message.GetText());
    rt.log.Write("sms", "\"to\":" + toJson + ",\"text\":" + textJson);

    // The job belongs to the loop, not to us: the send finishes even when the
    // manager (and the screen that made it) is gone; only the telling needs us.
    std::weak_ptr<SmsManager*> alive = alive_;
    std::string outbox = rt.outboxPath;
    rt.loop->Post([alive, to = std::move(to), text = std::move(text), toJson, textJson, outbox,
                   saveToSentbox] {
        auto& rt = kv::Runtime::Get();
        result r = E_INVALID_ARG;
        if (!to.empty()) {
            std::string line = "{\"t\":" + std::to_string(rt.loop->Now()) + ",\"to\":" + toJson +
                               ",\"text\":" + textJson + ",\"sentbox\":" + (saveToSentbox ? "true" : "false") +
                               "}\n";
            r = AppendWhole(outbox, line);
        }
        std::string outcome = std::string("\"ok\":") + (r == E_SUCCESS ? "true" : "false") +
                              ",\"result\":" + std::to_string(r);
        if (r != E_SUCCESS) outcome += ",\"reason\":" + kv::EventLog::Quote(FailureReason(r));
        rt.log.Write("sms_sent", outcome);
        if (r == E_SUCCESS && rt.device.observer) rt.device.observer->OnSmsSent(to, text);
        if (auto p = alive.lock()) (*p)->listener_->OnSmsMessageSent(r);
    });
    return E_SUCCESS;
}

}  // namespace Osp::Messaging
