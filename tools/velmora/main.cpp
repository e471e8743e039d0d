// The `velmora` dispatcher: global options, then one subcommand (cmd_*.cpp) per word.

#include <cstdio>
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

}  // namespace

int main(int argc, char** argv) {
    installStopHandlers();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fprintf(stderr, "velmora: no command given (try 'velmora --help')\n");
        return kExitUsage;
    }
    const std::string& first = args.front();
    if (isHelpFlag(first) || first == "help") {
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
    const Command* command = findCommand(first);
    if (!command) {
        std::fprintf(stderr, "velmora: unknown command '%s' (try 'velmora --help')\n", first.c_str());
        return kExitUsage;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    for (const std::string& a : rest) {
        if (a == "--") break;
        if (isHelpFlag(a)) {
            std::fputs(command->usage, stdout);
            return kExitOk;
        }
    }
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
