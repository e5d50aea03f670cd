#include <osp/io.h>

#include "io/IoPath.h"

#include <sys/stat.h>
#include <unistd.h>

namespace Osp::Io {

using namespace Osp::Base;

result File::Remove(const String& filePath) {
    std::string real;
    if (result r = kv::io::ResolvePath(filePath, true, real)) return r;
    struct stat st {};
    if (::lstat(real.c_str(), &st) != 0) return kv::io::FromErrno(errno);
    // Files only: a folder and what it holds are never removed by accident.
    if (S_ISDIR(st.st_mode)) return E_INVALID_ARG;
    return ::unlink(real.c_str()) == 0 ? E_SUCCESS : kv::io::FromErrno(errno);
}

bool File::IsFileExist(const String& filePath) {
    std::string real;
    if (kv::io::ResolvePath(filePath, false, real)) return false;
    struct stat st {};
    return ::stat(real.c_str(), &st) == 0;
}

}  // namespace Osp::Io
