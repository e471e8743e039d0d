// aaxhost: loads the plug-in module the way an AAX host does, prints its description,
// renders an audio file through it or opens its editor in a host window.

#include <iostream>
#include <string>
#include <vector>

#include "AAXHostEditor.h"
#include "AAXHostModule.h"
#include "AAXHostTool.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    aaxhost::CommandLine line;
    std::string error;
    if (!aaxhost::parseCommandLine(args, line, error)) {
        std::cerr << "aaxhost: " << error << " (try 'aaxhost --help')\n";
        return aaxhost::kExitUsage;
    }
    if (line.command == "help") {
        std::cout << aaxhost::usageText();
        return aaxhost::kExitOk;
    }
    if (line.command == "editor-help") {
        std::cout << aaxhost::editorUsage();
        return aaxhost::kExitOk;
    }

    const std::string modulePath =
        line.modulePath.empty() ? aaxhost::defaultModulePath() : aaxhost::resolveModulePath(line.modulePath);
    auto module = aaxhost::Module::load(modulePath, &error);
    if (!module) {
        std::cerr << "aaxhost: " << error << "\n";
        return aaxhost::kExitFailure;
    }
    if (line.command == "editor") return aaxhost::editor(*module, line.editorArgs, std::cout, std::cerr);
    if (line.command == "describe")
        return aaxhost::describe(*module, std::cout) == AAX_SUCCESS ? aaxhost::kExitOk : aaxhost::kExitFailure;
    return aaxhost::render(*module, line.render, std::cout, std::cerr);
}
