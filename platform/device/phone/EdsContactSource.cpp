#include "device/phone/EdsContactSource.h"

#include "core/Runtime.h"
#include "device/phone/BusWorker.h"

#include <libebook/libebook.h>

#include <cstdio>

namespace kv::phone {

namespace {

// No wait for the book's backend to come online (-1; 0 would wait for ever):
// a local book never says it is, and a remote one serves the copy it keeps,
// which is all a picker needs. The caller's wait bounds the whole read.
constexpr guint32 kDoNotWaitOnline = static_cast<guint32>(-1);

std::string Message(const char* what, GError* e) {
    const BusError why = TakeError(e);
    return std::string(what) + ": " + (why.Failed() ? why.Text() : "unknown error");
}

struct Answer {
    bool ok = false;
    std::string vcards;
    std::string error;
};

}  // namespace

// Everything here is touched on the worker thread only.
struct EdsContactSource::Book {
    GDBusConnection* bus = nullptr;
    ESourceRegistry* registry = nullptr;
    EBookClient* client = nullptr;

    bool Open(GCancellable* cancel, std::string& error);
    bool Fetch(GCancellable* cancel, std::string& vcards, std::string& error);
    void Close();
    Answer Read(GCancellable* cancel);
};

bool EdsContactSource::Book::Open(GCancellable* cancel, std::string& error) {
    GError* e = nullptr;
    if (!bus) {
        // The library talks over GIO's shared session connection; one that
        // goes away must not end the application (as it does by default).
        bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancel, &e);
        if (!bus) {
            error = Message("no session bus", e);
            return false;
        }
        g_dbus_connection_set_exit_on_close(bus, FALSE);
    }
    if (!registry) {
        registry = e_source_registry_new_sync(cancel, &e);
        if (!registry) {
            error = Message("no source registry", e);
            return false;
        }
    }
    ESource* source = e_source_registry_ref_default_address_book(registry);
    if (!source) {
        // A registry with no sources at all is one that nothing serves (its
        // service is not installed or not running).
        GList* any = e_source_registry_list_sources(registry, nullptr);
        error = any ? "no address book in the source registry" : "no source registry on the session bus";
        g_list_free_full(any, g_object_unref);
        return false;
    }
    EClient* c = e_book_client_connect_sync(source, kDoNotWaitOnline, cancel, &e);
    if (!c) {
        const gchar* name = e_source_get_display_name(source);
        error = Message(("cannot open the address book \"" + std::string(name ? name : "") + "\"").c_str(), e);
    }
    g_object_unref(source);
    client = c ? E_BOOK_CLIENT(c) : nullptr;
    return client != nullptr;
}

bool EdsContactSource::Book::Fetch(GCancellable* cancel, std::string& vcards, std::string& error) {
    EBookQuery* query = e_book_query_any_field_contains("");
    gchar* sexp = e_book_query_to_string(query);
    e_book_query_unref(query);
    GSList* contacts = nullptr;
    GError* e = nullptr;
    const gboolean ok = e_book_client_get_contacts_sync(client, sexp, &contacts, cancel, &e);
    g_free(sexp);
    if (!ok) {
        error = Message("cannot read the address book", e);
        return false;
    }
    for (GSList* l = contacts; l; l = l->next) {
        gchar* card = e_vcard_to_string(E_VCARD(l->data), EVC_FORMAT_VCARD_30);
        vcards += card;
        vcards += "\r\n";
        g_free(card);
    }
    g_slist_free_full(contacts, g_object_unref);
    return true;
}

void EdsContactSource::Book::Close() {
    if (client) g_object_unref(client);
    if (registry) g_object_unref(registry);
    if (bus) g_object_unref(bus);
    client = nullptr;
    registry = nullptr;
    bus = nullptr;
}

Answer EdsContactSource::Book::Read(GCancellable* cancel) {
    Answer a;
    // A book kept open from an earlier read may have lost its service (it
    // was restarted): it is opened afresh once.
    for (int attempt = 0; attempt < 2 && !a.ok; ++attempt) {
        a.error.clear();
        a.vcards.clear();
        const bool wasOpen = client != nullptr;
        if (!client && !Open(cancel, a.error)) return a;
        a.ok = Fetch(cancel, a.vcards, a.error);
        if (a.ok || !wasOpen || g_cancellable_is_cancelled(cancel)) break;
        g_object_unref(client);
        client = nullptr;
    }
    return a;
}

EdsContactSource::EdsContactSource(int waitMs)
    : waitMs_(waitMs), worker_(std::make_unique<BusWorker>()), book_(std::make_shared<Book>()) {}

EdsContactSource::~EdsContactSource() {
    std::shared_ptr<Book> book = book_;
    worker_->Run([book] { book->Close(); });
    worker_.reset();  // runs the close, then stops
}

IContactSource::Status EdsContactSource::Read(std::string& vcards) {
    GCancellable* cancel = g_cancellable_new();
    std::shared_ptr<Book> book = book_;
    g_object_ref(cancel);
    Answer a;
    if (!worker_->Ask<Answer>(
            [book, cancel] {
                Answer got = book->Read(cancel);
                g_object_unref(cancel);
                return got;
            },
            waitMs_, a)) {
        // The worker's call returns once cancelled; its answer is dropped.
        g_cancellable_cancel(cancel);
        a.error = "no answer within " + std::to_string(waitMs_) + " ms";
    }
    g_object_unref(cancel);
    if (a.ok) {
        vcards += a.vcards;
        return Status::Ok;
    }
    Runtime::Get().log.Write("contacts_error", "\"source\":\"eds\",\"error\":" + EventLog::Quote(a.error));
    if (!told_) std::fprintf(stderr, "kelvora: no contacts from Evolution Data Server: %s\n", a.error.c_str());
    told_ = true;
    return Status::Failed;
}

}  // namespace kv::phone
