/*
 * Sends texts through ModemManager and tells what became of them: sent, failed, delivered or
 * undeliverable. Impl lives on the event loop with the callers' reports and time limits, Modem on
 * the worker thread with the bus, and they pass each other tasks and text ids. A text goes from
 * Send through Add and Start to Create, SendCreated and ReferenceRead, then waits in `awaited` for
 * a status report, which Delivered matches by modem and reference. Look and Settle keep track of
 * the usable modem, and texts that come before it is known wait for Settle.
 */
#include "device/modem/ModemManagerSms.h"

#include "core/Outside.h"
#include "core/Runtime.h"
#include "device/modem/ModemAnswers.h"
#include "device/phone/BusWorker.h"

#include <gio/gio.h>

#include <cstdio>
#include <map>
#include <vector>

namespace kv {

using namespace mm;
using phone::BusError;
using phone::BusPeer;

namespace {

// Device time a text may take from its send to the modem's answer. A
// network that does not answer counts as no network.
constexpr std::int64_t kAnswerWithinMs = 30000;
// Real time device time waits for an answer (headless device).
constexpr int kHoldMs = 5000;
constexpr guint32 kPduStatusReport = 3;

BusPeer At(const std::string& path, const char* iface) { return {kService, path, iface}; }

struct Heard {
    SmsOutcome o;
    bool last = false;  // nothing more will come for this text
};

}  // namespace

// The loop's side: each text's report, modal level and time limit.
struct ModemManagerSms::Impl {
    // `depth` is the loop's level at the time of Send, and the report is posted back at that
    // level. `timer` is 0 when none is running; `answered` is set with the first outcome told.
    struct Job {
        Report report;
        int depth = 0;
        std::uint64_t timer = 0;
        bool answered = false;
    };
    std::unique_ptr<phone::BusWorker> worker = std::make_unique<phone::BusWorker>();
    std::shared_ptr<Modem> modem;
    std::map<std::uint64_t, Job> jobs;
    std::uint64_t next = 0;
    std::shared_ptr<Impl*> token = std::make_shared<Impl*>(this);  // for timers and posted outcomes
    Ready ready;

    void Outcome(std::uint64_t id, const Heard& got);
    void Announce(const std::string& modemPath, const std::string& problem);
};

// Everything here is touched on the worker thread only.
struct ModemManagerSms::Modem : std::enable_shared_from_this<Modem> {
    struct Text {
        std::string number, text;
        outside::Call call = 0;
    };
    // A sent text whose status report is still to come. A match needs both `modem` and `ref`,
    // since two modems can give out the same reference.
    struct Awaited {
        std::uint64_t id;
        std::string modem;
        guint32 ref = 0;  // 0 until read back from the sent message
        outside::Call call = 0;
    };
    // Ready means the search has ended, with or without a modem; `problem` tells which. In the
    // other two phases new texts go to `waiting`.
    enum class Phase { Connecting, Looking, Ready };

    phone::BusWorker* worker = nullptr;
    std::weak_ptr<Impl*> loop;
    GDBusConnection* conn = nullptr;
    GCancellable* cancel = g_cancellable_new();
    std::vector<guint> subscriptions;
    Phase phase = Phase::Connecting;
    outside::Call looking = 0;  // holds device time while the modem is looked for
    bool lookAgain = false;
    bool announced = false;
    bool closing = false;
    std::string problem;  // why no text can go out now; empty: the modem is ready
    bool problemMendable = true;  // a later attempt may find it gone (a modem or daemon that comes)
    std::string path;     // object path of the modem with Messaging
    std::map<std::uint64_t, Text> sending;  // created or sent, not yet answered
    std::vector<std::uint64_t> waiting;     // come before the modem was known
    std::vector<Awaited> awaited;
    std::map<std::pair<std::string, guint32>, guint32> earlyReports;  // (modem, ref) -> delivery state

    ~Modem() { g_object_unref(cancel); }

    void Call(const std::string& at, const char* iface, const char* method, GVariant* args, const char* replyType,
              phone::Reply done) {
        // After Close, or without a bus, `done` is not called. The arguments may still be
        // floating, so a reference is taken and dropped to free them.
        if (closing || !conn) {
            if (args) g_variant_unref(g_variant_ref_sink(args));
            return;
        }
        // A reply is owed to this state even when the transport has gone.
        auto self = shared_from_this();
        // G_MAXINT means no time limit to GDBus; for a text the timer set in Send is the limit up
        // to its first outcome.
        phone::CallAsync(conn, At(at, iface), method, args, replyType, G_MAXINT, cancel,
                         [self, done = std::move(done)](GVariant* r, const BusError& e) { done(r, e); });
    }

    // To the loop: what became of text `id`, ending `call` (0: none).
    void Tell(std::uint64_t id, outside::Call call, const SmsOutcome& o, bool last) {
        Heard got{o, last};
        // The task reaches Impl through the weak token, so it does nothing once the destructor has
        // dropped that.
        auto task = [loop = loop, id, got] {
            if (auto self = loop.lock()) (*self)->Outcome(id, got);
        };
        if (call) outside::End(call, task);
        else outside::Post(task);
    }

    // ---- the bus and the modem ----

    void Connect() {
        std::string error;
        conn = worker->System(error);
        if (!conn) return Settle("no " + error);
        auto on = [this](const std::string& at, const std::string& member, GVariant* params) {
            OnSignal(at, member, params);
        };
        auto sub = [&](const char* sender, const char* iface, const char* member, const char* at, const char* arg0) {
            subscriptions.push_back(phone::Subscribe(conn, sender, iface, member, at, arg0, on));
        };
        // Subscribed before the first Look, so a modem that appears while the search runs sets
        // `lookAgain` and is not missed.
        sub("org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus", kService);
        sub(kService, "org.freedesktop.DBus.ObjectManager", "InterfacesAdded", kRoot, nullptr);
        sub(kService, "org.freedesktop.DBus.ObjectManager", "InterfacesRemoved", kRoot, nullptr);
        sub(kService, "org.freedesktop.DBus.Properties", "PropertiesChanged", nullptr, kModemIface);
        sub(kService, kMessagingIface, "Added", nullptr, nullptr);
        Look();
    }

    void Close() {
        // Set before the cancel: cancelled replies still run their handlers, and Call must refuse
        // what those would send next. With `sending` and `awaited` emptied below, they find no
        // text to report on either.
        closing = true;
        g_cancellable_cancel(cancel);
        for (guint id : subscriptions) g_dbus_connection_signal_unsubscribe(conn, id);
        subscriptions.clear();
        for (auto& [id, t] : sending) outside::End(t.call);
        for (const Awaited& a : awaited) outside::End(a.call);
        outside::End(looking);
        sending.clear();
        awaited.clear();
    }

    void OnSignal(const std::string& at, const std::string& member, GVariant* params) {
        if (closing) return;
        if (member == "NameOwnerChanged" || member == "InterfacesAdded" || member == "InterfacesRemoved") {
            Look();
        } else if (member == "PropertiesChanged") {
            // The modem's State moving (enabled, registered, failed): look again
            // only when the modem's fitness may have changed.
            GVariant* changed = nullptr;
            g_variant_get(params, "(&s@a{sv}@as)", nullptr, &changed, nullptr);
            if (GVariant* state = g_variant_lookup_value(changed, "State", nullptr)) {
                g_variant_unref(state);
                Look();
            }
            g_variant_unref(changed);
        } else if (member == "Added") {
            const gchar* sms = nullptr;
            gboolean received = FALSE;
            g_variant_get(params, "(&ob)", &sms, &received);
            // `received` is false for messages made on this side, such as those from Create; they
            // carry no report.
            if (received) ReadReport(at, sms);
        }
    }

    // Finds the modem that offers Messaging (ObjectManager, as mmcli does).
    void Look() {
        // One search at a time: however many signals come during it, they lead to one more search
        // after it, as its answer may already be out of date.
        if (phase == Phase::Looking) {
            lookAgain = true;
            return;
        }
        phase = Phase::Looking;
        // A hold already open, from the constructor or from the search being repeated, is kept, so
        // one hold spans them until Settle ends it.
        if (!looking) looking = outside::Begin(kHoldMs);
        Call(kRoot, "org.freedesktop.DBus.ObjectManager", "GetManagedObjects", nullptr, "(a{oa{sa{sv}}})",
             [this](GVariant* reply, const BusError& e) {
                 // Must leave Looking first, or the Look below would just set `lookAgain` again
                 // and no search would run.
                 phase = Phase::Ready;
                 if (lookAgain) {
                     lookAgain = false;
                     return Look();
                 }
                 if (!reply) {
                     bool retry = false;
                     const std::string why = ModemErrorReason(e.name, e.message, retry);
                     Settle(why, {}, retry);
                 } else {
                     std::string found, why;
                     bool lasting = false;
                     ChooseModem(reply, found, why, lasting);
                     Settle(why, found, !lasting);
                 }
             });
    }

    void Settle(const std::string& why, const std::string& found = {}, bool mendable = true) {
        // Compared before the fields are overwritten. The first result counts as a change whatever
        // it is, later ones only when the modem or the problem differs, so repeated signals cause
        // no repeated announcement.
        const bool changed = !announced || why != problem || found != path;
        phase = Phase::Ready;
        problem = why;
        problemMendable = mendable;
        path = found;
        announced = true;
        const outside::Call hold = looking;
        looking = 0;
        auto task = [loop = loop, why, found, changed] {
            if (auto self = loop.lock(); self && changed) (*self)->Announce(found, why);
        };
        if (hold) outside::End(hold, task);
        else if (changed) outside::Post(task);
        std::vector<std::uint64_t> ready;
        // With a problem set, Start fails these texts at once; otherwise each goes on to Create.
        // Ids forgotten while they waited are skipped there.
        ready.swap(waiting);
        for (std::uint64_t id : ready) Start(id);
    }

    // ---- every text at once ----

    void Add(std::uint64_t id, const std::string& number, const std::string& text, outside::Call call) {
        if (closing) return outside::End(call);
        // Entered here even when the text has to wait: this entry is what Forget removes and Start
        // looks for, so a waiting text that was given up on is not sent.
        sending[id] = Text{number, text, call};
        if (phase != Phase::Ready) return waiting.push_back(id);
        Start(id);
    }

    void Forget(std::uint64_t id) {
        // A call on its way is not cancelled; when its reply brings a message, the missing id
        // makes the handler delete that message. For an id already answered nothing happens.
        auto it = sending.find(id);
        if (it != sending.end()) {
            outside::End(it->second.call);
            sending.erase(it);
        }
    }

    void Start(std::uint64_t id) {
        auto it = sending.find(id);
        if (it == sending.end()) return;
        if (!problem.empty()) return Failed(id, SmsOutcome{SmsOutcome::State::Failed, problem, problemMendable});
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&b, "{sv}", "number", g_variant_new_string(it->second.number.c_str()));
        g_variant_builder_add(&b, "{sv}", "text", g_variant_new_string(it->second.text.c_str()));
        g_variant_builder_add(&b, "{sv}", "delivery-report-request", g_variant_new_boolean(TRUE));
        // A copy, since a Look may change `path` before the reply comes, and the message must be
        // deleted on the modem that made it.
        const std::string target = path;
        Call(target, kMessagingIface, "Create", g_variant_new("(a{sv})", &b), "(o)",
             [this, id, target](GVariant* reply, const BusError& e) {
                 if (!reply) return Failed(id, e);
                 const char* sms = nullptr;
                 g_variant_get(reply, "(&o)", &sms);
                 if (!sending.count(id)) return Delete(target, sms);  // given up on meanwhile
                 SendCreated(id, target, sms);
             });
    }

    void SendCreated(std::uint64_t id, const std::string& target, const std::string& sms) {
        Call(sms, kSmsIface, "Send", nullptr, nullptr, [this, id, target, sms](GVariant* reply, const BusError& e) {
            if (!reply) {
                Delete(target, sms);
                return Failed(id, e);
            }
            auto it = sending.find(id);
            if (it == sending.end()) return Delete(target, sms);
            // Kept aside because the entry is erased before Tell uses it. Begin below opens the
            // hold for the report before Tell ends this one, which leaves no gap between the two.
            const outside::Call call = it->second.call;
            sending.erase(it);
            // The status report usually follows within moments: wait for it
            // as for an answer.
            awaited.push_back(Awaited{id, target, 0, outside::Begin(kHoldMs)});
            // Not the last word: the loop keeps the job so that a delivery outcome can still
            // follow.
            Tell(id, call, SmsOutcome{SmsOutcome::State::Sent}, false);
            // The reference ties the network's status report to this text.
            Call(sms, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", kSmsIface, "MessageReference"),
                 "(v)", [this, id, target, sms](GVariant* r, const BusError&) {
                     // Deleted only after the read, because the message object goes with it, and
                     // also when the read failed.
                     Delete(target, sms);
                     ReferenceRead(id, target, r);
                 });
        });
    }

    void ReferenceRead(std::uint64_t id, const std::string& target, GVariant* r) {
        for (auto it = awaited.begin(); it != awaited.end(); ++it) {
            if (it->id != id) continue;
            guint32 ref = 0;
            if (r) {
                GVariant* v = nullptr;
                g_variant_get(r, "(v)", &v);
                if (g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32)) ref = g_variant_get_uint32(v);
                g_variant_unref(v);
            }
            if (ref == 0) {
                // No report can be matched.
                const outside::Call call = it->call;
                awaited.erase(it);
                // Sent was told before, so Outcome does not report it a second time; `last` makes
                // it erase the job.
                Tell(id, call, SmsOutcome{SmsOutcome::State::Sent}, true);
                return;
            }
            // Stored before Delivered is called, which searches by it. If the modem gave 17 and
            // the report for 17 came first, that report lies in `earlyReports` under (modem, 17),
            // is taken out and is handled now. Delivered may erase this entry, so `it` is not used
            // afterwards.
            it->ref = ref;
            auto early = earlyReports.find({target, ref});
            if (early != earlyReports.end()) {
                const guint32 state = early->second;
                earlyReports.erase(early);
                Delivered(target, ref, state);
            }
            return;
        }
    }

    void Delete(const std::string& target, const std::string& sms) {
        Call(target, kMessagingIface, "Delete", g_variant_new("(o)", sms.c_str()), nullptr,
             [](GVariant*, const BusError&) {});
    }

    void Failed(std::uint64_t id, const BusError& e) {
        SmsOutcome o{SmsOutcome::State::Failed};
        o.reason = ModemErrorReason(e.name, e.message, o.retryable);
        Failed(id, o);
    }

    void Failed(std::uint64_t id, const SmsOutcome& o) {
        auto it = sending.find(id);
        if (it == sending.end()) return;  // given up on meanwhile
        const outside::Call call = it->second.call;
        sending.erase(it);
        Tell(id, call, o, true);
    }

    // ---- delivery reports: new received messages of PDU type status-report ----

    void ReadReport(const std::string& target, const std::string& sms) {
        Call(sms, "org.freedesktop.DBus.Properties", "GetAll", g_variant_new("(s)", kSmsIface), "(a{sv})",
             [this, target, sms](GVariant* reply, const BusError&) {
                 if (!reply) return;
                 GVariant* props = g_variant_get_child_value(reply, 0);
                 // 0x100 stands for no state given: it is above 0xff, so DeliveryVerdict returns 0
                 // and the text goes on waiting.
                 guint32 pdu = 0, ref = 0, state = 0x100;
                 g_variant_lookup(props, "PduType", "u", &pdu);
                 g_variant_lookup(props, "MessageReference", "u", &ref);
                 g_variant_lookup(props, "DeliveryState", "u", &state);
                 g_variant_unref(props);
                 if (pdu != kPduStatusReport) return;
                 bool ours = false;
                 // An entry with `ref` 0 still waits for its reference, so the report may belong
                 // to it and is kept for ReferenceRead. A report that fits no awaited text is left
                 // on the modem.
                 for (const Awaited& a : awaited) ours = ours || (a.modem == target && (a.ref == ref || a.ref == 0));
                 if (!ours) return;
                 Delete(target, sms);
                 Delivered(target, ref, state);
             });
    }

    void Delivered(const std::string& target, guint32 ref, guint32 state) {
        for (auto it = awaited.begin(); it != awaited.end(); ++it) {
            if (it->modem != target || it->ref != ref) continue;
            // State 0x00 gives 1, delivered; 0x30 gives 0, and the entry stays for a later report;
            // 0x46 gives -1, and the reason names status 0x46.
            const int verdict = DeliveryVerdict(state);
            if (verdict == 0) {
                // The network goes on trying: no longer worth holding time for.
                outside::End(it->call);
                it->call = 0;
                return;
            }
            SmsOutcome o{verdict > 0 ? SmsOutcome::State::Delivered : SmsOutcome::State::DeliveryFailed};
            if (verdict < 0) {
                char buf[80];
                std::snprintf(buf, sizeof buf, "the network could not deliver it (status 0x%02x)", state);
                o.reason = buf;
            }
            const Awaited a = *it;
            awaited.erase(it);
            Tell(a.id, a.call, o, true);
            return;
        }
        // Before its reference was read back: keep it for the match.
        earlyReports[{target, ref}] = state;
    }
};

void ModemManagerSms::Impl::Outcome(std::uint64_t id, const Heard& got) {
    auto it = jobs.find(id);
    // The job goes with its last outcome, so whatever arrives after that is dropped.
    if (it == jobs.end()) return;
    Job& job = it->second;
    EventLoop& loop = *Runtime::Get().loop;
    // After the time limit only a later report counts: the first outcome was told.
    const bool first = !job.answered;
    if (first || got.o.state == SmsOutcome::State::Delivered || got.o.state == SmsOutcome::State::DeliveryFailed) {
        // The time limit covers the way to the first outcome; after Sent, no timer limits the wait
        // for a status report.
        if (job.timer) loop.CancelTimer(job.timer);
        job.timer = 0;
        job.answered = true;
        // Report and outcome are copied into the task, as the job may be erased below before the
        // task runs.
        loop.PostAt(job.depth, [report = job.report, o = got.o] { report(o); });
    }
    if (got.last) jobs.erase(it);
}

void ModemManagerSms::Impl::Announce(const std::string& modemPath, const std::string& problem) {
    if (!Runtime::Installed()) return;
    Runtime::Get().log.Write("sms_modem", "\"modem\":" + EventLog::Quote(modemPath) +
                                              (problem.empty() ? "" : ",\"problem\":" + EventLog::Quote(problem)));
    if (!problem.empty()) std::fprintf(stderr, "kelvora: SMS through ModemManager: %s\n", problem.c_str());
    // A modem fit to send (again): what waits for its next try can go now.
    if (problem.empty() && !modemPath.empty() && ready) ready();
}

// Called from Announce; a listener set after an announcement hears nothing until the modem or the
// problem changes.
void ModemManagerSms::SetReadyListener(Ready listener) { impl_->ready = std::move(listener); }

ModemManagerSms::ModemManagerSms() : impl_(std::make_unique<Impl>()) {
    auto modem = std::make_shared<Modem>();
    modem->worker = impl_->worker.get();
    modem->loop = impl_->token;
    // Opened before the worker gets its turn, so device time is held from construction on; the
    // first Look finds this hold and opens no other. The fields are filled in before Run hands the
    // state to the worker thread.
    modem->looking = outside::Begin(kHoldMs);
    impl_->modem = modem;
    impl_->worker->Run([modem] { modem->Connect(); });
}

ModemManagerSms::~ModemManagerSms() {
    Impl& m = *impl_;
    // The order matters: without the token, pending tasks and timers find no Impl. Close is queued
    // next, and the worker ends last because it still has to run it.
    m.token.reset();
    if (Runtime::Installed())
        for (auto& [id, job] : m.jobs)
            if (job.timer) Runtime::Get().loop->CancelTimer(job.timer);
    std::shared_ptr<Modem> modem = m.modem;
    m.worker->Run([modem] { modem->Close(); });
    m.worker.reset();  // runs the close, lets GLib hand back every reply it owes (cancelled), then stops
}

void ModemManagerSms::Send(const std::string& number, const std::string& text, Report report) {
    Impl& m = *impl_;
    EventLoop& loop = *Runtime::Get().loop;
    const std::uint64_t id = ++m.next;
    // The job is in place before the worker hears of the text, so even an immediate failure finds
    // it.
    Impl::Job& job = m.jobs[id];
    job.report = std::move(report);
    job.depth = loop.Depth();
    std::weak_ptr<Impl*> weak = m.token;
    std::shared_ptr<Modem> modem = m.modem;
    job.timer = loop.AddTimerAt(job.depth, kAnswerWithinMs, [weak, id] {
        auto self = weak.lock();
        if (!self) return;
        Impl& impl = **self;
        auto it = impl.jobs.find(id);
        if (it == impl.jobs.end()) return;
        // The timer has fired, so 0 keeps Outcome from cancelling it.
        it->second.timer = 0;
        std::shared_ptr<Modem> modem = impl.modem;
        // Makes the worker drop the text, so a Create reply that comes later leads to Delete and
        // not to Send.
        impl.worker->Run([modem, id] { modem->Forget(id); });
        impl.Outcome(id, Heard{SmsOutcome{SmsOutcome::State::Failed, "the network did not answer", true}, true});
    });
    // Opened here and not on the worker, so device time is already held while the task waits for
    // its turn there.
    const outside::Call call = outside::Begin(kHoldMs);
    m.worker->Run([modem, id, number, text, call] { modem->Add(id, number, text, call); });
}

}  // namespace kv
