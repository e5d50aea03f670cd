// Evolution Data Server as the phone's address book: the real source registry
// and address book factory on a private session bus that the test starts,
// with a home folder of its own. Every process that joined that bus is
// stopped by its PID at the end, then the bus itself.
#include "device/phone/EdsContactSource.h"
#include "support/Headless.h"
#include "support/Places.h"
#include "support/PrivateBus.h"
#include "support/StoreFixture.h"
#include "support/TestDevice.h"

#include <libebook/libebook.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

namespace {

constexpr const char* kRegistry = "/usr/libexec/evolution-source-registry";
constexpr const char* kFactory = "/usr/libexec/evolution-addressbook-factory";
constexpr const char* kRegistryName = "org.gnome.evolution.dataserver.Sources5";
constexpr const char* kFactoryName = "org.gnome.evolution.dataserver.AddressBook10";

std::string Taken(GError* e) {
    std::string m = e ? e->message : "unknown error";
    if (e) g_error_free(e);
    return m;
}

// Orphans of the services (a backend process) come back to this process
// (for the rest of its life), so that the bus's end stops and waits for them
// too; those that had already ended are reaped last.
class Subreaper {
public:
    Subreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
    // Every run of the launcher was waited for by its own run.
    ~Subreaper() {
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    }
};

// The session bus and a home folder of its own for the services.
class EdsSession {
public:
    EdsSession() {
        if (!bus_.Up()) return;
        const fs::path& dir = bus_.Dir();
        for (const char* d : {"home", "data", "config", "cache", "run"}) fs::create_directories(dir / d);
        fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
        env_.Set("HOME", (dir / "home").string());
        env_.Set("XDG_DATA_HOME", (dir / "data").string());
        env_.Set("XDG_CONFIG_HOME", (dir / "config").string());
        env_.Set("XDG_CACHE_HOME", (dir / "cache").string());
        env_.Set("XDG_RUNTIME_DIR", (dir / "run").string());
        env_.Set("GSETTINGS_BACKEND", "memory");
        env_.Set("GIO_USE_VFS", "local");
        // No system bus: the phone's modem and logind stay out of it.
        env_.Set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (dir / "no-system-bus").string());
    }

    bool Up() const { return bus_.Up(); }

    // Starts one of the services and waits until it owns its name.
    bool Start(const char* program, const char* name, std::string& error) {
        return bus_.Start({program}, name, error);
    }
    // Stops the service that owns `name` and waits for it.
    void Stop(const std::string& name) { kvtest::Stop(bus_.OwnerPid(name)); }
    pid_t OwnerPid(const std::string& name) const { return bus_.OwnerPid(name); }

    // The cards go into the default address book the way a contacts
    // application puts them there. "" when they all went in.
    std::string Add(const std::vector<std::string>& vcards) {
        GError* e = nullptr;
        // The shared connection the library uses must not end the test when
        // the bus goes.
        GDBusConnection* shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &e);
        if (!shared) return "session bus: " + Taken(e);
        g_dbus_connection_set_exit_on_close(shared, FALSE);
        std::string error;
        ESourceRegistry* registry = e_source_registry_new_sync(nullptr, &e);
        ESource* source = registry ? e_source_registry_ref_default_address_book(registry) : nullptr;
        EClient* client = source ? e_book_client_connect_sync(source, static_cast<guint32>(-1), nullptr, &e) : nullptr;
        if (!client) error = "address book: " + Taken(e);
        for (std::size_t i = 0; client && error.empty() && i < vcards.size(); ++i) {
            EContact* contact = e_contact_new_from_vcard(vcards[i].c_str());
            if (!e_book_client_add_contact_sync(E_BOOK_CLIENT(client), contact, E_BOOK_OPERATION_FLAG_NONE, nullptr,
                                                nullptr, &e))
                error = "add: " + Taken(e);
            g_object_unref(contact);
        }
        if (client) g_object_unref(client);
        if (source) g_object_unref(source);
        if (registry) g_object_unref(registry);
        g_object_unref(shared);
        return error;
    }

private:
    Subreaper reaper_;  // first made, last gone
    kvtest::PrivateBus bus_{kvtest::PrivateBus::Serves::Session};
    kvtest::ScopedEnv env_;
};

std::string Card(const std::string& name, const std::vector<std::string>& tels) {
    std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name + "\r\nN:" + name + ";;;;\r\n";
    const char* types[] = {"CELL", "HOME"};
    for (std::size_t i = 0; i < tels.size(); ++i)
        card += std::string("TEL;TYPE=") + types[i % 2] + ":" + tels[i] + "\r\n";
    return card + "END:VCARD";
}

// The launcher on the phone device, in a data folder of its own with the
// settings store made.
struct Phone {
    explicit Phone(const std::vector<kvtest::ContactRow>& stored = {}) {
        fs::create_directories(dev.Data() / "sys/bus/iio/devices");
        dev.options = {"--device", "phone", "--accel", "iio:" + (dev.Data() / "sys").string()};
        dev.Sql(kvtest::StoreSql(kvtest::SettingsRow{}, stored));
    }
    Rows Stored() const { return dev.Query("SELECT NAME, PHONE FROM EMERGENCY_CONTACT ORDER BY NAME"); }
    kvtest::Device dev;
};

const std::string kOpenPicker = "wait 100\nrequest 104\nwait 100\n";
const std::string kClosePicker = places::Tap(places::picker::Close) + "wait 100\n";
std::string Tick(const std::string& name) { return "tap-item " + name + "\nwait 50\n"; }

class EdsAddressBook : public testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kRegistry) || !fs::exists(kFactory))
            GTEST_SKIP() << "Evolution Data Server is not installed (scripts/install-deps --eds)";
        ASSERT_TRUE(eds.Up()) << "no private bus (is dbus-daemon installed?)";
    }
    void StartServices(bool factory = true) {
        std::string error;
        ASSERT_TRUE(eds.Start(kRegistry, kRegistryName, error)) << error;
        if (factory) {
            ASSERT_TRUE(eds.Start(kFactory, kFactoryName, error)) << error;
        }
    }
    EdsSession eds;
};

TEST_F(EdsAddressBook, ThePickerListsTheBooksContactsAndStoresTheTickedOnes) {
    StartServices();
    ASSERT_EQ(eds.Add({Card("Zoë Ångström", {"+46701234567"}), Card("Bob Berg", {"+15550102", "+15550199"}),
                       Card("Ann Lund", {"+15550101"})}),
              "");
    Phone phone;
    auto r = phone.dev.Run(kOpenPicker + Tick("Zoë Ångström") + Tick("Bob Berg") + Tick("Ann Lund") + kClosePicker);
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    const auto sources = r.Events("contacts");
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0].Str("source"), "eds") << sources[0].json;
    EXPECT_TRUE(r.Events("contacts_error").empty()) << r.Events("contacts_error")[0].json;
    // A contact with two numbers is stored with the first one, as from a file.
    EXPECT_EQ(phone.Stored(),
              (Rows{{"Ann Lund", "+15550101"}, {"Bob Berg", "+15550102"}, {"Zoë Ångström", "+46701234567"}}));
}

TEST_F(EdsAddressBook, AnEmptyBookAnswersAndListsNothing) {
    StartServices();
    Phone phone(std::vector<kvtest::ContactRow>{{"Ann", "+15550100"}});
    // The stored contact the empty book lacks is offered ticked, to be let go.
    auto r = phone.dev.Run(kOpenPicker + kClosePicker + kOpenPicker + Tick("Ann") + kClosePicker);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    const auto sources = r.Events("contacts");
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[1].Str("source"), "eds");
    EXPECT_TRUE(r.Events("contacts_error").empty());
    EXPECT_EQ(phone.Stored(), Rows{});
}

// What the person sees when Evolution Data Server does not answer: the picker
// opens on an empty list, the log and stderr say why, the stored contacts stay.
TEST_F(EdsAddressBook, AMissingServiceIsAClearFailureAndAnEmptyBook) {
    struct Case {
        const char* what;
        bool registry, factory;
        std::string sessionBus;  // empty: the private one
        std::string reason;
    } cases[] = {
        {"no address book factory", true, false, "", "cannot open the address book \"Personal\": "},
        {"no source registry", false, false, "", "no source registry on the session bus"},
        {"no session bus", false, false, "unix:path=/nonexistent/kv-no-bus", "no session bus: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EdsSession session;
        ASSERT_TRUE(session.Up());
        std::string error;
        if (c.registry) {
            ASSERT_TRUE(session.Start(kRegistry, kRegistryName, error)) << error;
        }
        if (c.factory) {
            ASSERT_TRUE(session.Start(kFactory, kFactoryName, error)) << error;
        }
        kvtest::ScopedEnv env;
        if (!c.sessionBus.empty()) env.Set("DBUS_SESSION_BUS_ADDRESS", c.sessionBus);
        Phone phone(std::vector<kvtest::ContactRow>{{"Ann", "+15550100"}, {"Bob", "+15550102"}});
        // The second opening lists nothing: not even a stored contact to tap.
        auto r = phone.dev.Run(kOpenPicker + kClosePicker + kOpenPicker + Tick("Ann"));
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.stderrText.find("no visible list item shows \"Ann\""), std::string::npos) << r.stderrText;
        const auto errors = r.Events("contacts_error");
        ASSERT_EQ(errors.size(), 2u);  // once for each opening
        EXPECT_EQ(errors[0].Str("source"), "eds");
        EXPECT_EQ(errors[0].Str("error").rfind(c.reason, 0), 0u) << errors[0].json;
        const kvtest::LogEvent* none = r.First("contacts");
        ASSERT_NE(none, nullptr);
        EXPECT_EQ(none->Str("source"), "");
        EXPECT_NE(none->Field("tried").find("\"eds\"]"), std::string::npos) << none->json;
        const std::string told = "kelvora: no contacts from Evolution Data Server: " + errors[0].Str("error") + "\n";
        EXPECT_NE(r.stderrText.find(told), std::string::npos) << r.stderrText;
        EXPECT_EQ(r.stderrText.find(told), r.stderrText.rfind(told)) << "told once";
        EXPECT_EQ(phone.Stored(), (Rows{{"Ann", "+15550100"}, {"Bob", "+15550102"}}));
    }
}

// A registry that has stopped answering: the read gives up after its wait
// (no device time passes meanwhile) and says so; once the registry answers
// again, a later read gets the book.
TEST_F(EdsAddressBook, ARegistryThatDoesNotAnswerIsGivenUpOn) {
    StartServices();
    ASSERT_EQ(eds.Add({Card("Ann Lund", {"+15550101"})}), "");
    kvtest::TestDevice dev;
    const pid_t registry = eds.OwnerPid(kRegistryName);
    ASSERT_GT(registry, 0);
    ::kill(registry, SIGSTOP);
    std::string cards;
    {
        kv::phone::EdsContactSource source(300);
        testing::internal::CaptureStderr();
        EXPECT_EQ(source.Read(cards), kv::IContactSource::Status::Failed);
        testing::internal::GetCapturedStderr();
        ::kill(registry, SIGCONT);
        EXPECT_EQ(cards, "");
        const auto errors = dev.LogLines("contacts_error");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("\"source\":\"eds\",\"error\":\"no answer within 300 ms\""), std::string::npos)
            << errors[0];
        EXPECT_EQ(dev.Now(), 0);
    }
    kv::phone::EdsContactSource source;
    EXPECT_EQ(source.Read(cards), kv::IContactSource::Status::Ok);
    EXPECT_NE(cards.find("FN:Ann Lund\r\n"), std::string::npos) << cards;
}

// The book stays open between readings; a factory restarted meanwhile (an
// update on the phone) is connected to afresh, and nothing is lost.
TEST_F(EdsAddressBook, AFactoryRestartedBetweenReadingsIsOpenedAfresh) {
    StartServices();
    ASSERT_EQ(eds.Add({Card("Ann Lund", {"+15550101"})}), "");
    kvtest::TestDevice dev;
    kv::phone::EdsContactSource source;
    std::string before, after;
    ASSERT_EQ(source.Read(before), kv::IContactSource::Status::Ok);
    eds.Stop(kFactoryName);
    std::string error;
    ASSERT_TRUE(eds.Start(kFactory, kFactoryName, error)) << error;
    EXPECT_EQ(source.Read(after), kv::IContactSource::Status::Ok);
    EXPECT_NE(after.find("FN:Ann Lund\r\n"), std::string::npos) << after;
    EXPECT_TRUE(dev.LogLines("contacts_error").empty()) << dev.LogLines("contacts_error")[0];
}

}  // namespace
