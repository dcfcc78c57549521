// Runs the built nandprog as a child process, as a user would, and collects its exit
// status, stdout and stderr. With `terminal`, stderr is a pseudo-terminal.
#pragma once

#include <string>
#include <vector>

namespace clitest {

struct ToolRun {
    int status = -1;  // exit status; 128 + signal when killed by one
    std::string out;
    std::string err;
};

// The nandprog built beside this test binary (<build>/tools/nandprog).
std::string ToolPath();

ToolRun RunTool(const std::vector<std::string>& args, bool terminal = false);

}  // namespace clitest
