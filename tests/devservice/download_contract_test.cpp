// SPDX-License-Identifier: Apache-2.0
// The installers the share view links to, as a browser fetches them from the stand-in.
#include "service_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace veltroa::devservice::testing {
namespace {

namespace fs = std::filesystem;

// Checks which installer package the service hands out for its download links, and what it says
// when it has none. A scratch folder is filled with small files whose ages are set by hand, a
// service is started that looks there, and the answers are compared with what was written. The
// folder is declared before the service in each test, so it is destroyed after it.
class ScratchFolder final
{
public:
    ScratchFolder()
    {
        // mkdtemp replaces the six X characters in place, so it needs a writable string, and the
        // folder's real name is read from it afterwards.
        std::string pattern = (fs::temp_directory_path() / "veltroa-downloads-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~ScratchFolder() { fs::remove_all(m_path); }
    const fs::path &path() const { return m_path; }

    void write(const std::string &name, const std::string &content, int ageSeconds) const
    {
        // The temporary stream is closed at the end of this statement. The time has to be set
        // after that, since a later write would change it again.
        std::ofstream(m_path / name, std::ios::binary) << content;
        fs::last_write_time(m_path / name, fs::file_time_type::clock::now() - std::chrono::seconds(ageSeconds));
    }

private:
    fs::path m_path;
};

// Larger than one chunk of the answer and not a multiple of it, with every byte value.
std::string packageBytes()
{
    std::string bytes(300'001, '\0');
    // 251 is prime, so the pattern repeats every 251 bytes (0, 138, 25 and so on) and does not
    // line up with blocks whose size is a power of two; swapped neighbouring blocks would show.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 7919) % 251);
    return bytes;
}

TEST(Downloads, TheLinuxLinkServesTheNewestApplicationPackageAndTheOthersSayTheyAreNotBuiltHere)
{
    ScratchFolder packages;
    const std::string newest = packageBytes();
    packages.write("veltroa_0.1.0_amd64.deb", "an older package", 3600);
    packages.write("veltroa_0.2.0_amd64.deb", newest, 60);
    // The newest file of all, but its name begins with veltroa-devservice_ and must not be taken
    // for the application, so the one aged 60 seconds wins.
    packages.write("veltroa-devservice_0.2.0_amd64.deb", "the service's package, newer still", 0);
    ServiceProcess service({"--packages", packages.path().string()});
    auto client = service.client();
    // Downloads are not operations: a rule that fails every operation leaves them alone.
    ASSERT_EQ(client->Post("/__faults", R"({"pattern":"*","method":"GET","status":503})", "application/json")->status,
              200);

    const auto linux = client->Get("/downloads/Veltroa_latest_amd64.AppImage");
    ASSERT_TRUE(linux);
    EXPECT_EQ(linux->status, 200);
    EXPECT_EQ(linux->body.size(), newest.size());
    // A plain comparison in EXPECT_TRUE keeps a failure from printing 300,001 bytes.
    EXPECT_TRUE(linux->body == newest);
    EXPECT_EQ(linux->get_header_value("Content-Type"), "application/vnd.debian.binary-package");
    // The browser is offered the package's own name, not the AppImage name in the link.
    EXPECT_EQ(linux->get_header_value("Content-Disposition"), "attachment; filename=\"veltroa_0.2.0_amd64.deb\"");

    // The last path names a file that does exist in the folder, yet gives 404: a package is not
    // reachable under its own name.
    const struct
    {
        const char *path;
        const char *says;
    } refused[] = {
        {"/downloads/Veltroa_latest_x64-setup.exe", "Veltroa_latest_x64-setup.exe is not built here.\nThe Windows"},
        {"/downloads/Veltroa_latest_x64.dmg", "Veltroa_latest_x64.dmg is not built here.\nThe macOS"},
        {"/downloads/veltroa_0.2.0_amd64.deb", "There is no download called veltroa_0.2.0_amd64.deb."},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.path);
        const auto answer = client->Get(c.path);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 404);
        EXPECT_EQ(answer->get_header_value("Content-Type"), "text/plain; charset=utf-8");
        EXPECT_TRUE(answer->body.starts_with(c.says)) << answer->body;
        EXPECT_FALSE(answer->has_header("Content-Disposition"));
    }
}

TEST(Downloads, WithoutABuiltPackageTheLinuxLinkSaysHowToMakeOne)
{
    ScratchFolder packages;
    packages.write("veltroa-devservice_0.2.0_amd64.deb", "not the application", 0);
    // The ending .part keeps an unfinished package from matching veltroa_*_amd64.deb.
    packages.write("veltroa_0.2.0_amd64.deb.part", "half a package", 0);
    ServiceProcess service({"--packages", packages.path().string()});

    const auto answer = service.client()->Get("/downloads/Veltroa_latest_amd64.AppImage");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 404);
    EXPECT_EQ(answer->get_header_value("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(answer->body,
              "Veltroa_latest_amd64.AppImage is not built here yet: there is no veltroa_*_amd64.deb in "
                  + packages.path().string() + ".\nMake it with: cd build && cpack -G DEB\n");
}

TEST(Downloads, ByDefaultThePackagesAreTheBuildsOwnBesideTheProgramsFolder)
{
    // The layout of a build: bin/veltroa-devservice and packages/veltroa_….deb.
    ScratchFolder build;
    fs::create_directories(build.path() / "bin");
    // Writing a file does not create its folder, so packages has to exist before the package is
    // written.
    fs::create_directories(build.path() / "packages");
    const fs::path program = build.path() / "bin" / "veltroa-devservice";
    // The program is copied and started from here without --packages, so the folder it finds must
    // follow from its own location.
    fs::copy_file(servicePath(), program);
    build.write("packages/veltroa_0.2.0_amd64.deb", "the build's package", 0);
    ServiceProcess service({}, program.string());

    const auto answer = service.client()->Get("/downloads/Veltroa_latest_amd64.AppImage");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, "the build's package");
}

} // namespace
} // namespace veltroa::devservice::testing
