/*
 * Checks the path, then reads in blocks until nothing more comes, so the size from stat only sets
 * the reservation and does not limit the read.
 */
#include "device/ContactFile.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace kv {

IContactSource::Status ReadContactFile(const std::string& path, std::string& out) {
    using Status = IContactSource::Status;
    // Zeroed so that when stat fails with something other than ENOENT, the folder test is false
    // and fopen's errno decides: EACCES gives Denied.
    struct stat st {};
    if (path.empty() || (::stat(path.c_str(), &st) != 0 && errno == ENOENT)) return Status::None;
    if (S_ISDIR(st.st_mode)) return Status::Failed;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return errno == EACCES ? Status::Denied : Status::Failed;
    const std::size_t start = out.size();
    // Grown by doubling, a big book would cost up to twice its size.
    out.reserve(start + static_cast<std::size_t>(st.st_size));
    char buf[64 * 1024];
    bool failed = false;
    for (;;) {
        const std::size_t n = std::fread(buf, 1, sizeof buf, f);
        if (n == 0) {
            failed = std::ferror(f) != 0;
            break;
        }
        out.append(buf, n);
    }
    std::fclose(f);
    if (failed) {
        // Drops the blocks already appended, so the caller's earlier text is left as it was.
        out.resize(start);
        return Status::Failed;
    }
    return Status::Ok;
}

}  // namespace kv
