// Evolution Data Server as the phone's address book: the real source registry
// and address book factory on a private session bus that the test starts,
// with a home folder of its own. Every process that joined that bus is
// stopped by its PID at the end, then the bus itself.
#include "device/phone/EdsContactSource.h"
#include "support/BusMock.h"
#include "support/Headless.h"
#include "support/Places.h"
#include "support/StoreFixture.h"
#include "support/TestDevice.h"

#include <libebook/libebook.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

namespace {

constexpr const char* kRegistry = "/usr/libexec/evolution-source-registry";
constexpr const char* kFactory = "/usr/libexec/evolution-addressbook-factory";
constexpr const char* kRegistryName = "org.gnome.evolution.dataserver.Sources5";
constexpr const char* kFactoryName = "org.gnome.evolution.dataserver.AddressBook10";

// A bus that starts nothing by itself: only what the test runs is on it.
constexpr const char* kBusConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=DIR</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

std::string Taken(GError* e) {
    std::string m = e ? e->message : "unknown error";
    if (e) g_error_free(e);
    return m;
}

bool Alive(pid_t pid) { return ::kill(pid, 0) == 0; }

// The session's environment, pointed into one temporary folder and put back
// at the end.
class Environment {
public:
    void Set(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? old : "", old != nullptr});
        setenv(name, value.c_str(), 1);
    }
    ~Environment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->had) setenv(it->name, it->value.c_str(), 1);
            else unsetenv(it->name);
        }
    }

private:
    struct Saved {
        const char* name;
        std::string value;
        bool had;
    };
    std::vector<Saved> saved_;
};

class EdsSession {
public:
    EdsSession() {
        char tmpl[] = "/tmp/kv-eds-XXXXXX";
        dir_ = ::mkdtemp(tmpl);
        for (const char* d : {"home", "data", "config", "cache", "run", "bus"}) fs::create_directories(dir_ / d);
        fs::permissions(dir_ / "run", fs::perms::owner_all, fs::perm_options::replace);
        env_.Set("HOME", (dir_ / "home").string());
        env_.Set("XDG_DATA_HOME", (dir_ / "data").string());
        env_.Set("XDG_CONFIG_HOME", (dir_ / "config").string());
        env_.Set("XDG_CACHE_HOME", (dir_ / "cache").string());
        env_.Set("XDG_RUNTIME_DIR", (dir_ / "run").string());
        env_.Set("GSETTINGS_BACKEND", "memory");
        env_.Set("GIO_USE_VFS", "local");
        // No system bus: the phone's modem and logind stay out of it.
        env_.Set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (dir_ / "no-system-bus").string());
        std::string config = kBusConfig;
        config.replace(config.find("DIR"), 3, (dir_ / "bus").string());
        std::ofstream(dir_ / "bus.conf") << config;
        // Orphans of the services (a backend process) come back to this
        // process (for the rest of its life), so that they too are waited for.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        busPid_ = Spawn({"dbus-daemon", "--config-file=" + (dir_ / "bus.conf").string(), "--nofork",
                         "--print-address=1"},
                        true);
        if (busPid_ > 0 && stdout_) {
            char line[512];
            if (std::fgets(line, sizeof line, stdout_)) address_ = line;
            std::fclose(stdout_);
            stdout_ = nullptr;
        }
        while (!address_.empty() && (address_.back() == '\n' || address_.back() == ' ')) address_.pop_back();
        if (address_.empty()) return;
        env_.Set("DBUS_SESSION_BUS_ADDRESS", address_);
        bus_ = kvtest::ConnectToBus(address_);
    }

    ~EdsSession() {
        // Whatever joined the bus was started here, directly or by a service.
        std::set<pid_t> pids;
        if (bus_) {
            for (const std::string& name : Names())
                if (name[0] == ':')
                    if (const pid_t pid = OwnerPid(name); pid > 0 && pid != ::getpid()) pids.insert(pid);
            g_dbus_connection_close_sync(bus_, nullptr, nullptr);
            g_object_unref(bus_);
        }
        if (busPid_ > 0) pids.insert(busPid_);
        for (pid_t pid : pids) ::kill(pid, SIGTERM);
        for (int i = 0; i < 250 && !pids.empty(); ++i) {
            for (auto it = pids.begin(); it != pids.end();)
                it = ::waitpid(*it, nullptr, WNOHANG) == *it || !Alive(*it) ? pids.erase(it) : std::next(it);
            if (!pids.empty()) g_usleep(20 * 1000);
        }
        for (pid_t pid : pids) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        // Orphans that had already ended (every run of the launcher was
        // waited for by its own run).
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    const fs::path& Dir() const { return dir_; }
    bool Up() const { return bus_ != nullptr; }

    // Starts one of the services and waits until it owns its name.
    bool Start(const char* program, const char* name, std::string& error) {
        const pid_t pid = Spawn({program}, false);
        if (pid <= 0) {
            error = std::string("cannot start ") + program;
            return false;
        }
        for (int i = 0; i < 300; ++i) {
            if (OwnerPid(name) == pid) return true;
            if (::waitpid(pid, nullptr, WNOHANG) == pid) {
                error = std::string(program) + " ended before owning " + name;
                return false;
            }
            g_usleep(30 * 1000);
        }
        error = std::string(program) + " did not come up as " + name;
        return false;
    }
    // Stops the service that owns `name` (one started here) and waits for it.
    void Stop(const std::string& name) {
        const pid_t pid = OwnerPid(name);
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
    pid_t OwnerPid(const std::string& name) {
        GVariant* r = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                                  g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(u)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
        guint32 pid = 0;
        if (r) {
            g_variant_get(r, "(u)", &pid);
            g_variant_unref(r);
        }
        return static_cast<pid_t>(pid);
    }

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
    // A program with this session's environment; its stderr goes to a file
    // in the folder, its stdout to stdout_ (`pipeOut`) or nowhere.
    pid_t Spawn(const std::vector<std::string>& args, bool pipeOut) {
        std::vector<std::string> copy = args;
        std::vector<char*> argv;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2] = {-1, -1};
        if (pipeOut && ::pipe(out) != 0) return -1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (pipeOut) {
            posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
            posix_spawn_file_actions_addclose(&actions, out[0]);
        } else {
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        }
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (dir_ / "services.log").c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
        pid_t pid = -1;
        const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (pipeOut) {
            ::close(out[1]);
            if (rc == 0) stdout_ = ::fdopen(out[0], "r");
            else ::close(out[0]);
        }
        return rc == 0 ? pid : -1;
    }

    std::vector<std::string> Names() {
        std::vector<std::string> names;
        GVariant* r = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "ListNames", nullptr, G_VARIANT_TYPE("(as)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
        if (!r) return names;
        GVariantIter* it = nullptr;
        const gchar* name = nullptr;
        g_variant_get(r, "(as)", &it);
        while (g_variant_iter_next(it, "&s", &name)) names.push_back(name);
        g_variant_iter_free(it);
        g_variant_unref(r);
        return names;
    }

    fs::path dir_;
    Environment env_;
    std::string address_;
    pid_t busPid_ = -1;
    GDBusConnection* bus_ = nullptr;
    FILE* stdout_ = nullptr;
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
    auto r = phone.dev.Run(kOpenPicker + kClosePicker + kOpenPicker + Tick("Ann"));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.stderrText.find("no visible list item shows \"Ann\""), std::string::npos) << r.stderrText;
    const auto sources = r.Events("contacts");
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[1].Str("source"), "eds");
    EXPECT_TRUE(r.Events("contacts_error").empty());
    EXPECT_EQ(phone.Stored(), (Rows{{"Ann", "+15550100"}}));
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
        Environment env;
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
