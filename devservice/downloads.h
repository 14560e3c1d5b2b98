// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace veltroa::devservice {

// What the stand-in answers for one of the installers the share view links to.
struct Download
{
    // Set when the file is here: it is sent under fileName, its own name.
    std::filesystem::path file;
    std::string fileName;
    std::uintmax_t size = 0;
    // Otherwise a plain-text page saying why (status 404).
    std::string notHere;
};

// `name` is the last part of a link under /downloads/. Only the Linux installer can be built on
// this machine: the newest application package in `packagesFolder` stands for it.
Download findDownload(const std::filesystem::path &packagesFolder, const std::string &name);

// ../packages from the folder of the running program: build/packages for build/bin.
std::filesystem::path defaultPackagesFolder();

} // namespace veltroa::devservice
