/*
 * Builds one JSON object per event, appends it to a file as a line and passes the same text to the
 * device's observer. Write takes the time from the runtime's loop, or 0 without one, and quotes
 * the event name itself. File and observer are independent: with no file open, the observer still
 * gets the line.
 */
#include "core/Runtime.h"

#include "base/Utf.h"

#include <osp/base.h>

#include <cstdio>

namespace kv {

bool EventLog::Open(const std::string& path) {
    Close();
    file_ = std::fopen(path.c_str(), "w");
    return file_ != nullptr;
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
