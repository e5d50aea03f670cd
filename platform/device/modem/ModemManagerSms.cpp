/*
 * Sends texts through ModemManager over D-Bus and reports first whether each was sent, then
 * whether it was delivered. Connecting leads to a search for a usable modem, and only when that
 * has settled does the queue move: a text is created, sent, its reference read back and its
 * message object deleted. A later status report is matched to the text by modem and reference.
 * GLib's replies and signals arrive on a private main context, so nothing moves unless Dispatch or
 * Wait runs it. Results go to the caller through the event loop, at the depth the text was sent
 * from.
 */
#include "device/modem/ModemManagerSms.h"

#include "core/Runtime.h"
#include "device/modem/ModemAnswers.h"

#include <gio/gio.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <vector>

namespace kv {

using namespace mm;

namespace {

// Device time a text may take from its turn to the modem's answer. A
// network that does not answer counts as no network.
constexpr std::int64_t kAnswerWithinMs = 30000;
// Real time device time waits for an answer (headless device).
constexpr auto kHoldAtMost = std::chrono::seconds(5);
constexpr guint32 kPduStatusReport = 3;

using RealClock = std::chrono::steady_clock;

}  // namespace

// Holds all state, so that GLib callbacks can carry a plain pointer to it. The destructor
// therefore has to collect outstanding replies before this goes away.
struct ModemManagerSms::Impl {
    // A text not yet answered for. `depth` is the loop depth at the time of sending, and `timer`
    // is 0 when no timer is running.
    struct Job {
        std::string number, text;
        Report report;
        int depth = 0;
        std::uint64_t timer = 0;
    };
    // A text the modem has sent and whose status report may still come. `since` also tells apart
    // texts on the same modem whose reference is not read yet.
    struct Awaited {
        std::string modem;
        guint32 ref = 0;  // 0 until read back from the sent message
        Report report;
        int depth = 0;
        RealClock::time_point since;
    };
    // Texts start only in Ready, which also covers the case that no modem can be used; `problem`
    // then says why.
    enum class Phase { Connecting, Looking, Ready };

    GMainContext* ctx = g_main_context_new();
    GCancellable* cancel = g_cancellable_new();
    GDBusConnection* conn = nullptr;
    std::vector<guint> subscriptions;
    Phase phase = Phase::Connecting;
    RealClock::time_point phaseSince = RealClock::now();
    // Set when a change is signalled during a search, so that however many signals come in, one
    // further search follows.
    bool lookAgain = false;
    std::string problem;  // why no text can go out now; empty: the modem is ready
    std::string modem;    // object path of the modem with Messaging
    std::deque<Job> queue;  // front: the text now with the modem
    bool started = false;   // the front job's calls have begun
    // Goes up when a job starts and again when it finishes. A callback that holds an older number
    // belongs to a job that is over and must not touch the front of the queue.
    std::uint64_t generation = 0;  // tells an abandoned job's late answers apart
    // With callSince, marks a Create or Send call under way, for Awaiting.
    bool inCall = false;
    RealClock::time_point callSince;
    std::vector<Awaited> awaited;
    std::map<std::pair<std::string, guint32>, guint32> earlyReports;  // (modem, ref) -> delivery state
    int outstanding = 0;  // replies GLib still owes us
    // Loop timers hold this weakly. The destructor resets it, so a timer that fires afterwards
    // finds nothing and returns.
    std::shared_ptr<Impl*> token = std::make_shared<Impl*>(this);  // for loop timers
    bool closing = false;
    bool announced = false;

    using Done = std::function<void(GVariant* reply, GError* error)>;
    // Made for each call and deleted in OnReply, which runs for cancelled calls as well.
    struct Pending {
        Impl* self;
        Done done;
    };

    // The reply and the error are released right after `done` returns, so a callback must copy
    // what it wants to keep. While closing, the count still goes down but `done` is not run, as it
    // could start new calls.
    static void OnReply(GObject* source, GAsyncResult* res, gpointer data) {
        auto* p = static_cast<Pending*>(data);
        GError* e = nullptr;
        GVariant* v = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &e);
        --p->self->outstanding;
        if (!p->self->closing) p->done(v, e);
        if (v) g_variant_unref(v);
        if (e) g_error_free(e);
        delete p;
    }

    // Starts a call and returns at once. GLib delivers the reply to the context that is the thread
    // default at this moment, hence the push and pop around it. G_MAXINT means no D-Bus timeout;
    // the timer set in Next limits how long a text waits. The call does not start ModemManager if
    // it is not running.
    void Call(const std::string& path, const char* iface, const char* method, GVariant* args, const char* replyType,
              Done done) {
        ++outstanding;
        g_main_context_push_thread_default(ctx);
        g_dbus_connection_call(conn, kService, path.c_str(), iface, method, args,
                               replyType ? G_VARIANT_TYPE(replyType) : nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                               G_MAXINT, cancel, &Impl::OnReply, new Pending{this, std::move(done)});
        g_main_context_pop_thread_default(ctx);
    }

    // ---- the bus and the modem ----

    void Connect() {
        // Only the address lookup is synchronous. If it fails, Settle records the reason and conn
        // stays null, so each text then fails with that reason.
        GError* e = nullptr;
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &e);
        if (!address) {
            Settle(std::string("no system bus: ") + (e ? e->message : "?"));
            if (e) g_error_free(e);
            return;
        }
        ++outstanding;
        g_main_context_push_thread_default(ctx);
        // A private connection rather than the shared one, so the destructor can close it without
        // disturbing other users of the bus.
        g_dbus_connection_new_for_address(
            address,
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, cancel, &Impl::OnConnected, this);
        g_main_context_pop_thread_default(ctx);
        g_free(address);
    }

    static void OnConnected(GObject*, GAsyncResult* res, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        --self->outstanding;
        GError* e = nullptr;
        GDBusConnection* c = g_dbus_connection_new_for_address_finish(res, &e);
        // The finish call above must run even when closing, as it hands over a connection or an
        // error that has to be released.
        if (self->closing) {
            if (c) g_object_unref(c);
            if (e) g_error_free(e);
            return;
        }
        if (!c) {
            self->Settle(std::string("no system bus: ") + PlainMessage(e));
            g_error_free(e);
            return;
        }
        self->conn = c;
        // Losing the bus would otherwise end the whole process.
        g_dbus_connection_set_exit_on_close(c, FALSE);
        // Subscribed before the first search, so a modem that appears in between is not missed.
        self->Subscribe();
        self->Look();
    }

    static void OnSignal(GDBusConnection*, const gchar*, const gchar* path, const gchar* iface, const gchar* signal,
                         GVariant* params, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        const std::string s = signal;
        // The service came or went, or an object gained or lost interfaces, so the choice of modem
        // may no longer hold.
        if (s == "NameOwnerChanged" || s == "InterfacesAdded" || s == "InterfacesRemoved") {
            self->Look();
        } else if (s == "PropertiesChanged") {
            // The modem's State moving (enabled, registered, failed): look again
            // only when the modem's fitness may have changed.
            const gchar* changedIface = nullptr;
            GVariant* changed = nullptr;
            g_variant_get(params, "(&s@a{sv}@as)", &changedIface, &changed, nullptr);
            // Only the presence of State counts. The new search reads the values afresh, and other
            // property changes cause no search.
            if (GVariant* state = g_variant_lookup_value(changed, "State", nullptr)) {
                g_variant_unref(state);
                self->Look();
            }
            g_variant_unref(changed);
        } else if (s == "Added") {
            const gchar* sms = nullptr;
            gboolean received = FALSE;
            g_variant_get(params, "(&ob)", &sms, &received);
            // Messages created here are announced as well, with `received` false; only received
            // ones can be status reports.
            if (received) self->ReadReport(path, sms);
        }
        (void)iface;
    }

    void Subscribe() {
        g_main_context_push_thread_default(ctx);
        // A null path matches every object. The last argument filters on the signal's first
        // string: the service name for NameOwnerChanged, the interface for PropertiesChanged.
        auto sub = [&](const char* sender, const char* iface, const char* member, const char* path,
                       const char* arg0) {
            subscriptions.push_back(g_dbus_connection_signal_subscribe(conn, sender, iface, member, path, arg0,
                                                                       G_DBUS_SIGNAL_FLAGS_NONE, &Impl::OnSignal,
                                                                       this, nullptr));
        };
        sub("org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus", kService);
        sub(kService, "org.freedesktop.DBus.ObjectManager", "InterfacesAdded", kRoot, nullptr);
        sub(kService, "org.freedesktop.DBus.ObjectManager", "InterfacesRemoved", kRoot, nullptr);
        sub(kService, "org.freedesktop.DBus.Properties", "PropertiesChanged", nullptr, kModemIface);
        sub(kService, kMessagingIface, "Added", nullptr, nullptr);
        g_main_context_pop_thread_default(ctx);
    }

    // Finds the modem that offers Messaging (ObjectManager, as mmcli does).
    void Look() {
        if (!conn) return;
        if (phase == Phase::Looking) {
            lookAgain = true;
            return;
        }
        phase = Phase::Looking;
        phaseSince = RealClock::now();
        Call(kRoot, "org.freedesktop.DBus.ObjectManager", "GetManagedObjects", nullptr, "(a{oa{sa{sv}}})",
             [this](GVariant* reply, GError* e) {
                 if (!reply) {
                     bool retry = false;
                     Settle(ModemErrorReason(RemoteName(e), PlainMessage(e), retry), {});
                 } else {
                     std::string path, why;
                     ChooseModem(reply, path, why);
                     Settle(why, path);
                 }
                 // Looked at after Settle has put the phase back to Ready; before that, Look would
                 // only set the flag again.
                 if (lookAgain) {
                     lookAgain = false;
                     Look();
                 }
             });
    }

    // Ends a search or a failed connection. An empty `why` means `path` can be used. Next is
    // called even when nothing changed, because texts may have queued up during the search.
    void Settle(const std::string& why, const std::string& path = {}) {
        // Repeated searches with the same result are neither logged nor printed; the first result
        // is announced in any case.
        const bool changed = !announced || why != problem || path != modem;
        phase = Phase::Ready;
        problem = why;
        modem = path;
        if (changed) Announce();
        Next();
    }

    void Announce() {
        announced = true;
        if (!Runtime::Installed()) return;
        Runtime::Get().log.Write("sms_modem", "\"modem\":" + EventLog::Quote(modem) +
                                                  (problem.empty() ? "" : ",\"problem\":" + EventLog::Quote(problem)));
        if (!problem.empty()) std::fprintf(stderr, "kelvora: SMS through ModemManager: %s\n", problem.c_str());
    }

    // ---- one text at a time, in the order given ----

    void Next() {
        // One text at a time, and none while the modem is in doubt. Send, Settle and Finish all
        // call this, so whichever event clears the last obstacle starts the text.
        if (queue.empty() || started || phase != Phase::Ready) return;
        started = true;
        const std::uint64_t gen = ++generation;
        // Finish calls Next again, so with a problem standing the whole queue fails, one text
        // after another, without a call to the modem.
        if (!problem.empty()) return Finish(gen, SmsOutcome{SmsOutcome::State::Failed, problem});
        Job& job = queue.front();
        if (Runtime::Installed()) {
            std::weak_ptr<Impl*> weak = token;
            // The limit runs in device time and covers Create and Send together. The callback sets
            // the timer to 0 before Finish, which would otherwise cancel the timer that is just
            // running.
            job.timer = Runtime::Get().loop->AddTimerAt(job.depth, kAnswerWithinMs, [weak, gen] {
                auto self = weak.lock();
                if (!self || (*self)->generation != gen) return;
                (*self)->queue.front().timer = 0;
                (*self)->Finish(gen, SmsOutcome{SmsOutcome::State::Failed, "the network did not answer", true});
            });
        }
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&b, "{sv}", "number", g_variant_new_string(job.number.c_str()));
        g_variant_builder_add(&b, "{sv}", "text", g_variant_new_string(job.text.c_str()));
        // Asks the network for the status report that ReadReport waits for.
        g_variant_builder_add(&b, "{sv}", "delivery-report-request", g_variant_new_boolean(TRUE));
        // Copied, because a new search may change `modem` before the replies arrive, and this
        // message belongs to the modem that created it.
        const std::string target = modem;
        Begin();
        Call(target, kMessagingIface, "Create", g_variant_new("(a{sv})", &b), "(o)",
             [this, gen, target](GVariant* reply, GError* e) {
                 if (gen != generation) return;
                 if (!reply) return Failed(gen, e);
                 const char* sms = nullptr;
                 g_variant_get(reply, "(&o)", &sms);
                 SendCreated(gen, target, sms);
             });
    }

    // Second half of a text's way, with its own fresh hold from Begin. `target` is the modem and
    // `sms` the message object it created.
    void SendCreated(std::uint64_t gen, const std::string& target, const std::string& sms) {
        Begin();
        Call(sms, kSmsIface, "Send", nullptr, nullptr, [this, gen, target, sms](GVariant* reply, GError* e) {
            if (!reply) {
                // The message is removed even if the job was given up meanwhile, but only a
                // current job is reported as failed.
                Delete(target, sms);
                if (gen == generation) Failed(gen, e);
                return;
            }
            if (gen != generation) return;
            // Taken from the front of the queue before Finish removes it. The reference is still 0
            // here.
            Awaited a{target, 0, queue.front().report, queue.front().depth, RealClock::now()};
            awaited.push_back(a);
            // The reference ties the network's status report to this text.
            Call(sms, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", kSmsIface, "MessageReference"),
                 "(v)", [this, target, sms, since = a.since](GVariant* r, GError*) {
                     // Deleted only now, since the reference is read from the message object
                     // itself. This happens whether or not the read succeeded.
                     Delete(target, sms);
                     for (auto it = awaited.begin(); it != awaited.end(); ++it) {
                         // Finds the very entry made above: same modem, same moment, reference
                         // still unread.
                         if (it->modem != target || it->since != since || it->ref != 0) continue;
                         guint32 ref = 0;
                         if (r) {
                             GVariant* v = nullptr;
                             g_variant_get(r, "(v)", &v);
                             if (g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32)) ref = g_variant_get_uint32(v);
                             g_variant_unref(v);
                         }
                         if (ref == 0) {
                             awaited.erase(it);  // no report can be matched
                         } else {
                             it->ref = ref;
                             // The status report may have overtaken this reply. Delivered then
                             // left its state in earlyReports, and it is settled here.
                             auto early = earlyReports.find({target, ref});
                             if (early != earlyReports.end()) {
                                 const guint32 state = early->second;
                                 earlyReports.erase(early);
                                 Delivered(target, ref, state);
                             }
                         }
                         // Needed after either branch, as both the erase and Delivered can remove
                         // entries and leave the iterator invalid.
                         break;
                     }
                 });
            // Sent is reported without waiting for the reference, so the next text can start at
            // once.
            Finish(gen, SmsOutcome{SmsOutcome::State::Sent});
        });
    }

    void Delete(const std::string& target, const std::string& sms) {
        Call(target, kMessagingIface, "Delete", g_variant_new("(o)", sms.c_str()), nullptr, [](GVariant*, GError*) {});
    }

    // Each call gets its own real-time hold: Create starts one and Send starts it anew.
    void Begin() {
        inCall = true;
        callSince = RealClock::now();
    }

    void Failed(std::uint64_t gen, GError* e) {
        SmsOutcome o{SmsOutcome::State::Failed};
        o.reason = ModemErrorReason(RemoteName(e), PlainMessage(e), o.retryable);
        Finish(gen, o);
    }

    // The single way out for a queued text, whether sent, failed or timed out. The generation
    // check lets whichever of answer and timer comes first win, and the other is dropped.
    void Finish(std::uint64_t gen, const SmsOutcome& o) {
        if (gen != generation || queue.empty()) return;
        // Moved out before the pop, since the report, depth and timer are still needed below.
        Job job = std::move(queue.front());
        queue.pop_front();
        started = false;
        inCall = false;
        ++generation;  // whatever the finished job still had in flight is ignored
        if (Runtime::Installed()) {
            EventLoop& loop = *Runtime::Get().loop;
            if (job.timer) loop.CancelTimer(job.timer);
            // Posted rather than called, so the caller's code does not run in the middle of a GLib
            // callback.
            loop.PostAt(job.depth, [report = job.report, o] { report(o); });
        }
        Next();
    }

    // ---- delivery reports: new received messages of PDU type status-report ----

    void ReadReport(const std::string& target, const std::string& sms) {
        Call(sms, "org.freedesktop.DBus.Properties", "GetAll", g_variant_new("(s)", kSmsIface), "(a{sv})",
             [this, target, sms](GVariant* reply, GError*) {
                 if (!reply) return;
                 GVariant* props = g_variant_get_child_value(reply, 0);
                 // The starting 0x100 lies above 0xff, so a report without a delivery state counts
                 // as unknown and not as delivered, which 0 would mean.
                 guint32 pdu = 0, ref = 0, state = 0x100;
                 g_variant_lookup(props, "PduType", "u", &pdu);
                 g_variant_lookup(props, "MessageReference", "u", &ref);
                 g_variant_lookup(props, "DeliveryState", "u", &state);
                 g_variant_unref(props);
                 if (pdu != kPduStatusReport) return;
                 bool ours = false;
                 // A text whose reference is not read yet might be the one meant, so reports are
                 // accepted while such a text exists. Others are left in place, as they may belong
                 // to another program.
                 for (const Awaited& a : awaited) ours = ours || (a.modem == target && (a.ref == ref || a.ref == 0));
                 if (!ours) return;
                 Delete(target, sms);
                 Delivered(target, ref, state);
             });
    }

    // Matches a state to a sent text. A final verdict posts the second report and drops the entry;
    // a temporary one keeps it, so a later report can still settle it.
    void Delivered(const std::string& target, guint32 ref, guint32 state) {
        for (auto it = awaited.begin(); it != awaited.end(); ++it) {
            if (it->modem != target || it->ref != ref) continue;
            const int verdict = DeliveryVerdict(state);
            if (verdict == 0) return;  // the network goes on trying
            SmsOutcome o{verdict > 0 ? SmsOutcome::State::Delivered : SmsOutcome::State::DeliveryFailed};
            if (verdict < 0) {
                char buf[80];
                std::snprintf(buf, sizeof buf, "the network could not deliver it (status 0x%02x)", state);
                o.reason = buf;
            }
            if (Runtime::Installed()) Runtime::Get().loop->PostAt(it->depth, [report = it->report, o] { report(o); });
            awaited.erase(it);
            return;
        }
        // Before its reference was read back: keep it for the match.
        earlyReports[{target, ref}] = state;
    }
};

// Returns before the connection stands; texts sent in the meantime wait in the queue.
ModemManagerSms::ModemManagerSms() : impl_(std::make_unique<Impl>()) { impl_->Connect(); }

// The order matters: callbacks are silenced first, then calls cancelled and their replies
// collected for up to two seconds, and only then are the connection and the context released.
// Texts still queued get no report.
ModemManagerSms::~ModemManagerSms() {
    Impl& m = *impl_;
    m.closing = true;
    m.token.reset();
    g_cancellable_cancel(m.cancel);
    // Let GLib hand back every reply it owes (cancelled now), so nothing leaks.
    const auto until = RealClock::now() + std::chrono::seconds(2);
    while (m.outstanding > 0 && RealClock::now() < until) Wait(20);
    if (m.conn) {
        for (guint id : m.subscriptions) g_dbus_connection_signal_unsubscribe(m.conn, id);
        g_dbus_connection_close_sync(m.conn, nullptr, nullptr);
        g_object_unref(m.conn);
    }
    // Runs what unsubscribing and closing have left on the context before it is released.
    while (g_main_context_iteration(m.ctx, FALSE)) {
    }
    g_object_unref(m.cancel);
    g_main_context_unref(m.ctx);
}

// Needs an installed Runtime, whose loop depth decides where the report will arrive. The text may
// start within this call, but its result is posted to the loop.
void ModemManagerSms::Send(const std::string& number, const std::string& text, Report report) {
    Impl& m = *impl_;
    EventLoop& loop = *Runtime::Get().loop;
    Impl::Job job{number, text, std::move(report), loop.Depth()};
    m.queue.push_back(std::move(job));
    m.Next();
}

void ModemManagerSms::Dispatch() {
    while (g_main_context_iteration(impl_->ctx, FALSE)) {
    }
}

// Tells a headless device to hold its clock. A search, a call and a missing status report each
// count for at most five real seconds, so a silent network cannot stop device time for good; after
// that the clock may reach the 30000 ms timer.
bool ModemManagerSms::Awaiting() const {
    const Impl& m = *impl_;
    const auto now = RealClock::now();
    if (m.phase != Impl::Phase::Ready && now - m.phaseSince < kHoldAtMost) return true;
    if (m.inCall && now - m.callSince < kHoldAtMost) return true;
    for (const auto& a : m.awaited)
        if (now - a.since < kHoldAtMost) return true;
    return false;
}

// Blocks until something happens on the context or the time is up. The timeout source is what ends
// the wait when the bus is silent; it is destroyed afterwards in case another source came first.
void ModemManagerSms::Wait(int realMs) {
    GSource* t = g_timeout_source_new(static_cast<guint>(realMs > 0 ? realMs : 0));
    g_source_set_callback(t, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(t, impl_->ctx);
    g_main_context_iteration(impl_->ctx, TRUE);
    g_source_destroy(t);
    g_source_unref(t);
    Dispatch();
}

// True while a search or a queued text is open, or a text sent less than ten minutes ago still
// lacks its final report.
bool ModemManagerSms::Busy() const {
    const Impl& m = *impl_;
    if (m.phase != Impl::Phase::Ready || !m.queue.empty()) return true;
    // A report the network has not sent within minutes may never come: it is
    // still matched whenever it does, but no longer worth waking up for.
    const auto now = RealClock::now();
    for (const auto& a : m.awaited)
        if (now - a.since < std::chrono::minutes(10)) return true;
    return false;
}

}  // namespace kv
