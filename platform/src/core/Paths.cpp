#include "core/Runtime.h"

#include <osp/base.h>

#include <string_view>

namespace kv {

namespace {

std::string WithoutTrailingSlashes(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

}  // namespace

std::optional<std::string> Paths::Resolve(const Osp::Base::String& appPath) const {
    return Resolve(appPath.ToUtf8());
}

// Purely lexical: the real folders are never consulted, so the answer does not
// depend on what exists yet (a file about to be created resolves too).
std::optional<std::string> Paths::Resolve(const std::string& appPath) const {
    if (appPath.empty() || appPath.front() != '/') return std::nullopt;
    if (appPath.find('\0') != std::string::npos) return std::nullopt;

    std::vector<std::string_view> parts;
    std::string_view rest(appPath);
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view seg = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (seg.empty()) continue;
        if (parts.empty()) {
            // The first segment names the root and is taken literally.
            if (seg != "Home" && seg != "res" && seg != "Res") return std::nullopt;
            parts.push_back(seg);
            continue;
        }
        if (seg == ".") continue;
        if (seg == "..") {
            if (parts.size() == 1) return std::nullopt;  // would leave the root
            parts.pop_back();
            continue;
        }
        parts.push_back(seg);
    }
    if (parts.empty()) return std::nullopt;

    std::string real;
    if (parts[0] == "Home") {
        if (homeDir.empty()) return std::nullopt;
        real = WithoutTrailingSlashes(homeDir);
    } else {
        if (resourceDir.empty()) return std::nullopt;
        real = WithoutTrailingSlashes(resourceDir);
        if (real != "/") real += '/';
        real += parts[0];
    }
    for (std::size_t i = 1; i < parts.size(); ++i) {
        if (real != "/") real += '/';
        real += parts[i];
    }
    return real;
}

}  // namespace kv
