// SPDX-License-Identifier: Apache-2.0
#include "downloads.h"

#include <array>
#include <optional>
#include <regex>
#include <system_error>

namespace veltroa::devservice {

namespace {

// Turns a requested installer name into either a file to send or a plain-text page saying why
// there is none. findDownload looks the name up in a fixed table, turns away platforms other than
// Linux, and otherwise has newestPackage scan a folder. Every request scans again, so a package
// built while the service runs is found by the next one.
struct Installer
{
    const char *name;
    const char *platform;
};

// Linux must stay last: findDownload takes kInstallers.back() as the name to suggest when it
// refuses another platform.
constexpr std::array kInstallers{
    Installer{"Veltroa_latest_x64-setup.exe", "Windows"},
    Installer{"Veltroa_latest_x64.dmg", "macOS"},
    Installer{"Veltroa_latest_amd64.AppImage", "Linux"},
};

// The application's package only: veltroa-devservice_… does not match.
std::optional<std::filesystem::directory_entry> newestPackage(const std::filesystem::path &folder)
{
    static const std::regex package(R"(veltroa_[0-9][A-Za-z0-9.+~-]*_amd64\.deb)");
    std::optional<std::filesystem::directory_entry> newest;
    std::error_code error;
    // A missing or unreadable folder sets error and yields the end iterator, so the loop body
    // never runs and the result is empty.
    for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
        if (!entry.is_regular_file(error) || !std::regex_match(entry.path().filename().string(), package))
            continue;
        // A build folder normally holds one; after a change of version the one just made wins.
        if (!newest || entry.last_write_time(error) > newest->last_write_time(error))
            newest = entry;
    }
    return newest;
}

} // namespace

Download findDownload(const std::filesystem::path &packagesFolder, const std::string &name)
{
    const Installer *installer = nullptr;
    for (const Installer &candidate : kInstallers) {
        if (name == candidate.name)
            installer = &candidate;
    }
    Download download;
    if (!installer) {
        download.notHere = "There is no download called " + name + ".\n";
        return download;
    }
    if (std::string_view(installer->platform) != "Linux") {
        download.notHere = name + " is not built here.\nThe " + installer->platform
            + " installer is not made on this machine. This stand-in serves only the Linux package that its build"
              " made, under /downloads/"
            + kInstallers.back().name + ".\n";
        return download;
    }
    const auto package = newestPackage(packagesFolder);
    std::error_code error;
    // A package whose size cannot be read counts as not built, so size is never filled from a
    // failed call.
    const std::uintmax_t size = package ? package->file_size(error) : 0;
    if (!package || error) {
        download.notHere = name + " is not built here yet: there is no veltroa_*_amd64.deb in "
            + packagesFolder.string() + ".\nMake it with: cd build && cpack -G DEB\n";
        return download;
    }
    download.file = package->path();
    download.fileName = package->path().filename().string();
    download.size = size;
    return download;
}

std::filesystem::path defaultPackagesFolder()
{
    std::error_code error;
    // On Linux this link names the running executable, so the result does not depend on the
    // working directory; the relative fallback does.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return "packages";
    return program.parent_path().parent_path() / "packages";
}

} // namespace veltroa::devservice
