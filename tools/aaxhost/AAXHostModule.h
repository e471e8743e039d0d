#pragma once

// A plug-in module as the host sees it: its seven entry points, found with dlopen and
// dlsym in a module file, or handed over directly for in-process use.

#include <memory>
#include <string>

#include "AAXHostDescription.h"
#include "AAX_Interfaces.h"

namespace aaxhost {

struct EntryPoints {
    ACFRegisterPluginProc registerPlugin = nullptr;
    ACFRegisterComponentProc registerComponent = nullptr;
    ACFGetClassFactoryProc getClassFactory = nullptr;
    ACFCanUnloadNowProc canUnloadNow = nullptr;
    ACFStartupProc startup = nullptr;
    ACFShutdownProc shutdown = nullptr;
    ACFGetSDKVersionProc getSDKVersion = nullptr;
};

class Module {
public:
    // Null (and a message in `error`) when the file cannot be loaded or lacks an entry
    // point.
    static std::unique_ptr<Module> load(const std::string& path, std::string* error);
    static std::unique_ptr<Module> inProcess(const EntryPoints& entry);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    const EntryPoints& entry() const { return entry_; }
    const std::string& path() const { return path_; }
    // The folder the module file is in ("" for in-process modules).
    std::string folder() const;

    // ACFStartup, then ACFRegisterPlugin against a fresh description host. Returns the
    // registration result; the description stays readable through host().
    AAX_Result startupAndRegister(FailurePlan plan = {});
    DescriptionHost& host() { return *host_; }
    const Description& description() const { return host_->description(); }
    // ACFShutdown (also done by the destructor when start-up succeeded).
    AAX_Result shutdown();

private:
    Module() = default;
    EntryPoints entry_;
    std::string path_;
    void* handle_ = nullptr;
    std::unique_ptr<DescriptionHost> host_ = std::make_unique<DescriptionHost>();
    bool started_ = false;
};

// The module file a path names: the path itself, or for a package folder
// ("QRTVelmora.aaxplugin") the module inside it (Contents/x86_64-linux/QRTVelmora.so).
std::string resolveModulePath(const std::string& path);

// The default module: $QRT_AAX_MODULE if set, otherwise the package found relative to this
// program: beside it, in the build tree (build/tools/aaxhost -> build/), or installed
// (bin/ -> lib/aax/).
std::string defaultModulePath();

}  // namespace aaxhost
