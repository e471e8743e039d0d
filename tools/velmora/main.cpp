// The `velmora` dispatcher: global options, then one subcommand (cmd_*.cpp) per word.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "cli.h"

using namespace velmora_cli;

namespace {

void printHelp() {
    std::printf(
        "Usage: velmora COMMAND [ARGS...]\n"
        "       velmora COMMAND --help\n"
        "       velmora --help | --version\n"
        "\n"
        "QRT Velmora opto compressor on the command line: the plug-in's exact sound,\n"
        "applied to audio files.\n"
        "\n"
        "Commands:\n");
    for (const Command& c : commands()) std::printf("  %-10s %s\n", c.name, c.summary);
    std::printf(
        "\n"
        "Exit status: 0 success, 1 a file could not be read or written, 2 a usage error.\n");
}

// What a command printed must have reached standard output: a full disk or a closed pipe
// there is a failure of the command, reported on standard error.
int finishOutput(int code, const char* who) {
    // Cleared first so that an errno left over from earlier calls is not reported; if it stays 0,
    // the message gives no reason.
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int error = errno;
        std::fprintf(stderr, "%s: cannot write to standard output%s%s\n", who, error ? ": " : "",
                     error ? std::strerror(error) : "");
        // A failure code the command already returned is kept; only a success is turned into an
        // I/O error.
        return code == kExitOk ? kExitIoError : code;
    }
    return code;
}

// Declared ahead because main, which calls it, comes first.
int dispatch(const std::vector<std::string>& args, std::string& who);

}  // namespace

int main(int argc, char** argv) {
    installStopHandlers();
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Starts as the bare program name; dispatch widens it to "velmora NAME" once a command is
    // found, so an output failure names the command.
    std::string who = "velmora";
    const int code = dispatch(args, who);
    return finishOutput(code, who.c_str());
}

namespace {

int dispatch(const std::vector<std::string>& args, std::string& who) {
    if (args.empty()) {
        std::fprintf(stderr, "velmora: no command given (try 'velmora --help')\n");
        return kExitUsage;
    }
    const std::string& first = args.front();
    if (isHelpFlag(first) || first == "help") {
        // "help NAME" prints only that command's usage; plain "help", --help or -h falls through
        // to the full listing.
        if (first == "help" && args.size() > 1) {
            if (const Command* c = findCommand(args[1])) {
                std::fputs(c->usage, stdout);
                return kExitOk;
            }
            std::fprintf(stderr, "velmora: unknown command '%s' (try 'velmora --help')\n", args[1].c_str());
            return kExitUsage;
        }
        printHelp();
        return kExitOk;
    }
    if (first == "--version" || first == "-V") {
        std::printf("velmora %s\n", VELMORA_VERSION);
        return kExitOk;
    }
    // Anything else in first place must be a command name; global options are only recognised as
    // the first argument.
    const Command* command = findCommand(first);
    if (!command) {
        std::fprintf(stderr, "velmora: unknown command '%s' (try 'velmora --help')\n", first.c_str());
        return kExitUsage;
    }
    who = std::string("velmora ") + command->name;
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    // A help flag anywhere before "--" prints usage instead of running, even after other
    // arguments; after "--" it is left to the command as an ordinary argument.
    for (const std::string& a : rest) {
        if (a == "--") break;
        if (isHelpFlag(a)) {
            std::fputs(command->usage, stdout);
            return kExitOk;
        }
    }
    // Each exception type maps to an exit status; std::bad_alloc must be caught before
    // std::exception, from which it derives, or out-of-memory would print the library's own text.
    try {
        return command->run(rest);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "velmora %s: %s\n", command->name, e.what());
        return kExitUsage;
    } catch (const IoError& e) {
        std::fprintf(stderr, "velmora %s: %s\n", command->name, e.what());
        return kExitIoError;
    } catch (const Interrupted& e) {
        std::fprintf(stderr, "velmora %s: %s\n", command->name, e.what());
        return kExitInterrupted;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "velmora %s: out of memory\n", command->name);
        return kExitIoError;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmora %s: %s\n", command->name, e.what());
        return kExitIoError;
    }
}

}  // namespace
