// A fresh data folder wired into the runtime's path resolver: "/Home" is its
// home/ and "/res", "/Res" live under its resources/. Removed with the object;
// the resolver's previous folders are put back.
#pragma once

#include "core/Runtime.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace kvtest {

class TempHome {
public:
    TempHome() : saved_(kv::Runtime::Get().paths) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kv-home-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root_ = tmpl;
        std::filesystem::create_directories(Home());
        std::filesystem::create_directories(root_ / "resources" / "res");
        auto& paths = kv::Runtime::Get().paths;
        paths.homeDir = Home().string();
        paths.resourceDir = (root_ / "resources").string();
        paths.dataDir = root_.string();
    }
    ~TempHome() {
        kv::Runtime::Get().paths = saved_;
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& Root() const { return root_; }
    std::filesystem::path Home() const { return root_ / "home"; }
    std::filesystem::path Resources() const { return root_ / "resources"; }

    static void Write(const std::filesystem::path& p, const std::string& bytes) {
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out << bytes;
    }

private:
    kv::Paths saved_;
    std::filesystem::path root_;
};

}  // namespace kvtest
