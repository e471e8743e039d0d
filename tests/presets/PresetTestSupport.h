#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <functional>
#include <iterator>
#include <vector>

#include "QRTMasterController.h"
#include "QRTSettingsStore.h"

namespace presets_test {

// A fresh folder under the system temp folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/qrt-presets-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        path_ = made ? made : "";
    }
    ~TempDir() {
        if (!path_.empty()) std::system(("chmod -R u+w '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'").c_str());
    }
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
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvGuard() {
        if (had_)
            ::setenv(name_.c_str(), old_.c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }

private:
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
// the process-wide settings, so every test starts from "nothing stored".
class IsolatedUser : public ::testing::Test {
protected:
    IsolatedUser()
        : config_("XDG_CONFIG_HOME", dir_.path() + "/config"), profile_("USERPROFILE", dir_.path() + "/home") {
        ::mkdir((dir_.path() + "/home").c_str(), 0777);
        QRTSettingsStore::loadProcessSettings();
    }

    std::string presetRoot() const { return dir_.path() + "/home/Documents/Vantreel/User Presets/QRT Velmora"; }
    const std::string& base() const { return dir_.path(); }

    TempDir dir_;
    EnvGuard config_;
    EnvGuard profile_;
};

}  // namespace presets_test
