/*
 * Returns runApplication's exit code, or hands an escaping exception's message to fatal().
 */
#include "app/application.h"
#include "app/startup.h"

#include <exception>
#include <string>

int main(int argc, char **argv)
{
    using namespace veltroa::app;
    try {
        return runApplication(argc, argv);
    } catch (const std::exception &error) {
        const std::string line = std::string("an error occurred while running the application: ") + error.what();
        fatal(line.c_str());
    } catch (...) {
        // Anything not derived from std::exception has no what() to append.
        fatal("an error occurred while running the application");
    }
}
