#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

// The real strizh-cli program run through the shell, for the tests that need its own process.
namespace strizh::clitest {

struct ProgramRun {
    int exitCode = -1;
    std::string out;
};

// Runs the program with `arguments` as the shell reads them and standard error sent to `errFile`.
inline ProgramRun RunProgram(const std::string& arguments, const std::string& errFile) {
    const std::string command = std::string(STRIZH_CLI_BINARY) + " " + arguments + " 2>" + errFile;
    ProgramRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    std::array<char, 4096> buffer{};
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
        run.out.append(buffer.data(), n);
    }
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace strizh::clitest
