#include "support/HeldStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kvtest {

HeldStore::HeldStore(const std::filesystem::path& db, const std::string& begin) {
    // Close-on-exec: a program the test starts meanwhile must not keep the
    // holder waiting on a pipe end it inherited.
    int ready[2], release[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    if (::pipe2(release, O_CLOEXEC) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        // The holder: takes the lock, says so, and keeps it until the pipe
        // closes (or the test's process goes).
        ::close(ready[0]);
        ::close(release[1]);
        sqlite3* handle = nullptr;
        char ok = 0;
        if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
            sqlite3_exec(handle, begin.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK)
            ok = 1;
        if (::write(ready[1], &ok, 1) != 1) ok = 0;
        char byte;
        while (ok && ::read(release[0], &byte, 1) > 0) {
        }
        sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(handle);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char ok = 0;
    held_ = pid_ > 0 && ::read(ready[0], &ok, 1) == 1 && ok == 1;
    ::close(ready[0]);
}

void HeldStore::Release() {
    if (release_ >= 0) ::close(release_);
    release_ = -1;
    if (pid_ > 0) {
        int status = 0;
        if (::waitpid(pid_, &status, 0) != pid_) ::kill(pid_, SIGKILL);
    }
    pid_ = -1;
    held_ = false;
}

HeldStore::~HeldStore() { Release(); }

}  // namespace kvtest
