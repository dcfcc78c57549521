#include "ToolProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <stdexcept>

namespace clitest {
namespace {

void Check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string(what) + " failed: errno " + std::to_string(errno));
}

// Reads both descriptors until both report end (EOF, or EIO on a terminal whose other
// side closed).
void Drain(int outFd, int errFd, std::string& out, std::string& err) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            Check(false, "poll");
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[65536];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

}  // namespace

std::string ToolPath() {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    Check(n > 0, "readlink");
    std::string path(self, static_cast<size_t>(n));
    path.erase(path.rfind('/'));  // <build>/tests
    path.erase(path.rfind('/'));  // <build>
    return path + "/tools/nandprog";
}

ToolRun RunTool(const std::vector<std::string>& args, bool terminal) {
    const std::string tool = ToolPath();
    int outPipe[2];
    Check(pipe(outPipe) == 0, "pipe");
    int errRead = -1;
    int errWrite = -1;
    if (terminal) {
        errRead = posix_openpt(O_RDWR | O_NOCTTY);
        Check(errRead >= 0 && grantpt(errRead) == 0 && unlockpt(errRead) == 0, "posix_openpt");
        errWrite = open(ptsname(errRead), O_RDWR | O_NOCTTY);
        Check(errWrite >= 0, "open pty");
    } else {
        int errPipe[2];
        Check(pipe(errPipe) == 0, "pipe");
        errRead = errPipe[0];
        errWrite = errPipe[1];
    }

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(tool.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = fork();
    Check(pid >= 0, "fork");
    if (pid == 0) {
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errWrite, STDERR_FILENO);
        close(outPipe[0]);
        close(outPipe[1]);
        close(errRead);
        close(errWrite);
        execv(tool.c_str(), argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errWrite);
    ToolRun run;
    Drain(outPipe[0], errRead, run.out, run.err);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

}  // namespace clitest
