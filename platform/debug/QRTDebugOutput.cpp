/*
 * Sends trace text to the installed sink when there is one. Otherwise it goes to standard error,
 * but only while the environment variable enables it. Error lines skip both checks and always go
 * to standard error with a prefix.
 */
#include "QRTDebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace QRTDebug {
namespace {

std::function<void(std::string_view)>& sinkSlot() {
    // A function-local static, so the slot exists before its first use regardless of static
    // initialisation order.
    static std::function<void(std::string_view)> sink;
    return sink;
}

bool enabledByEnvironment() {
    const char* value = std::getenv(kEnableVariable);
    return value && *value && std::strcmp(value, "0") != 0;
}

}  // namespace

void output(std::string_view text) {
    if (auto& sink = sinkSlot()) {
        sink(text);
        return;
    }
    // The variable is read on every call, so changing it at run time takes effect at once.
    if (!enabledByEnvironment()) return;
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void logError(std::string_view text) {
    std::string line = "QRT: ";
    line.append(text);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void setSink(std::function<void(std::string_view)> sink) { sinkSlot() = std::move(sink); }

}  // namespace QRTDebug
