#pragma once

// claphost gui: plug-in editors in windows of our own, several instances in one process,
// the way a DAW shows them. See claphost_gui.cpp for what it offers the plug-in and what it
// prints.
//
//   claphost gui MODULE.clap [--id ID] [--instances N] [--seconds S]

#include <string>
#include <vector>

namespace claphost {

// `args` are the words after "gui". Returns the exit status (0 success, 1 failure, 2 usage).
int runGui(const std::vector<std::string>& args);

}  // namespace claphost
