#pragma once

// claphost's `texts` command: a plug-in's value texts, as a host shows them and reads
// them back (the params extension's value_to_text and text_to_value).

#include <string>
#include <vector>

#include "clap/ext/params.h"
#include "clap/plugin.h"

// Each query is NAME=VALUE (the text of that value) or NAME:TEXT (the value of that text),
// NAME a parameter's name, VALUE in the plug-in's own units. Prints one line per query:
//   Time=3.5 -> "3.50"      Time:3.5 -> 3.5      Time:abc -> refused
// Returns 0, or 1 after an unknown name or a malformed query.
int printTexts(const clap_plugin_t* plugin, const clap_plugin_params_t* params, const std::vector<std::string>& queries);
