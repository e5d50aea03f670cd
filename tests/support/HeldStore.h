// Another process holding a lock on a settings database, the way a backup
// tool or a second program does: the test's process stays free to run the
// launcher against the busy file.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace kvtest {

class HeldStore {
public:
    // "BEGIN EXCLUSIVE" (no reader or writer gets in) or "BEGIN IMMEDIATE"
    // (readers do, writers wait). Held() says whether the lock was taken.
    explicit HeldStore(const std::filesystem::path& db, const std::string& begin = "BEGIN EXCLUSIVE");
    // Lets go of the lock and stops the holder by its PID.
    ~HeldStore();
    HeldStore(const HeldStore&) = delete;
    HeldStore& operator=(const HeldStore&) = delete;

    bool Held() const { return held_; }
    // Ends the lock now (the holder rolls back and exits).
    void Release();

private:
    pid_t pid_ = -1;
    int release_ = -1;  // closing it tells the holder to let go
    bool held_ = false;
};

}  // namespace kvtest
