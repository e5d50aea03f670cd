// Path resolution and error mapping shared by the storage services.
#pragma once

#include "core/Runtime.h"

#include <osp/base.h>

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace kv::io {

using Osp::Base::result;

// Whether an application path names "/Home" or something in it.
inline bool IsHomePath(const std::string& utf8) {
    const std::size_t start = utf8.find_first_not_of('/');
    if (start == std::string::npos) return false;
    return utf8.compare(start, 4, "Home") == 0 && (utf8.size() == start + 4 || utf8[start + 4] == '/');
}

// Resolves an application path. Writes (creating, removing) are allowed under
// "/Home" only: the resources are the installed package and stay as shipped.
inline result ResolvePath(const Osp::Base::String& appPath, bool forWriting, std::string& real) {
    const std::string utf8 = appPath.ToUtf8();
    const auto resolved = Runtime::Get().paths.Resolve(utf8);
    if (!resolved) return Osp::Base::E_ILLEGAL_ACCESS;
    if (forWriting && !IsHomePath(utf8)) return Osp::Base::E_ILLEGAL_ACCESS;
    real = *resolved;
    return Osp::Base::E_SUCCESS;
}

// What "/Home" holds is the user's alone (a PIN digest, contacts, recorded
// audio): files are made owner-only, and folders too.
constexpr mode_t kPrivateFileMode = 0600;
constexpr mode_t kPrivateFolderMode = 0700;

// Takes group and other access off an existing file, as an older version or
// another tool may have left it. Anything that is not a plain file is left.
inline void KeepPrivate(const std::string& real) {
    struct stat st {};
    if (::stat(real.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0)
        ::chmod(real.c_str(), st.st_mode & 07700);
}

inline result FromErrno(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:
            return Osp::Base::E_FILE_NOT_FOUND;
        case EEXIST:
            return Osp::Base::E_FILE_ALREADY_EXIST;
        case EACCES:
        case EPERM:
        case EROFS:
            return Osp::Base::E_ILLEGAL_ACCESS;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:  // a file-size limit: as full for this file as a full disk
            return Osp::Base::E_STORAGE_FULL;
        case ENOMEM:
            return Osp::Base::E_OUT_OF_MEMORY;
        case ENAMETOOLONG:
        case EISDIR:
            return Osp::Base::E_INVALID_ARG;
        default:
            return Osp::Base::E_IO;
    }
}

}  // namespace kv::io
