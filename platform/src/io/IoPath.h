// Path resolution and error mapping shared by the storage services.
#pragma once

#include "core/Runtime.h"

#include <osp/base.h>

#include <cerrno>
#include <string>

namespace kv::io {

using Osp::Base::result;

// Resolves an application path. Writes (creating, removing) are allowed under
// "/Home" only: the resources are the installed package and stay as shipped.
inline result ResolvePath(const Osp::Base::String& appPath, bool forWriting, std::string& real) {
    const std::string utf8 = appPath.ToUtf8();
    const auto resolved = Runtime::Get().paths.Resolve(utf8);
    if (!resolved) return Osp::Base::E_ILLEGAL_ACCESS;
    if (forWriting) {
        const std::size_t start = utf8.find_first_not_of('/');
        if (utf8.compare(start, 4, "Home") != 0 ||
            (utf8.size() > start + 4 && utf8[start + 4] != '/'))
            return Osp::Base::E_ILLEGAL_ACCESS;
    }
    real = *resolved;
    return Osp::Base::E_SUCCESS;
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
