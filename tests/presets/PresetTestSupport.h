#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#ifdef _WIN32
#include <windows.h>

#include <filesystem>

#include "QRTFiles.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <functional>
#include <iterator>
#include <vector>

#include "QRTMasterController.h"
#include "QRTSettingsStore.h"

namespace presets_test {

// A fresh folder under the system temp folder, removed with everything in it.
class TempDir {
public:
#ifdef _WIN32
    TempDir() {
        static int counter = 0;
        std::string temp = std::filesystem::temp_directory_path().generic_string();
        while (!temp.empty() && temp.back() == '/') temp.pop_back();
        path_ = temp + "/qrt-presets-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(counter++);
        if (!QRTFiles::makeDirectories(path_)) path_.clear();
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
#else
    TempDir() {
        char pattern[] = "/tmp/qrt-presets-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        path_ = made ? made : "";
    }
    ~TempDir() {
        if (!path_.empty()) std::system(("chmod -R u+w '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'").c_str());
    }
#endif
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Sets an environment variable for the life of the object.
class EnvGuard {
public:
    EnvGuard(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        set(name, value.c_str());
    }
    ~EnvGuard() { set(name_.c_str(), had_ ? old_.c_str() : nullptr); }

private:
    static void set(const char* name, const char* value) {
#ifdef _WIN32
        ::_putenv_s(name, value ? value : "");  // "" removes it
#else
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
#endif
    }
    std::string name_, old_;
    bool had_ = false;
};

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A controller that records what the manager sends and keeps settings in the store.
class RecordingController : public QRTMasterController {
public:
    struct Call {
        int32_t id;
        double value;
        bool operator==(const Call&) const = default;
    };

    void setParameter(int32_t id, double value) override {
        calls.push_back({id, value});
        if (echo) echo(id, value);
    }
    int32_t writeSetting(int32_t settingId, double value) override {
        settingWrites.push_back({settingId, value});
        return QRTSettingsStore::writeSetting(settingId, value);
    }
    int32_t readSetting(int32_t settingId, double& value) override {
        return QRTSettingsStore::readSetting(settingId, value);
    }
    QRTPresetManager* getPresetManager() override { return manager; }
    QRTBaseParametersController* getParametersController() override { return nullptr; }

    std::vector<Call> calls;
    std::vector<Call> settingWrites;
    QRTPresetManager* manager = nullptr;
    // Called for every setParameter, as the host adapter reports stored values back.
    std::function<void(int32_t, double)> echo;
};

// Points the settings store and the user preset root at fresh folders and reloads
// the process-wide settings, so every test starts from "nothing stored". On Windows the
// settings are the registry's and the presets the Documents known folder's (the tests
// run in a Wine prefix of their own): both are emptied before and after each test.
class IsolatedUser : public ::testing::Test {
protected:
#ifdef _WIN32
    IsolatedUser() : config_("XDG_CONFIG_HOME", ""), profile_("USERPROFILE", "") {
        clearUser();
        QRTSettingsStore::loadProcessSettings();
    }
    ~IsolatedUser() override { clearUser(); }
    void clearUser() const {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\Vantreel");
        std::error_code ignored;
        std::filesystem::remove_all(QRTFiles::documentsFolder() + "/Vantreel", ignored);
    }
    std::string presetRoot() const { return QRTFiles::documentsFolder() + "/Vantreel/User Presets/QRT Velmora"; }
#else
    IsolatedUser()
        : config_("XDG_CONFIG_HOME", dir_.path() + "/config"), profile_("USERPROFILE", dir_.path() + "/home") {
        ::mkdir((dir_.path() + "/home").c_str(), 0777);
        QRTSettingsStore::loadProcessSettings();
    }

    std::string presetRoot() const { return dir_.path() + "/home/Documents/Vantreel/User Presets/QRT Velmora"; }
#endif
    const std::string& base() const { return dir_.path(); }

    TempDir dir_;
    EnvGuard config_;
    EnvGuard profile_;
};

}  // namespace presets_test
