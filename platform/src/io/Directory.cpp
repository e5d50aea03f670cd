/*
 * Lists and creates folders that are named by application paths. Construct resolves the path and
 * accepts an existing folder only, and ReadN refuses to work until that has succeeded. ReadN reads
 * the whole folder in one go, sorts it and hands the entries to a DirEnumerator, which then walks
 * that snapshot without touching the disk. Create uses none of this state.
 */
#include <osp/io.h>

#include "io/IoPath.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace Osp::Io {

using namespace Osp::Base;

// After Reset, two entries give index 0, then 1, then 2 with E_OUT_OF_RANGE. Further calls stay at
// 2, where GetCurrentDirEntry returns an empty entry.
result DirEnumerator::MoveNext() {
    if (index_ + 1 >= static_cast<int>(entries_.size())) {
        index_ = static_cast<int>(entries_.size());
        return E_OUT_OF_RANGE;
    }
    ++index_;
    return E_SUCCESS;
}

result DirEnumerator::Reset() {
    index_ = -1;
    return E_SUCCESS;
}

DirEntry DirEnumerator::GetCurrentDirEntry() const {
    if (index_ < 0 || index_ >= static_cast<int>(entries_.size())) return DirEntry();
    return entries_[static_cast<std::size_t>(index_)];
}

result Directory::Construct(const String& dirPath) {
    std::string real;
    if (result r = kv::io::ResolvePath(dirPath, false, real)) return r;
    struct stat st {};
    if (::stat(real.c_str(), &st) != 0) return kv::io::FromErrno(errno);
    if (!S_ISDIR(st.st_mode)) return E_INVALID_ARG;
    real_ = real;
    constructed_ = true;
    return E_SUCCESS;
}

// Failures return null with the reason in SetLastResult. The enumerator is newly allocated and no
// pointer to it is kept here.
DirEnumerator* Directory::ReadN() {
    if (!constructed_) {
        SetLastResult(E_INVALID_STATE);
        return nullptr;
    }
    DIR* dir = ::opendir(real_.c_str());
    if (dir == nullptr) {
        SetLastResult(kv::io::FromErrno(errno));
        return nullptr;
    }
    // Keeps names as raw bytes until they are sorted; String conversion comes after.
    struct Raw {
        std::string name;
        bool isDir;
        long long size;
    };
    std::vector<Raw> raw;
    while (const dirent* d = ::readdir(dir)) {
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
        const std::string full = real_ + "/" + d->d_name;
        struct stat st {};
        // A dangling link is listed as an empty file rather than dropped.
        if (::stat(full.c_str(), &st) != 0 && ::lstat(full.c_str(), &st) != 0) st = {};
        raw.push_back({d->d_name, S_ISDIR(st.st_mode), S_ISDIR(st.st_mode) ? 0 : st.st_size});
    }
    ::closedir(dir);
    // readdir's order depends on the file system; byte order does not.
    std::sort(raw.begin(), raw.end(), [](const Raw& a, const Raw& b) { return a.name < b.name; });
    std::vector<DirEntry> entries;
    entries.reserve(raw.size());
    for (const Raw& r : raw) entries.emplace_back(String::FromUtf8(r.name), r.isDir, r.size);
    SetLastResult(E_SUCCESS);
    return new DirEnumerator(std::move(entries));
}

result Directory::Create(const String& dirPath, bool createParentDirectories) {
    std::string real;
    if (result r = kv::io::ResolvePath(dirPath, true, real)) return r;
    struct stat st {};
    // Tested up front because create_directories reports no error for a folder that already
    // exists.
    if (::stat(real.c_str(), &st) == 0) return E_FILE_ALREADY_EXIST;
    if (createParentDirectories) {
        std::error_code ec;
        std::filesystem::create_directories(real, ec);
        return ec ? kv::io::FromErrno(ec.value()) : E_SUCCESS;
    }
    return ::mkdir(real.c_str(), kv::io::kPrivateFolderMode) == 0 ? E_SUCCESS : kv::io::FromErrno(errno);
}

}  // namespace Osp::Io
