#pragma once

#include <functional>
#include <string_view>

// Stand-in for the debugger output channel. Trace text is dropped unless the
// environment variable QRT_DEBUG_OUTPUT is set to a non-empty value other than "0",
// in which case it goes to standard error. Error lines always go to standard error.
namespace QRTDebug {

inline constexpr const char* kEnableVariable = "QRT_DEBUG_OUTPUT";

// Trace text, written as given (callers put their own newlines in).
void output(std::string_view text);

// A failure worth telling whoever reads the host's log; one line, newline added.
void logError(std::string_view text);

// Redirects trace text (not error lines) to `sink` regardless of the environment
// variable; an empty function restores the default. For tests and embedding hosts.
void setSink(std::function<void(std::string_view)> sink);

}  // namespace QRTDebug
