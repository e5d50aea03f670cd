#include "core/Runtime.h"

#include "base/Utf.h"

#include <osp/base.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

// /dev/stdout, /dev/stderr and /dev/fd/N are links to this process's own
// descriptors, there before any file could be planted: they are followed.
bool OwnDescriptor(const std::string& path) {
    if (path == "/dev/stdout" || path == "/dev/stderr") return true;
    const std::string fd = "/dev/fd/";
    return path.size() > fd.size() && path.compare(0, fd.size(), fd) == 0 &&
           path.find_first_not_of("0123456789", fd.size()) == std::string::npos;
}

}  // namespace

// The log holds what the user did and when, and the message they wrote: the
// owner's alone. A symbolic link at its path is refused, never followed, so
// the log cannot be pointed at another file to overwrite it.
bool EventLog::Open(const std::string& path) {
    Close();
    openError_.clear();
    const int follow = OwnDescriptor(path) ? 0 : O_NOFOLLOW;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | follow | O_CLOEXEC, 0600);
    if (fd < 0) {
        openError_ = errno == ELOOP ? "it is a symbolic link" : std::strerror(errno);
        return false;
    }
    // A log left by an earlier run keeps its old mode otherwise (a device
    // such as /dev/null is left alone).
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0) ::fchmod(fd, 0600);
    file_ = ::fdopen(fd, "w");
    if (file_ == nullptr) {
        openError_ = std::strerror(errno);
        ::close(fd);
        return false;
    }
    return true;
}

void EventLog::Close() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

void EventLog::Write(const std::string& ev, const std::string& fields) {
    Runtime& rt = Runtime::Get();
    std::string line = "{\"t\":";
    line += std::to_string(rt.loop != nullptr ? rt.loop->Now() : 0);
    line += ",\"ev\":";
    line += Quote(ev);
    if (!fields.empty()) {
        line += ',';
        // Copied verbatim, so string values in it must already be quoted and escaped.
        line += fields;
    }
    line += '}';
    if (file_ != nullptr) {
        std::fwrite(line.data(), 1, line.size(), file_);
        std::fputc('\n', file_);
        // Each line is flushed, so a crash still leaves everything before it.
        std::fflush(file_);
    }
    if (rt.device.observer != nullptr) rt.device.observer->OnLogLine(line);
}

std::string EventLog::Quote(const std::string& utf8) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else {
            const std::size_t start = i;
            bool ok;
            utf::DecodeUtf8(utf8, i, ok);
            if (ok) out.append(utf8, start, i - start);
            else out += "\\ufffd";
        }
    }
    out += '"';
    return out;
}

std::string EventLog::Quote(const Osp::Base::String& text) { return Quote(text.ToUtf8()); }

}  // namespace kv
