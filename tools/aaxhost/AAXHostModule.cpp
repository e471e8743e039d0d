/*
 * Loads a plug-in module file with dlopen and resolves its seven ACF entry points by name, or
 * wraps entry points handed over for in-process use. startupAndRegister then runs start-up and
 * registration against a fresh DescriptionHost, and the destructor shuts the module down and
 * closes the handle. resolveModulePath maps a package folder to the shared object inside it, and
 * defaultModulePath picks a module from an environment variable or from folders relative to the
 * running executable.
 */
#include "AAXHostModule.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>

namespace aaxhost {

namespace {
constexpr const char* kPackageName = "QRTVelmora.aaxplugin";
}  // namespace

std::unique_ptr<Module> Module::load(const std::string& path, std::string* error) {
    // Kept mapped after dlclose, as hosts keep plug-in modules: the editor's toolkit
    // (fonts, the X11 event loop) holds process-wide state that outlives a module handle.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        if (error) *error = std::string("cannot load module: ") + dlerror();
        return nullptr;
    }
    std::unique_ptr<Module> m(new Module());
    m->handle_ = handle;
    m->path_ = path;
    bool ok = true;
    // Every lookup runs even after one fails, so `error` ends up naming the last missing entry
    // point, and a missing symbol leaves its slot null.
    auto find = [&](auto& slot, const char* name) {
        void* sym = dlsym(handle, name);
        if (!sym) {
            ok = false;
            if (error) *error = std::string("module lacks entry point ") + name;
        }
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(sym);
    };
    find(m->entry_.registerPlugin, "ACFRegisterPlugin");
    find(m->entry_.registerComponent, "ACFRegisterComponent");
    find(m->entry_.getClassFactory, "ACFGetClassFactory");
    find(m->entry_.canUnloadNow, "ACFCanUnloadNow");
    find(m->entry_.startup, "ACFStartup");
    find(m->entry_.shutdown, "ACFShutdown");
    find(m->entry_.getSDKVersion, "ACFGetSDKVersion");
    // Dropping m here closes the handle through the destructor; start-up never ran, so started_ is
    // false and no shutdown is called.
    if (!ok) return nullptr;
    return m;
}

std::unique_ptr<Module> Module::inProcess(const EntryPoints& entry) {
    std::unique_ptr<Module> m(new Module());
    m->entry_ = entry;
    return m;
}

// Shutdown runs while the host it was started with still exists and before the handle is closed,
// since shutdown passes host_.get() into module code.
Module::~Module() {
    if (started_) shutdown();
    host_.reset();
    if (handle_) dlclose(handle_);
}

// A path with no slash gives ".", and so does the empty path of an in-process module; "dir/x.so"
// gives "dir".
std::string Module::folder() const {
    const auto slash = path_.rfind('/');
    return slash == std::string::npos ? std::string(".") : path_.substr(0, slash);
}

// host_ is replaced, so the description always comes from this registration. started_ is set only
// on successful start-up, so the destructor shuts down only what started; a module without a
// start-up entry point still registers.
AAX_Result Module::startupAndRegister(FailurePlan plan) {
    host_ = std::make_unique<DescriptionHost>(plan);
    if (entry_.startup) {
        const AAX_Result r = entry_.startup(host_.get());
        if (r != AAX_SUCCESS) return r;
        started_ = true;
    }
    AAX_IACFUnknown* definition = nullptr;
    // The definition object returned by registration is not kept; without a registration entry
    // point the result is AAX_ERROR_NULL_OBJECT.
    return entry_.registerPlugin ? entry_.registerPlugin(host_.get(), &definition) : AAX_ERROR_NULL_OBJECT;
}

// started_ is cleared first so the destructor does not call shutdown a second time after an
// explicit one.
AAX_Result Module::shutdown() {
    started_ = false;
    return entry_.shutdown ? entry_.shutdown(host_.get()) : AAX_SUCCESS;
}

std::string resolveModulePath(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(path, ec)) return path;
    // A package: <Name>.aaxplugin/Contents/x86_64-linux/<Name>.so.
    fs::path bundle(path);
    // A trailing slash leaves an empty filename, so "X.aaxplugin/" steps back to "X.aaxplugin"
    // before the stem is taken.
    if (!bundle.has_filename()) bundle = bundle.parent_path();  // "QRTVelmora.aaxplugin/"
    // stem drops the extension: a folder "X.aaxplugin" gives
    // X.aaxplugin/Contents/x86_64-linux/X.so, whether or not that file exists.
    const fs::path inside = bundle / "Contents" / "x86_64-linux" / (bundle.stem().string() + ".so");
    return inside.string();
}

std::string defaultModulePath() {
    // An empty variable counts as unset.
    if (const char* env = std::getenv("QRT_AAX_MODULE"); env && *env) return resolveModulePath(env);
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path here = self.parent_path();
        // Candidates are tried in order and the first that resolves to a regular file wins.
        for (const fs::path& candidate : {here / kPackageName, here / ".." / ".." / kPackageName,
                                          here / ".." / "lib" / "aax" / kPackageName}) {
            const std::string module = resolveModulePath(candidate.lexically_normal().string());
            if (fs::is_regular_file(module, ec)) return module;
        }
    }
    // When nothing is found, or the executable path cannot be read, the package name is resolved
    // relative to the current directory.
    return resolveModulePath(kPackageName);
}

}  // namespace aaxhost
