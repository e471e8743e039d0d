/*
 * Implements the command registry, the argument helpers and the signal handling declared in cli.h.
 * Each command's static Registration appends to a function-local vector during static
 * initialisation. commands() returns a sorted copy of that vector, and findCommand searches it in
 * place. installStopHandlers makes HUP, INT, QUIT and TERM delete temporary outputs and exit at
 * once; installInterruptHandler later switches SIGINT alone to setting a flag that
 * interruptRequested() reports.
 */
#include "cli.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstring>
#include <unistd.h>

#include "QRTFiles.h"

namespace velmora_cli {

namespace {

// A function-local static is built on first use, so a Registration in another file's static
// initialiser never finds it unconstructed.
std::vector<Command>& registry() {
    static std::vector<Command> all;
    return all;
}

// Declared volatile sig_atomic_t so that the handler's store is seen by the polling code.
volatile std::sig_atomic_t gInterrupted = 0;

extern "C" void onInterrupt(int) {
    gInterrupted = 1;
}

// Async-signal-safe only: remove what is half written, say so, and leave with the
// shell's convention for a death by signal.
extern "C" void onStopSignal(int signal) {
    QRTFiles::removeTemporaryFiles();
    static constexpr char kMessage[] = "velmora: stopped by a signal; no output written\n";
    // Subtracting 1 from sizeof drops the terminating NUL. The write's result cannot be acted on
    // inside a handler that is about to exit.
    [[maybe_unused]] const ssize_t ignored = ::write(2, kMessage, sizeof kMessage - 1);
    ::_exit(128 + signal);
}

}  // namespace

Registration::Registration(const Command& command) {
    registry().push_back(command);
}

std::vector<Command> commands() {
    // Sorting a copy leaves the registry in registration order, and findCommand hands out pointers
    // into the registry itself.
    std::vector<Command> all = registry();
    std::sort(all.begin(), all.end(), [](const Command& a, const Command& b) {
        if (a.order != b.order) return a.order < b.order;
        return std::string_view(a.name) < std::string_view(b.name);
    });
    return all;
}

// A linear scan; if two commands share a name, the first one registered is found.
const Command* findCommand(std::string_view name) {
    for (const Command& c : registry())
        if (name == c.name) return &c;
    return nullptr;
}

const std::string& optionValue(std::span<const std::string> args, size_t& i, std::string_view option) {
    const std::string name(option);
    if (i + 1 >= args.size()) throw UsageError(name + " needs a value");
    const std::string& next = args[i + 1];
    // Example: "--out --report" fails here instead of taking "--report" as a file name. A value
    // such as "-" or "-1" passes, because only a leading "--" is refused.
    if (next.starts_with("--"))
        throw UsageError(name + " needs a value, not the option '" + next + "' (write " + name +
                         "=VALUE for a value that begins with '--')");
    // i moves onto the value, so the caller's loop skips past it.
    return args[++i];
}

bool isHelpFlag(std::string_view arg) {
    return arg == "--help" || arg == "-h";
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string toLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::optional<double> parseNumber(std::string_view text) {
    // from_chars takes no leading '+'; a panel text such as "+2" carries one.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // Only one '+' is stripped, so "++2" is rejected here; a '-' is left for from_chars to read.
    if (text.empty() || text.front() == '+') return std::nullopt;
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed ("1x" stops early), and range errors and non-finite results
    // such as "inf" are refused.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<unsigned long> parseIndex(std::string_view text) {
    if (text.empty()) return std::nullopt;
    unsigned long value = 0;
    // from_chars for an unsigned type accepts no sign, so both "-1" and "+1" fail.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

void installStopHandlers() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    // An empty mask blocks no other signals while the handler runs, and one handler serves all
    // four signals.
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) sigaction(signal, &action, nullptr);
}

void installInterruptHandler() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // Only SIGINT's handler is replaced; HUP, QUIT and TERM keep onStopSignal.
    sigaction(SIGINT, &action, nullptr);
}

bool interruptRequested() {
    return gInterrupted != 0;
}

}  // namespace velmora_cli
