#pragma once

// `aaxhost editor`: the plug-in's editor inside a host window, the way a host shows it.

#include <iosfwd>
#include <string>
#include <vector>

namespace aaxhost {

class Module;

// Usage text of the subcommand.
const char* editorUsage();

// Runs the subcommand with its arguments (after "editor"). Returns the exit status:
// 0 success, 1 a file, the display or the module failed, 2 a usage error.
int editor(Module& module, const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace aaxhost
