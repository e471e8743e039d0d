// aaxhost: loads the plug-in module the way an AAX host does, prints its description
// or renders an audio file through it.

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "AAXHostEditor.h"
#include "AAXHostModule.h"
#include "AAXHostTool.h"

namespace {

void usage(std::ostream& out) {
    out << "usage: aaxhost [--module PATH] describe\n"
           "       aaxhost [--module PATH] render --variant mono|stereo IN OUT\n"
           "               [--set \"ID=VALUE\"]... [--automate \"ID=VALUE@FRAME|SECONDSs\"]...\n"
           "               [--save-state FILE] [--load-state FILE] [--bypass] [--block N]\n"
           "       aaxhost [--module PATH] editor --variant mono|stereo [IN] [--zoom F] [--seconds S]\n"
           "               [--render OUT.png]\n"
           "IDs are the host identifiers (\"2: Ratio\", \"MasterBypassID\"); values are 0..1.\n"
           "aaxhost editor --help tells more about the editor.\n";
}

}  // namespace

int main(int argc, char** argv) {
    std::string modulePath = aaxhost::defaultModulePath();
    int i = 1;
    if (i + 1 < argc && std::strcmp(argv[i], "--module") == 0) {
        modulePath = argv[i + 1];
        i += 2;
    }
    if (i >= argc) {
        usage(std::cerr);
        return 2;
    }
    const std::string command = argv[i++];
    if (command == "--help" || command == "-h") {
        usage(std::cout);
        return 0;
    }
    if (command == "editor") {
        const std::vector<std::string> args(argv + i, argv + argc);
        if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
            std::cout << aaxhost::editorUsage();
            return 0;
        }
        std::string error;
        auto module = aaxhost::Module::load(modulePath, &error);
        if (!module) {
            std::cerr << "aaxhost: " << error << "\n";
            return 1;
        }
        return aaxhost::editor(*module, args, std::cout, std::cerr);
    }
    aaxhost::RenderOptions options;
    if (command == "render") {
        std::vector<std::string> positional;
        for (; i < argc; ++i) {
            const std::string a = argv[i];
            auto value = [&](std::string& into) {
                if (i + 1 >= argc) return false;
                into = argv[++i];
                return true;
            };
            std::string v;
            if (a == "--variant" && value(v)) {
                options.variant = v;
            } else if (a == "--set" && value(v)) {
                options.settings.push_back(v);
            } else if (a == "--automate" && value(v)) {
                options.automations.push_back(v);
            } else if (a == "--save-state" && value(v)) {
                options.saveState = v;
            } else if (a == "--load-state" && value(v)) {
                options.loadState = v;
            } else if (a == "--block" && value(v)) {
                options.block = std::atoi(v.c_str());
            } else if (a == "--bypass") {
                options.bypass = true;
            } else if (!a.empty() && a[0] == '-') {
                std::cerr << "aaxhost: unknown or incomplete option " << a << "\n";
                usage(std::cerr);
                return 2;
            } else {
                positional.push_back(a);
            }
        }
        if (positional.size() != 2) {
            usage(std::cerr);
            return 2;
        }
        options.input = positional[0];
        options.output = positional[1];
    } else if (command != "describe") {
        usage(std::cerr);
        return 2;
    }

    std::string error;
    auto module = aaxhost::Module::load(modulePath, &error);
    if (!module) {
        std::cerr << "aaxhost: " << error << "\n";
        return 1;
    }
    if (command == "describe") return aaxhost::describe(*module, std::cout) == AAX_SUCCESS ? 0 : 1;
    return aaxhost::render(*module, options, std::cout, std::cerr);
}
