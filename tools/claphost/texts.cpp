/*
 * Answers value-text queries through a plug-in's params extension. Each query names a parameter,
 * which is found by a scan for its exact name, and becomes one value_to_text or text_to_value call
 * whose outcome prints on its own line.
 */
#include "texts.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Stops at the first exact match, so of two parameters with the same name only the first can be
// queried.
bool findParam(const clap_plugin_t* plugin, const clap_plugin_params_t* params, const std::string& name,
               clap_param_info_t& info) {
    for (uint32_t i = 0; i < params->count(plugin); ++i)
        if (params->get_info(plugin, i, &info) && name == info.name) return true;
    return false;
}

}  // namespace

int printTexts(const clap_plugin_t* plugin, const clap_plugin_params_t* params, const std::vector<std::string>& queries) {
    if (!params) {
        std::fprintf(stderr, "claphost: the plug-in has no parameters\n");
        return 1;
    }
    int status = 0;
    for (const std::string& q : queries) {
        // Splits at the first = or :, so Time=3.5 gives the name Time and the argument 3.5; a name
        // containing either character cannot be queried.
        const size_t split = q.find_first_of("=:");
        clap_param_info_t info{};
        if (split == std::string::npos || !findParam(plugin, params, q.substr(0, split), info)) {
            std::fprintf(stderr, "claphost: %s: not NAME=VALUE or NAME:TEXT with a parameter's name\n", q.c_str());
            status = 1;
            continue;
        }
        const std::string arg = q.substr(split + 1);
        if (q[split] == '=') {
            char* end = nullptr;
            const double value = std::strtod(arg.c_str(), &end);
            // The whole argument must parse: 3.5x is rejected while 1e3 is accepted.
            if (arg.empty() || *end != '\0') {
                std::fprintf(stderr, "claphost: %s: the value is not a number\n", q.c_str());
                status = 1;
                continue;
            }
            // A guard after the size the plug-in was given shows a text written past it.
            char text[64 + 1];
            text[64] = '\x7f';
            // A refusal is printed as a result and leaves the status at 0; only malformed queries
            // set it to 1.
            if (!params->value_to_text(plugin, info.id, value, text, 64))
                std::printf("%s -> refused\n", q.c_str());
            else if (text[64] != '\x7f')
                std::printf("%s -> overran the buffer\n", q.c_str());
            else
                std::printf("%s -> \"%.*s\"\n", q.c_str(), 64, text);
        } else {
            double value = 0.0;
            if (params->text_to_value(plugin, info.id, arg.c_str(), &value))
                std::printf("%s -> %.9g\n", q.c_str(), value);
            else
                std::printf("%s -> refused\n", q.c_str());
        }
    }
    return status;
}
