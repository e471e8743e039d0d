#pragma once

// Shared pieces of the `velmora` command line: the subcommand registry, the two kinds of
// failure a command reports, and small argument helpers.

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmora_cli {

// Exit codes of the tool.
inline constexpr int kExitOk = 0;
inline constexpr int kExitIoError = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130;

// A mistake on the command line (unknown option, value off the scale, ...): exit code 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A file that cannot be read, written or handled: exit code 1.
struct IoError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The user asked us to stop (SIGINT while a command polls for it); whatever was half
// done has been removed.
struct Interrupted : std::runtime_error {
    Interrupted() : std::runtime_error("interrupted; no output written") {}
};

// One subcommand. `run` gets the arguments after the subcommand's name and returns the
// exit code; it throws UsageError or IoError for failures.
struct Command {
    const char* name;
    const char* summary;  // one line for `velmora --help`
    const char* usage;    // full text for `velmora NAME --help`
    int (*run)(std::span<const std::string> args);
    int order = 100;  // position in `velmora --help`
};

// Adds a command to the registry. Each cmd_*.cpp file holds one static instance:
//     static const velmora_cli::Registration reg{{"name", "summary", kUsage, &run}};
struct Registration {
    explicit Registration(const Command& command);
};

// Every registered command, sorted by `order` then name.
std::vector<Command> commands();
const Command* findCommand(std::string_view name);

// The value of the option at args[i] given as the next word; moves i onto it. A missing
// value, or a next word that is itself an option ("--report", "--"), is a usage error:
// it means the value was forgotten. A value that begins with "--" is written "--opt=VALUE".
const std::string& optionValue(std::span<const std::string> args, size_t& i, std::string_view option);

// True when `arg` is "--help" or "-h".
bool isHelpFlag(std::string_view arg);

// ASCII case-insensitive comparison.
bool equalsIgnoreCase(std::string_view a, std::string_view b);
std::string toLower(std::string_view s);

// The whole text as a finite number, or nothing ("", "1x", "nan", "inf" are rejected).
std::optional<double> parseNumber(std::string_view text);
// The whole text as a non-negative integer, or nothing.
std::optional<unsigned long> parseIndex(std::string_view text);

// SIGHUP, SIGINT, SIGQUIT and SIGTERM remove the temporary files of unfinished outputs
// and end the program at once with status 128 + the signal's number (SIGTERM 143).
// main() installs this before any command runs.
void installStopHandlers();

// From here on SIGINT only sets a flag that the command polls, so it can stop between
// blocks with its own message (status 130); the other signals still stop at once.
void installInterruptHandler();
bool interruptRequested();

}  // namespace velmora_cli
