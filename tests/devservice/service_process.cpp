// SPDX-License-Identifier: Apache-2.0
#include "service_process.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace veltroa::devservice::testing {

// Runs the service as a child process for tests, learns its port from the first line it prints,
// and stops it again. The constructor returns only after reading that line, so clients made later
// know the port. The pid is the shared state: terminate sets it to -1 once the child is reaped,
// and the destructor kills a child that is still held. The program path comes from the
// environment, where an empty value counts as unset.
std::string servicePath()
{
    const char *path = std::getenv("VELTROA_DEVSERVICE");
    if (!path || !*path)
        throw std::runtime_error("VELTROA_DEVSERVICE is not set");
    return path;
}

ServiceProcess::ServiceProcess(std::vector<std::string> arguments, std::string program)
{
    int out[2];
    if (pipe(out) != 0)
        throw std::runtime_error("pipe failed");
    const std::string path = std::move(program);
    arguments.insert(arguments.begin(), {path, "--port", "0"});
    m_pid = fork();
    if (m_pid == 0) {
        // A test that crashes must not leave the service holding the test runner's output open.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char *> argv;
        for (std::string &a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        // Not exit, which would run the test runner's exit handlers and flush its copied buffers
        // in the child.
        _exit(127);
    }
    // While the parent holds a write end, read sees no end of file, so a child that died early
    // would be noticed only at the deadline.
    close(out[1]);
    // Read the first line, with a deadline so that a broken program fails the test instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    char c = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 200) <= 0)
            continue;
        if (read(out[0], &c, 1) != 1 || c == '\n')
            break;
        m_firstLine += c;
    }
    close(out[0]);
    const std::string prefix = "listening on http://127.0.0.1:";
    if (!m_firstLine.starts_with(prefix)) {
        // The destructor does not run when the constructor throws, so the child has to be stopped
        // here.
        terminate(1);
        throw std::runtime_error("unexpected first line: " + m_firstLine);
    }
    m_port = std::stoi(m_firstLine.substr(prefix.size()));
}

ServiceProcess::~ServiceProcess()
{
    // A pid of -1 must not reach kill, where it addresses every process the user may signal.
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

std::unique_ptr<httplib::Client> ServiceProcess::client() const
{
    auto c = std::make_unique<httplib::Client>("127.0.0.1", m_port);
    c->set_read_timeout(20, 0);
    c->set_write_timeout(20, 0);
    return c;
}

int ServiceProcess::terminate(int seconds)
{
    if (m_pid <= 0)
        return -1;
    kill(m_pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            // Death by signal follows the shell's convention: SIGTERM, 15, gives 143.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

Json parse(const httplib::Result &result)
{
    if (!result)
        return Json(Json::value_t::discarded);
    return Json::parse(result->body, nullptr, false);
}

std::string bearer(const std::string &token)
{
    return "Bearer " + token;
}

} // namespace veltroa::devservice::testing
