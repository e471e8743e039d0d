#pragma once

// claphost's preset commands: what a CLAP host's preset browser finds in a module (the
// preset discovery factory) and a load through the preset load extension.
//
//   claphost presets MODULE.clap [--file PATH]
//     every provider, file type and location the module declares, then every preset found:
//     the plug-in's own (get_metadata of the plug-in location) and each file under a
//     declared folder with a declared extension (the folders are crawled here, as a host
//     does). --file asks for that one file only. Lines:
//       provider ID "NAME" by "VENDOR"
//       filetype "NAME" .EXT
//       location "NAME" plugin|file [PATH] factory|user
//       preset "NAME" key=KEY|- in=plugin|PATH flags=factory|user plugin=ABI:ID features=A;B
//       error in=plugin|PATH os_error=N: MESSAGE      (the provider's on_error)
//     Exit 0, or 1 when the module has no factory or a provider failed.
//   claphost load MODULE.clap plugin KEY | file PATH
//     creates the plug-in with a host offering the preset load and params extensions, calls
//     from_location and prints what the host hears (on_error, loaded, params rescan), then
//     every parameter as NAME=TEXT. Exit 0 when the load succeeded, 1 otherwise.

#include <string>
#include <vector>

int presetsCommand(const std::vector<std::string>& args);
int loadCommand(const std::vector<std::string>& args);
