#include <osp/messaging.h>

#include "core/Runtime.h"
#include "messaging/OutboxPath.h"
#include "messaging/OutboxSms.h"

#include <cerrno>
#include <memory>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kv::messaging {

namespace {
std::string g_outboxPath;
[[maybe_unused]] const bool g_enrolled = EnrolService({[](const Paths& paths) {
    g_outboxPath = paths.dataDir.empty() ? std::string() : paths.dataDir + "/outbox.jsonl";
}});
}  // namespace

const std::string& OutboxPath() { return g_outboxPath; }
void SetOutboxPath(std::string path) { g_outboxPath = std::move(path); }

}  // namespace kv::messaging

namespace Osp::Messaging {

using namespace Osp::Base;

ISmsListener::~ISmsListener() = default;
void ISmsListener::OnSmsRecipientsCounted(int, int) {}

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

constexpr std::int64_t kRetryEveryMs = 30000;
constexpr int kMaxRetries = 10;

kv::ISmsTransport& Transport() {
    static kv::OutboxSmsTransport outbox;
    kv::ISmsTransport* t = kv::Runtime::Get().device.sms;
    return t ? *t : outbox;
}

const char* StateName(kv::SmsOutcome::State s) {
    switch (s) {
        case kv::SmsOutcome::State::Sent: return "sent";
        case kv::SmsOutcome::State::Failed: return "failed";
        case kv::SmsOutcome::State::Delivered: return "delivered";
        case kv::SmsOutcome::State::DeliveryFailed: return "delivery-failed";
    }
    return "failed";
}

bool IsFirst(const kv::SmsOutcome& o) {
    return o.state == kv::SmsOutcome::State::Sent || o.state == kv::SmsOutcome::State::Failed;
}

}  // namespace

// One send of the application: the same text to each recipient, each with
// its own outcome. It belongs to the loop, not to the manager: each text's
// first outcome comes in even when the manager (and the screen that made it)
// is gone. Telling, sending again and waiting for delivery reports need the
// manager: they are the business of the response that sent.
struct SmsManager::Job {
    struct Recipient {
        std::string number;
        int attempt = 1;
        bool known = false;  // its first outcome is in
        kv::SmsOutcome first;
        std::uint64_t retryTimer = 0;  // its next try, while one is due
    };
    std::vector<Recipient> to;
    std::string text, toJson, textJson, outbox;
    bool sentbox = false;
    bool told = false;
    bool counted = false;
    std::uint64_t countTimer = 0;
    int depth = 0;
    std::weak_ptr<SmsManager*> manager;

    static void SendTo(const std::shared_ptr<Job>& job, std::size_t i) {
        Transport().SetReadyListener(RetryAllNow);
        Transport().Send(job->to[i].number, job->text,
                         [job, i](const kv::SmsOutcome& o) { job->OnOutcome(job, i, o); });
    }

    void OnOutcome(const std::shared_ptr<Job>& self, std::size_t i, const kv::SmsOutcome& o) {
        auto& rt = kv::Runtime::Get();
        Recipient& r = to[i];
        // A retry's outcome or a delivery report for a response that has
        // ended is nobody's any more.
        if (r.known && manager.expired()) return;
        const bool outboxIsNetwork = Transport().OutboxIsTheNetwork();
        // With no radio the outcome is the outbox line's, logged with it.
        if (!outboxIsNetwork) Log(r, o);
        if (!IsFirst(o)) return;
        const bool wasKnown = r.known;
        if (!r.known) {
            r.known = true;
            r.first = o;
        }
        // Worth trying again while the response that sent lives; the
        // application has heard the first outcome and hears nothing of the
        // retries.
        if (o.state == kv::SmsOutcome::State::Failed && o.retryable && r.attempt <= kMaxRetries &&
            !manager.expired()) {
            r.retryTimer = rt.loop->AddTimerAt(depth, kRetryEveryMs, [self, i] { self->Retry(self, i); });
            auto& retrying = Retrying();
            std::erase_if(retrying, [](const std::weak_ptr<Job>& j) { return j.expired(); });
            retrying.push_back(self);
        }
        if (!wasKnown) Progress();
    }

    void Retry(const std::shared_ptr<Job>& self, std::size_t i) {
        to[i].retryTimer = 0;
        if (manager.expired()) return;
        ++to[i].attempt;
        SendTo(self, i);
    }

    // Sends waiting for a next try, of responses that still live.
    static std::vector<std::weak_ptr<Job>>& Retrying() {
        static std::vector<std::weak_ptr<Job>> jobs;
        return jobs;
    }

    // The transport can send again: every text waiting for its next try goes
    // now (through the modem or SIM that came in), not up to half a minute on.
    static void RetryAllNow() {
        std::vector<std::weak_ptr<Job>> jobs;
        jobs.swap(Retrying());
        // The tries due are taken first: a try that fails at once is due again
        // only at its next timer, not in this round.
        std::vector<std::pair<std::shared_ptr<Job>, std::size_t>> due;
        for (const auto& weak : jobs) {
            auto job = weak.lock();
            if (!job) continue;
            for (std::size_t i = 0; i < job->to.size(); ++i) {
                if (job->to[i].retryTimer == 0) continue;
                kv::Runtime::Get().loop->CancelTimer(job->to[i].retryTimer);
                job->to[i].retryTimer = 0;
                due.emplace_back(job, i);
            }
        }
        for (auto& [job, i] : due) job->Retry(job, i);
    }

    void Progress() {
        const bool outboxIsNetwork = Transport().OutboxIsTheNetwork();
        bool anySent = false, allKnown = true;
        for (const Recipient& r : to) {
            allKnown = allKnown && r.known;
            anySent = anySent || (r.known && r.first.state == kv::SmsOutcome::State::Sent);
        }
        // One recipient reached is a message sent: the user hears so at once.
        if (!outboxIsNetwork && anySent && !told) Tell(E_SUCCESS, {});
        if (!allKnown) return;

        auto& rt = kv::Runtime::Get();
        std::string line = "{\"t\":" + std::to_string(rt.loop->Now()) + ",\"to\":" + toJson + ",\"text\":" +
                           textJson + ",\"sentbox\":" + (sentbox ? "true" : "false");
        if (!outboxIsNetwork) {
            line += ",\"recipients\":[";
            for (std::size_t i = 0; i < to.size(); ++i) {
                if (i) line += ",";
                line.append("{").append(Fields(to[i].number, to[i].first)).append("}");
            }
            line += "]";
        }
        const result written = AppendWhole(outbox, line + "}\n");
        result r = written;
        std::string reason = written == E_SUCCESS ? "" : FailureReason(written);
        if (outboxIsNetwork) {
            for (Recipient& rc : to) {
                if (written != E_SUCCESS) rc.first = kv::SmsOutcome{kv::SmsOutcome::State::Failed, FailureReason(written)};
                Log(rc, rc.first);
            }
        } else {
            if (written != E_SUCCESS) rt.log.Write("outbox_error", "\"result\":" + std::to_string(written));
            r = anySent ? E_SUCCESS : E_FAILURE;
            // None reached: the first recipient's reason stands for the send.
            reason = anySent ? "" : to.front().first.reason;
        }
        if (r == E_SUCCESS && rt.device.observer) {
            std::vector<std::string> numbers;
            for (const Recipient& rc : to) numbers.push_back(rc.number);
            rt.device.observer->OnSmsSent(numbers, text);
        }
        if (!told) Tell(r, reason);
        Count(false);
    }

    // How many were sent the text, for a sender that counts; with the wait
    // run out, who is still waiting goes to the log.
    void Count(bool waitRanOut) {
        if (counted) return;
        counted = true;
        auto& rt = kv::Runtime::Get();
        if (countTimer) rt.loop->CancelTimer(countTimer);
        countTimer = 0;
        int sent = 0;
        std::vector<std::string> pending;
        for (const Recipient& rc : to) {
            if (!rc.known) pending.push_back(rc.number);
            else if (rc.first.state == kv::SmsOutcome::State::Sent) ++sent;
        }
        const int total = static_cast<int>(to.size());
        if (waitRanOut)
            rt.log.Write("sms_pending", "\"numbers\":" + JsonArray(pending) + ",\"sent\":" + std::to_string(sent) +
                                            ",\"total\":" + std::to_string(total));
        if (auto p = manager.lock()) (*p)->listener_->OnSmsRecipientsCounted(sent, total);
    }

    static std::string Fields(const std::string& number, const kv::SmsOutcome& o) {
        std::string f = "\"number\":" + kv::EventLog::Quote(number) + ",\"state\":\"" + StateName(o.state) + "\"";
        if (!o.reason.empty()) f += ",\"reason\":" + kv::EventLog::Quote(o.reason);
        return f;
    }

    static void Log(const Recipient& r, const kv::SmsOutcome& o) {
        auto& rt = kv::Runtime::Get();
        rt.log.Write("sms_recipient", Fields(r.number, o) + ",\"attempt\":" + std::to_string(r.attempt));
        if (rt.device.observer) rt.device.observer->OnSmsRecipient(r.number, StateName(o.state), o.reason, r.attempt);
    }

    void Tell(result r, const std::string& reason) {
        told = true;
        std::string outcome =
            std::string("\"ok\":") + (r == E_SUCCESS ? "true" : "false") + ",\"result\":" + std::to_string(r);
        if (r != E_SUCCESS) outcome += ",\"reason\":" + kv::EventLog::Quote(reason);
        kv::Runtime::Get().log.Write("sms_sent", outcome);
        if (auto p = manager.lock()) (*p)->listener_->OnSmsMessageSent(r);
    }
};

SmsManager::SmsManager() = default;
SmsManager::~SmsManager() = default;

result SmsManager::Construct(const ISmsListener& listener) {
    if (alive_ || !kv::Runtime::Installed()) return E_INVALID_STATE;
    listener_ = const_cast<ISmsListener*>(&listener);
    alive_ = std::make_shared<SmsManager*>(this);
    return E_SUCCESS;
}

result SmsManager::SetCountWait(int ms) {
    if (ms < 0) return E_OUT_OF_RANGE;
    countWaitMs_ = ms;
    return E_SUCCESS;
}

result SmsManager::Send(const SmsMessage& message, const RecipientList& recipients, bool saveToSentbox) {
    if (!alive_) return E_INVALID_STATE;
    auto& rt = kv::Runtime::Get();
    auto job = std::make_shared<Job>();
    std::vector<std::string> numbers;
    for (const String& r : recipients.Get(RECIPIENT_TYPE_TO)) {
        numbers.push_back(r.ToUtf8());
        job->to.push_back(Job::Recipient{numbers.back()});
    }
    job->text = message.GetText().ToUtf8();
    job->toJson = JsonArray(numbers);
    job->textJson = kv::EventLog::Quote(message.GetText());
    job->sentbox = saveToSentbox;
    job->outbox = kv::messaging::OutboxPath();
    job->depth = rt.loop->Depth();
    job->manager = alive_;
    rt.log.Write("sms", "\"to\":" + job->toJson + ",\"text\":" + job->textJson);

    // Nobody to send to: nothing goes out, and the sender hears so after
    // Send has returned.
    if (job->to.empty()) {
        rt.loop->Post([job] {
            job->Tell(E_INVALID_ARG, FailureReason(E_INVALID_ARG));
            job->Count(false);
        });
        return E_SUCCESS;
    }
    if (countWaitMs_ > 0)
        job->countTimer = rt.loop->AddTimerAt(job->depth, countWaitMs_, [job] {
            job->countTimer = 0;
            job->Count(true);
        });
    // Handed over at once: the transport works on while a message box the
    // sender shows next is open; outcomes come back through the loop.
    for (std::size_t i = 0; i < job->to.size(); ++i) Job::SendTo(job, i);
    return E_SUCCESS;
}

}  // namespace Osp::Messaging
