// SPDX-License-Identifier: Apache-2.0
#include "app/application.h"
#include "app/startup.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace {

// Kept word for word as the SYNOPSIS and OPTIONS of the manual page (packaging/man/veltroa.1.in);
// a test compares the two.
constexpr char kHelp[] = "Usage: veltroa [--help | --version]\n"
                         "Opens the Veltroa window: markets, quotes, news, a watchlist, a portfolio and price\n"
                         "alerts. Everything else is chosen in Settings.\n"
                         "\n"
                         "Options:\n"
                         "  -h, --help  Show this help and exit.\n"
                         "  --version   Show the version and exit.\n"
                         "\n"
                         "The manual page veltroa(1) says where settings are kept and what the exit statuses mean.\n";

constexpr int kUsageExitStatus = 2;

} // namespace

int main(int argc, char **argv)
{
    // Anything else on the command line is refused rather than ignored, Qt's own options too:
    // the program has nothing to choose there. Only a session manager's -session is let through
    // to Qt, which restores the session with it.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("veltroa " VELTROA_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "-session") == 0 && i + 1 < argc) {
            ++i;
            continue;
        }
        std::fprintf(stderr, "veltroa: %s %s\nTry 'veltroa --help'.\n",
                     argv[i][0] == '-' ? "unknown option" : "unexpected argument", argv[i]);
        return kUsageExitStatus;
    }

    using namespace veltroa::app;
    try {
        return runApplication(argc, argv);
    } catch (const std::exception &error) {
        const std::string line = std::string("an error occurred while running the application: ") + error.what();
        fatal(line.c_str());
    } catch (...) {
        fatal("an error occurred while running the application");
    }
}
