/*
 * Runs a program as a child process and returns its exit status together with everything it wrote
 * to standard output and error. runProgram forks and points the child's descriptors 1 and 2 at two
 * files in the scratch folder. The child then execs the program without a shell. The parent waits,
 * reads both files back through readText and deletes them. Every call uses the same two names, so
 * calls that share a scratch folder must not overlap.
 */
#include "RunProgram.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>

namespace test_support {

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& scratchDir, long fileSizeLimit) {
    const std::string outPath = scratchDir + "/.stdout", errPath = scratchDir + "/.stderr";
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        const int o = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(o, 1);
        ::dup2(e, 2);
        if (fileSizeLimit > 0) {
            // Ignoring SIGXFSZ makes a write past the limit fail with an error the program can
            // see, instead of killing it.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    RunResult r;
    // A child killed by SIGTERM (15) yields 143; exit 127 means execv failed in the child.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = readText(outPath);
    r.err = readText(errPath);
    ::unlink(outPath.c_str());
    ::unlink(errPath.c_str());
    return r;
}

}  // namespace test_support
