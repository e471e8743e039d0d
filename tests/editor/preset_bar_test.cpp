// The preset bar, its browser and configuration menu: their rules on their own, and the
// whole bar in a headless editor driven with the mouse.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

#include "PresetTestSupport.h"
#include "QRTMasterController.h"
#include "QRTPluginFormat.h"
#include "QRTPresetBarEditor.h"
#include "QRTPresetFile.h"
#include "QRTPresetLibrary.h"
#include "QRTPresetManager.h"
#include "QRTSettingsStore.h"
#include "QRTShell.h"
#include "QRTVSTGUIEditorWrapperV4_PresetBar.h"
#include "QRTVelmoraState.h"
#include "VelmoraEditor.h"
#include "VelmoraFactoryBank.h"
#include "VelmoraParameters.h"
#include "toolkit/FileDialog.h"
#include "toolkit/Headless.h"
#include "toolkit/PlatformFactory.h"

namespace R = QRTPresetBarRules;
using Bar = QRTPresetBarEditor;

// ============================================================================ rules

TEST(PresetBarRules, NameFitting) {
    struct Case {
        std::string text;
        double width;
        std::string shown;
    };
    const Case cases[] = {
        {"Default", 214, "Default"},
        // 23 upper-case letters (the longest a setup name gets) in the name field.
        {"ABCDEFGHJKLMNOPQRSTUVWX", 214, "ABCDEFGH...TUVWX"},
        // "I" is narrow, so one more character fits.
        {"ABCDEFGHIJKLMNOPQRSTUVW", 214, "ABCDEFGHI...STUVW"},
        // Narrow letters count little: a long name of them still fits.
        {"illlllllllllllllllllllllllllllllllllllllllll", 214, "illlllllllllllllllllllllllllllllllllllllllll"},
        {"Glue Things Together *", 214, "Glue Things Together *"},
        // Too few characters fit to cut sensibly: shown as it is (the field clips).
        {"WWWWWWWWWWWW", 60, "WWWWWWWWWWWW"},
    };
    for (const Case& c : cases) EXPECT_EQ(R::fitName(c.text, c.width), c.shown) << c.text;
    // Names of characters longer than a byte are cut between characters.
    for (const std::string& name : {std::string(20, 'W') + "\xc3\xa9\xc3\xa9\xc3\xa9",
                                    std::string("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e") +
                                        "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",
                                    std::string("WWWWWWWW\xf0\x9f\x8e\xb8WWWWWWWWWWWWWW\xf0\x9f\x8e\xb8")}) {
        std::string shown = R::fitName(name, 214);
        EXPECT_FALSE(qrtRepairName(shown.data())) << "cut inside a character: " << shown;
    }
    EXPECT_EQ(R::charWidth('!'), 3);
    EXPECT_EQ(R::charWidth('a'), 8);
    EXPECT_EQ(R::charWidth('_'), 8);
    EXPECT_EQ(R::charWidth('M'), 13);
}

TEST(PresetBarRules, ShorteningAndWrapping) {
    // Ten points a character (a UTF-8 sequence is one character).
    const R::Measure measure = [](const std::string& s) {
        double w = 0;
        for (unsigned char ch : s)
            if ((ch & 0xC0) != 0x80) w += 10;
        return w;
    };
    struct Fit {
        std::string text;
        double width;
        std::string shown;
    };
    const Fit fits[] = {
        {"Default", 214, "Default"},
        {"ABCDEFGHIJKLMNOPQRSTUVW", 100, "ABCD\u2026STUVW"},  // the end tells a series apart
        {"Drum preset number 18", 120, "Drum p\u2026er 18"},
        {"Drum preset number 18", 110, "Drum\u2026er 18"},  // no space left before the cut
        {"ABCDEFGH", 30, "A\u2026H"},                      // too narrow for the end: it gives way
        {"\u00DCberl\u00E4nge \u00DCbersteuerung", 100, "\u00DCber\u2026erung"},  // never half a character
    };
    for (const Fit& f : fits) EXPECT_EQ(R::fitText(f.text, f.width, measure), f.shown) << f.text;

    // A path loses its middle, not its file name.
    EXPECT_EQ(R::shortenPath("/root/Documents/Vantreel/User Presets/QRT Velmora/Vocals/My Lead Vocal.qrt", 300, measure),
              "/root/Docum\u2026/My Lead Vocal.qrt");
    EXPECT_EQ(R::shortenPath("/short/path.qrt", 300, measure), "/short/path.qrt");

    // Wrapped at spaces; a quoted path stays on a line of its own, shortened; the reason
    // after it is all there.
    const std::vector<std::string> lines = R::wrapText(
        "Could not save the preset file: cannot create a file in '/root/Documents/Vantreel/User Presets/QRT "
        "Velmora/Vocals': No such file or directory",
        300, measure);
    const std::vector<std::string> expected = {"Could not save the preset", "file: cannot create a file in",
                                               "'/root/Documents/Van\u2026/Vocals':", "No such file or directory"};
    EXPECT_EQ(lines, expected);
    for (const std::string& line : lines) EXPECT_LE(measure(line), 300) << line;
    // Line breaks are kept; a word longer than a line is broken, not dropped.
    EXPECT_EQ(R::wrapText("one\ntwo", 300, measure), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(R::wrapText("ABCDEFGHIJKL", 50, measure), (std::vector<std::string>{"ABCDE", "FGHIJ", "KL"}));
}

TEST(PresetBarRules, ZoomArithmetic) {
    EXPECT_EQ(R::limitZoom(0.0), 1.0);
    EXPECT_EQ(R::limitZoom(0.01), 1.0);
    EXPECT_EQ(R::limitZoom(0.5), 0.7);
    EXPECT_EQ(R::limitZoom(9.0), 4.0);
    EXPECT_EQ(R::limitZoom(std::nan("")), 1.0);

    // Three notches up from 100 %: 115 %, with Shift 103 %; the ends hold.
    double z = 1.0, fine = 1.0;
    for (int i = 0; i < 3; ++i) {
        z = R::wheelZoom(z, 1.0f, false);
        fine = R::wheelZoom(fine, 3.5f, true);  // any distance counts as one notch
    }
    EXPECT_EQ(R::percentText(z), "115%");
    EXPECT_EQ(R::percentText(fine), "103%");
    EXPECT_EQ(R::percentText(R::wheelZoom(0.7, -1.0f, false)), "70%");
    EXPECT_EQ(R::percentText(R::wheelZoom(4.0, 1.0f, false)), "400%");
    EXPECT_NEAR(R::wheelZoom(1.0, 0.05f, false), 1.0025, 1e-9);  // a tiny distance is taken as it is

    // The frame's factor gives whole window pixels in height.
    EXPECT_DOUBLE_EQ(R::effectiveZoom(1.5, 327), 490.0 / 327.0);
    EXPECT_DOUBLE_EQ(R::effectiveZoom(1.0, 327), 1.0);
    EXPECT_DOUBLE_EQ(R::effectiveZoom(9.0, 327), 4.0);

    // The corner takes the larger move, a little more when growing, less when shrinking.
    EXPECT_DOUBLE_EQ(R::cornerRatio(1.1, 1.05), 1.0 + 0.1 * 1.02);
    EXPECT_DOUBLE_EQ(R::cornerRatio(1.02, 0.8), 1.0 - 0.2 * 0.9);
    EXPECT_DOUBLE_EQ(R::cornerRatio(1.0, 1.0), 1.0);
}

TEST(PresetBarRules, ListLayoutAndTexts) {
    // Rows per column: the items over the visible columns, at least one less than fit.
    EXPECT_EQ(R::rowsPerColumn(33, 200, 215), 33);
    EXPECT_EQ(R::rowsPerColumn(33, 400, 215), 17);
    EXPECT_EQ(R::rowsPerColumn(33, 650, 215), 11);
    EXPECT_EQ(R::rowsPerColumn(4, 200, 215), 9);
    EXPECT_EQ(R::rowsPerColumn(0, 100, 10), 0);

    EXPECT_EQ(R::presetItemText(0, "Default"), "00. Default");
    EXPECT_EQ(R::presetItemText(9, "X"), "09. X");
    EXPECT_EQ(R::presetItemText(10, "Glue Things Together"), "10. Glue Things Together");
    // The name whole: the list shortens it to its cell when it draws it.
    EXPECT_EQ(R::presetItemText(123, std::string(40, 'n')), "123. " + std::string(40, 'n'));
    EXPECT_EQ(R::presetItemText(7, ""), "07. ");

    // More than 511 items: the rest is not shown.
    struct Big : QRTPresetCustomMenu {
        Big() : QRTPresetCustomMenu(77, {0, 0, 400, 200}) {}
        int32_t countItems() const override { return 600; }
    } big;
    big.refillItems();
    EXPECT_EQ(big.getItemCount(), 511);
    EXPECT_TRUE(big.hasScrollbar());
    EXPECT_EQ(big.getRowsPerColumn(), 256);
}

TEST(PresetBarRules, VersionAndManualMessages) {
    // A module that sets no format is the AAX build, with its texts unchanged.
    EXPECT_EQ(QRTPluginFormat::current(), QRTPluginFormat::Format::AAX);
    EXPECT_EQ(R::versionText(), "v.2.2.0.0 (sh.6.2.2b) build:07221109aax.x64");
    std::string text, caption;
    ASSERT_TRUE(R::manualFailureMessage(31, text, caption));
    EXPECT_EQ(text, "Make sure Acrobat Reader is installed");
    EXPECT_EQ(caption, "Could not open manual file");
    ASSERT_TRUE(R::manualFailureMessage(2, text, caption));
    EXPECT_EQ(text, "Could not open user manual");
    EXPECT_EQ(caption, "");
    EXPECT_FALSE(R::manualFailureMessage(42, text, caption));
}

// Each format's texts, and the names DPF gives its formats mapped onto them.
TEST(PresetBarRules, TextsNameTheFormatTheEditorRunsIn) {
    using F = QRTPluginFormat::Format;
    struct Case {
        const char* dpfName;
        F format;
        const char* version;
        const char* hostLine;
        const char* folderButton;
    };
    const Case cases[] = {
        {"LV2", F::LV2, "v.2.2.0.0 (sh.6.2.2b) build:07221109lv2.x64", "LV2 plug-in for Linux", "Show in file manager"},
        {"VST3", F::VST3, "v.2.2.0.0 (sh.6.2.2b) build:07221109vst3.x64", "VST3 plug-in for Linux",
         "Show in file manager"},
        {"CLAP", F::CLAP, "v.2.2.0.0 (sh.6.2.2b) build:07221109clap.x64", "CLAP plug-in for Linux",
         "Show in file manager"},
        {"JACK/Standalone", F::JACK, "v.2.2.0.0 (sh.6.2.2b) build:07221109jack.x64", "JACK standalone for Linux",
         "Show in file manager"},
        {"aax", F::AAX, "v.2.2.0.0 (sh.6.2.2b) build:07221109aax.x64", "AAX Native by Avid Technology",
         "Show file in Explorer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpfName);
        F parsed = F::AAX;
        ASSERT_TRUE(QRTPluginFormat::parse(c.dpfName, parsed));
        EXPECT_EQ(parsed, c.format);
        EXPECT_EQ(R::versionText(c.format), c.version);
        EXPECT_STREQ(QRTPluginFormat::hostLine(c.format), c.hostLine);
        EXPECT_STREQ(QRTPluginFormat::folderButtonText(c.format), c.folderButton);
    }
    F untouched = F::CLAP;
    EXPECT_FALSE(QRTPluginFormat::parse("VST2", untouched));
    EXPECT_FALSE(QRTPluginFormat::parse("Unknown", untouched));
    EXPECT_EQ(untouched, F::CLAP);
}

// Where the manual installed with a module is found, for the places installers put both.
TEST(PresetBarRules, InstalledManualBesideTheModule) {
    presets_test::TempDir dir;
    const std::string root = dir.path();
    const auto manualIn = [&](const std::string& prefix) {
        const std::string folder = root + prefix + "/share/doc/qrt-velmora/manual";
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/index.html") << "<html></html>";
        return folder + "/index.html";
    };
    const std::string usr = manualIn("/usr");
    const std::string local = manualIn("/home/.local");
    const std::string build = manualIn("/build");
    const std::string usrLocal = manualIn("/usr/local");
    struct Case {
        std::string module;                 // the module's folder
        std::vector<std::string> prefixes;  // tried last
        std::string found;
    };
    const Case cases[] = {
        {root + "/usr/lib/lv2/QRTVelmora.lv2", {}, usr},
        {root + "/usr/bin", {}, usr},
        {root + "/usr/local/bin", {}, usrLocal},
        {root + "/home/.vst3/QRTVelmora.vst3/Contents/x86_64-linux", {}, local},
        {root + "/home/.clap", {}, local},
        {root + "/home/.local/bin", {}, local},
        {root + "/home/.lv2/QRTVelmora.lv2", {}, local},
        {root + "/build/plugins/lv2/QRTVelmora.lv2", {}, build},
        {root + "/build/tools/velmora", {}, build},
        // Nothing beside the module: the fixed folders in their order, else nothing.
        {root + "/opt/hosts/lv2/QRTVelmora.lv2", {root + "/usr", root + "/usr/local"}, usr},
        {root + "/opt/hosts/lv2/QRTVelmora.lv2", {root + "/nowhere", root + "/usr/local"}, usrLocal},
        {root + "/opt/hosts/lv2/QRTVelmora.lv2", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        std::filesystem::create_directories(c.module);
        EXPECT_EQ(QRTPluginFormat::findManualFrom(c.module, "qrt-velmora", c.prefixes), c.found);
    }
}

// ============================================================================ the bar in an editor

namespace {

// The editor with its bar on a headless frame, over a preset manager whose "host"
// echoes every value back the way a host does.
class BarHost : public Vantreel::QRTVSTGUIEditorWrapperV4_PresetBar, public QRTMasterController {
public:
    BarHost() : QRTVSTGUIEditorWrapperV4_PresetBar(&VelmoraEditor::create, nullptr) {
        manager = std::make_unique<QRTPresetManager>(this);
        setPresetManager(manager.get());
    }
    ~BarHost() override {
        close();
        setPresetManager(nullptr);
    }

    bool openHeadless() { return open(nullptr, qtk::kPlatformHeadless); }
    qtk::HeadlessPlatformFrame& platform() const {
        return *static_cast<qtk::HeadlessPlatformFrame*>(mFrame->getPlatformFrame());
    }

    // Engine: edits and control codes toward the host.
    void sendParameter(int32_t tag, double value) override {
        sent.push_back(tag);
        if (tag > 28) updateParameter(tag, value);  // a host returns codes to the editor
        if (tag >= 0 && tag < 12) {
            // As a host does: the manager hears of the edit, then the host echoes it.
            manager->onParameterChanged(tag, value);
            values[tag] = value;
            updateParameter(tag, value);
        }
    }
    // Controller: the manager's values toward the host.
    void setParameter(int32_t id, double value) override {
        if (id >= 0 && id < 12) {
            values[id] = value;
            updateParameter(id, value);
        }
    }
    int32_t writeSetting(int32_t id, double value) override { return QRTSettingsStore::writeSetting(id, value); }
    int32_t readSetting(int32_t id, double& value) override { return QRTSettingsStore::readSetting(id, value); }
    QRTPresetManager* getPresetManager() override { return manager.get(); }
    QRTBaseParametersController* getParametersController() override { return nullptr; }

    // Mouse in frame points (the bar at the top), at the frame's zoom.
    qtk::Point at(double x, double y) const { return {x * mFrame->getZoom(), y * mFrame->getZoom()}; }
    void click(double x, double y, qtk::Buttons buttons = qtk::kLButton) {
        platform().mouseMoved(at(x, y), 0);
        platform().mouseDown(at(x, y), buttons);
        platform().mouseUp(at(x, y), buttons);
    }
    void wheel(double x, double y, float distance, qtk::Buttons buttons = 0) {
        platform().mouseMoved(at(x, y), 0);
        platform().wheel(at(x, y), distance, buttons);
    }
    std::string name() const { return nameControl->getName(); }
    double windowWidth() const { return platform().getRequestedWidth(); }
    double windowHeight() const { return platform().getRequestedHeight(); }

    std::unique_ptr<QRTPresetManager> manager;
    double values[12] = {};
    std::vector<int32_t> sent;
};

class PresetBar : public presets_test::IsolatedUser {
protected:
    PresetBar() {
        QRTShell::setOpenProgram("true");
        // No manual installed: neither beside the test program nor in the package folder.
        QRTPluginFormat::setManualSearch(base() + "/no-module", {});
        host = std::make_unique<BarHost>();
        EXPECT_TRUE(host->openHeadless());
    }
    ~PresetBar() override {
        host.reset();
        QRTShell::setOpenProgram("");
        qtk::setFileDialogRunner({});
        QRTPresetBarEditor::setShellOpener({});
        QRTPluginFormat::setManualSearch("", {});
        QRTPluginFormat::set(QRTPluginFormat::Format::AAX);
    }
    // Browser lists in frame points: overlay at y 52.
    static constexpr double kListTop = 52 + 31;
    QRTPoint presetCell(int32_t item) const {
        const QRTRect r = host->browser()->presetList->cellRect(item);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2 + 52};
    }
    QRTPoint categoryCell(int32_t item) const {
        const QRTRect r = host->browser()->categoryList->cellRect(item);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2 + 52};
    }
    void openBrowser() { host->click(200, 13); }

    std::unique_ptr<BarHost> host;
};

}  // namespace

TEST_F(PresetBar, BuildsEveryControlAtItsPlace) {
    EXPECT_EQ(host->name(), "Default");
    EXPECT_EQ(host->zoomButton->getLabel(), "100%");
    EXPECT_EQ(host->configButton->getRect(), (QRTRect{371, -1, 401, 27}));
    EXPECT_EQ(host->closeArea2->getRect(), (QRTRect{371, 25, 401, 53}));
    EXPECT_STREQ(host->nudgeControl->getHint(),
                 "Click the left/right arrow to switch the prev/next preset from the list");
    EXPECT_FALSE(host->isBrowserOpen());
    EXPECT_FALSE(host->isConfigOpen());
    // A wider editor: everything tied to the right edge follows.
    host->relayout(600, 300);
    EXPECT_EQ(host->configButton->getRect(), (QRTRect{571, -1, 601, 27}));
    EXPECT_EQ(host->closeArea1->getRect(), (QRTRect{367, -1, 570, 27}));
    EXPECT_EQ(host->configMenu()->hintsRow->getRect(), (QRTRect{100, 99, 500, 127}));
    EXPECT_EQ(host->browser()->presetList->getRect(), (QRTRect{201, 31, 601, 271}));
    EXPECT_EQ(host->browser()->presetList->getVisibleColumns(), 2);
    host->relayout(400, 275);
    // Tags reach the dispatcher from real clicks: the "Save" button with no dialog answer.
    host->click(30, 40);
    EXPECT_FALSE(host->isMessageShown());
}

TEST_F(PresetBar, NextPreviousAndEditMark) {
    host->click(100, 13);  // right arrow
    EXPECT_EQ(host->name(), "CompressLite1");
    EXPECT_EQ(host->manager->index(), 1);
    host->click(80, 13);  // left arrow
    EXPECT_EQ(host->name(), "Default");

    const double before = host->values[Velmora::Ratio];
    host->sendParameter(Velmora::Ratio, 0.9);
    EXPECT_TRUE(host->nameControl->isModified());
    EXPECT_EQ(host->nameControl->shownText(), "Default *");
    host->sendParameter(Velmora::Ratio, before);
    EXPECT_FALSE(host->nameControl->isModified());
}

TEST_F(PresetBar, UndoRedoAcrossLoadAndEdit) {
    host->click(100, 13);  // CompressLite1
    const double loaded = host->values[Velmora::Compression];
    host->sendParameter(Velmora::Compression, 0.123);
    host->click(330, 40);  // undo the edit
    EXPECT_NEAR(host->values[Velmora::Compression], loaded, 1e-6);
    host->click(330, 40);  // undo the load
    EXPECT_EQ(host->name(), "Default");
    host->click(350, 40);  // redo the load
    EXPECT_EQ(host->name(), "CompressLite1");
    host->click(350, 40);  // redo the edit
    EXPECT_NEAR(host->values[Velmora::Compression], 0.123, 1e-6);
}

TEST_F(PresetBar, ABSwitchAndCopy) {
    host->click(100, 13);  // A = CompressLite1
    host->click(216, 40);  // switch to B
    EXPECT_TRUE(host->manager->isSetupB());
    EXPECT_EQ(host->abSwitch->getValue(), 1.0);
    EXPECT_FALSE(host->abCopy->isFromA());
    EXPECT_EQ(host->name(), "Default");
    host->click(278, 40);  // copy B to A
    host->click(216, 40);  // back to A
    EXPECT_FALSE(host->manager->isSetupB());
    EXPECT_EQ(host->name(), "Default");
    EXPECT_TRUE(host->abCopy->isFromA());
}

TEST_F(PresetBar, BrowserListsAndChoices) {
    openBrowser();
    ASSERT_TRUE(host->isBrowserOpen());
    EXPECT_EQ(host->sent.back(), QRTControlCode::kBrowserOpened);
    EXPECT_TRUE(host->isSizeLocked());
    PresetBarPresetMenu* b = host->browser();
    // "All" of "Application": 33 presets numbered 00..32, "Default" at both ends.
    EXPECT_EQ(b->presetList->getItemCount(), 33);
    EXPECT_EQ(b->presetList->getItemText(0), "00. Default");
    EXPECT_EQ(b->presetList->getItemText(32), "32. Default");
    EXPECT_EQ(b->categoryList->getItemText(1), "Bus Compression");

    // Category "Bus Compression", then its third preset.
    const QRTPoint cat = categoryCell(1);
    host->click(cat.x, cat.y);
    EXPECT_EQ(b->presetList->getItemCount(), 4);
    const char* const names[] = {"00. Glue Things Together", "01. Bus Comp 1", "02. Bus Comp 2", "03. Bus Comp 3"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b->presetList->getItemText(i), names[i]);
    const QRTPoint p = presetCell(2);
    host->click(p.x, p.y);
    EXPECT_EQ(host->name(), "Bus Comp 2");
    EXPECT_TRUE(host->isBrowserOpen());  // stays open after a choice

    // Shift+wheel down on the last preset keeps the last one.
    const QRTPoint last = presetCell(3);
    host->wheel(last.x, last.y, -1.0f, qtk::kShift);
    EXPECT_EQ(host->name(), "Bus Comp 3");
    host->wheel(last.x, last.y, -1.0f, qtk::kShift);
    EXPECT_EQ(host->name(), "Bus Comp 3");
    EXPECT_EQ(b->presetList->getSelected(), 3);

    // A click in the empty part of the list closes the browser and loads nothing.
    host->click(300, 52 + 200);
    EXPECT_FALSE(host->isBrowserOpen());
    EXPECT_EQ(host->name(), "Bus Comp 3");
    EXPECT_EQ(host->sent.back(), QRTControlCode::kBrowserClosed);
    EXPECT_FALSE(host->isSizeLocked());
}

TEST_F(PresetBar, GroupSwitchesAreUndoSteps) {
    openBrowser();
    PresetBarPresetMenu* b = host->browser();
    const QRTRect designer = b->groupSwitch->tabRect(1);
    host->click((designer.left + designer.right) / 2, 52 + 15);
    EXPECT_EQ(b->categoryList->getItemCount(), 1);  // "Designer" has only "All"
    EXPECT_EQ(b->categoryList->getItemText(0), "All");

    const QRTRect mine = b->groupSwitch->tabRect(2);
    const QRTRect app = b->groupSwitch->tabRect(0);
    host->click((mine.left + mine.right) / 2, 52 + 15);
    EXPECT_EQ(host->manager->group(), QRTPresetLibrary::kMyPresets);
    EXPECT_EQ(b->bottomInfo->getText(), "Show file in Explorer");
    host->click((app.left + app.right) / 2, 52 + 15);
    EXPECT_EQ(b->bottomInfo->getText(), "Factory presets are integral part of the plugin");
    EXPECT_EQ(host->name(), "Default");  // the setup does not change

    host->manager->undo();
    EXPECT_EQ(host->manager->group(), QRTPresetLibrary::kMyPresets);
    host->manager->undo();
    EXPECT_EQ(host->manager->group(), QRTPresetLibrary::kDesigner);
}

TEST_F(PresetBar, OverlaysCloseEachOther) {
    openBrowser();
    host->click(385, 13);  // configuration button
    EXPECT_FALSE(host->isBrowserOpen());
    EXPECT_TRUE(host->isConfigOpen());
    ASSERT_GE(host->sent.size(), 2u);
    EXPECT_EQ(host->sent[host->sent.size() - 2], QRTControlCode::kBrowserClosed);
    EXPECT_EQ(host->sent.back(), QRTControlCode::kConfigMenuOpened);
    // A row's label does nothing; the empty bar right of the name closes the menu.
    host->click(60, 52 + 113);
    EXPECT_TRUE(host->isConfigOpen());
    host->click(369, 13);
    EXPECT_FALSE(host->isConfigOpen());
    EXPECT_EQ(host->sent.back(), QRTControlCode::kConfigMenuClosed);
    // The version text closes it too.
    host->click(385, 13);
    host->click(300, 52 + 161);
    EXPECT_FALSE(host->isConfigOpen());
}

TEST_F(PresetBar, ZoomByWheelResetAndCorner) {
    host->wheel(30, 13, 1.0f);
    host->wheel(30, 13, 1.0f);
    host->wheel(30, 13, 1.0f);
    EXPECT_EQ(host->zoomButton->getLabel(), "115%");
    EXPECT_EQ(host->windowWidth(), 460);
    EXPECT_EQ(host->windowHeight(), 376);
    EXPECT_DOUBLE_EQ(host->getZoomFactor(), 376.0 / 327.0);
    EXPECT_EQ(host->manager->zoomPercent(), 115);
    double stored = 0;
    QRTSettingsStore::readSetting(QRTSettingsStore::kZoomSetting, stored);
    EXPECT_NEAR(stored, 0.115, 1e-6);

    host->click(30, 13, qtk::kLButton | qtk::kDoubleClick);
    EXPECT_EQ(host->zoomButton->getLabel(), "100%");
    EXPECT_EQ(host->windowWidth(), 400);
    host->click(30, 13);  // a plain click changes nothing
    EXPECT_EQ(host->zoomButton->getLabel(), "100%");

    // The corner: shown while the pointer rests on it, dragged on idle ticks.
    host->platform().mouseMoved(host->at(395, 322), 0);
    host->idle();
    EXPECT_TRUE(host->isCornerShown());
    host->platform().mouseDown(host->at(395, 322), qtk::kLButton);
    host->idle();
    EXPECT_TRUE(host->isCornerDragging());
    host->platform().mouseMoved(host->at(395 * 1.5, 322 * 1.5), qtk::kLButton);
    host->idle();
    EXPECT_EQ(host->zoomButton->getLabel(), "151%");
    host->platform().mouseUp(host->at(395 * 1.5, 322 * 1.5), qtk::kLButton);
    host->idle();
    EXPECT_FALSE(host->isCornerDragging());
    EXPECT_EQ(host->manager->zoomPercent(), 151);
}

// Every zoom reached with the wheel, up and down, in notches and fine steps, sizes the
// window as the same zoom does at open (the whole pixels of 400 x 327 at that percent):
// notches added up in binary left 85 % at 339 pixels wide instead of 340.
TEST_F(PresetBar, WheelZoomSizesTheWindowAsTheSameZoomAtOpen) {
    const auto expectSize = [&](const char* how) {
        const std::string label = host->zoomButton->getLabel();
        const int percent = std::atoi(label.c_str());
        ASSERT_GE(percent, 70) << label;
        EXPECT_EQ(host->windowWidth(), 400 * percent / 100) << how << " " << label;
        EXPECT_EQ(host->windowHeight(), 327 * percent / 100) << how << " " << label;
    };
    for (int i = 0; i < 6; ++i) host->wheel(30, 13, -1.0f), expectSize("down");
    for (int i = 0; i < 16; ++i) host->wheel(30, 13, 1.0f), expectSize("up");
    for (int i = 0; i < 12; ++i) host->wheel(30, 13, -1.0f, qtk::kShift), expectSize("fine down");
}

TEST_F(PresetBar, ZoomAppliesAtOnceWhileAnOverlayIsOpen) {
    openBrowser();
    host->wheel(30, 13, 1.0f);
    EXPECT_EQ(host->zoomButton->getLabel(), "105%");
    EXPECT_EQ(host->windowWidth(), 420) << "the zoom waited for the browser to close";
    EXPECT_EQ(host->windowHeight(), 343);
    EXPECT_DOUBLE_EQ(host->getFrame()->getZoom(), 343.0 / 327.0);
    host->click(369, 13);  // close
    EXPECT_FALSE(host->isBrowserOpen());
    EXPECT_EQ(host->windowWidth(), 420);
    EXPECT_EQ(host->windowHeight(), 343);
    // The configuration menu too; the editor's own size request on the menus' codes
    // still waits and changes nothing in the end.
    host->click(385, 13);
    ASSERT_TRUE(host->isConfigOpen());
    host->wheel(30, 13, -1.0f);
    EXPECT_EQ(host->windowWidth(), 400);
    host->click(369, 13);
    EXPECT_EQ(host->windowWidth(), 400);
    EXPECT_EQ(host->windowHeight(), 327);
}

TEST_F(PresetBar, HintsFollowInEveryOpenEditor) {
    BarHost second;
    ASSERT_TRUE(second.openHeadless());
    host->click(385, 13);
    const QRTRect hide = host->configMenu()->hintsRow->segmentRect(0);
    host->click(hide.left + 5, 52 + 113);
    EXPECT_EQ(QRTSettingsStore::processHints(), 0);
    EXPECT_EQ(host->getHintsEnabled(), 0);
    EXPECT_EQ(second.getHintsEnabled(), 1);
    second.idle();
    EXPECT_EQ(second.getHintsEnabled(), 0);
    EXPECT_EQ(second.configMenu()->hintsRow->getValue(), 0.0);
    QRTSettingsStore::setProcessHints(1.0);
}

TEST_F(PresetBar, ManualMessages) {
    host->click(385, 13);
    const QRTRect open = host->configMenu()->manualRow->rightRect();
    // The shell's verdict, and with it the message box, comes on a later idle tick.
    const auto awaitVerdicts = [] {
        for (int i = 0; i < 1000 && QRTShell::dispatchOpenVerdicts(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    // No "ManualPath": the empty path fails.
    host->click(open.left + 10, 52 + 65);
    EXPECT_FALSE(host->isMessageShown());
    awaitVerdicts();
    ASSERT_TRUE(host->isMessageShown());
    EXPECT_EQ(host->getMessageText(), "Could not open user manual");
    EXPECT_TRUE(host->isConfigOpen());  // the menu stays
    // Dismissed with its button.
    const QRTRect ok = host->messagePanel->okRect();
    host->click((ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2);
    EXPECT_FALSE(host->isMessageShown());

    // A file no program takes.
    const std::string manual = base() + "/manual.pdf";
    std::ofstream(manual) << "%PDF";
    QRTSettingsStore::writeManualPath(manual);
    QRTShell::setOpenProgram("false");
    host->click(open.left + 10, 52 + 65);
    awaitVerdicts();
    EXPECT_EQ(host->getMessageText(), "Make sure Acrobat Reader is installed");
}

// Without "ManualPath" the button opens the manual installed beside the module, through
// the desktop's opener (a stand-in on PATH here); the setting, when present, wins.
TEST_F(PresetBar, ManualOpensTheInstalledManual) {
    const std::string bin = base() + "/bin";
    const std::string seen = base() + "/opened.txt";
    std::filesystem::create_directories(bin);
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << seen << "'\n";
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    presets_test::EnvGuard onPath("PATH", bin + ":" + (path ? path : "/usr/bin:/bin"));
    QRTShell::setOpenProgram("");

    const std::string manual = base() + "/share/doc/qrt-velmora/manual/index.html";
    std::filesystem::create_directories(base() + "/share/doc/qrt-velmora/manual");
    std::ofstream(manual) << "<html></html>";
    std::filesystem::create_directories(base() + "/lib/lv2/QRTVelmora.lv2");
    QRTPluginFormat::setManualSearch(base() + "/lib/lv2/QRTVelmora.lv2", {});

    const auto openAndWait = [&] {
        host->click(385, 13);
        const QRTRect open = host->configMenu()->manualRow->rightRect();
        host->click(open.left + 10, 52 + 65);
        for (int i = 0; i < 1000 && QRTShell::dispatchOpenVerdicts(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        host->click(385, 13);  // closes the menu again
    };
    const auto opened = [&] {
        std::ifstream in(seen);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    };
    openAndWait();
    EXPECT_EQ(opened(), std::vector<std::string>{manual});
    EXPECT_FALSE(host->isMessageShown());

    const std::string chosen = base() + "/My Manual.html";
    std::ofstream(chosen) << "<html></html>";
    ASSERT_EQ(QRTSettingsStore::writeManualPath(chosen), 0);
    openAndWait();
    EXPECT_EQ(opened(), (std::vector<std::string>{manual, chosen}));
    EXPECT_FALSE(host->isMessageShown());
}

// The folder button says what it does on Linux; the AAX build keeps its own words.
TEST_F(PresetBar, FolderButtonTextFollowsTheFormat) {
    openBrowser();
    PresetBarPresetMenu* b = host->browser();
    const QRTRect mine = b->groupSwitch->tabRect(2);
    const QRTRect app = b->groupSwitch->tabRect(0);
    host->click((mine.left + mine.right) / 2, 52 + 15);
    EXPECT_EQ(b->bottomInfo->getText(), "Show file in Explorer");
    QRTPluginFormat::set(QRTPluginFormat::Format::VST3);
    host->click((app.left + app.right) / 2, 52 + 15);
    host->click((mine.left + mine.right) / 2, 52 + 15);
    EXPECT_EQ(b->bottomInfo->getText(), "Show in file manager");
}

TEST_F(PresetBar, ShellMessageBoxesShowInTheNewestEditor) {
    BarHost second;
    ASSERT_TRUE(second.openHeadless());
    QRTShell::showMessageBox("Could not open user's preset folder", "/nowhere");
    EXPECT_TRUE(second.isMessageShown());
    EXPECT_FALSE(host->isMessageShown());
    second.close();
    QRTShell::showMessageBox("Second", "");
    EXPECT_TRUE(host->isMessageShown());
    EXPECT_EQ(host->getMessageText(), "Second");
}

TEST_F(PresetBar, SaveThroughTheDialog) {
    std::vector<qtk::FileDialogRequest> asked;
    std::optional<std::string> answer;
    qtk::setFileDialogRunner([&](const qtk::FileDialogRequest& r) {
        asked.push_back(r);
        return answer;
    });
    host->click(30, 40);  // cancelled
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].save);
    EXPECT_EQ(asked[0].title, "Save preset");
    EXPECT_EQ(asked[0].name, "Default.qrt");
    EXPECT_EQ(asked[0].folder, presetRoot());
    EXPECT_EQ(asked[0].extension, "qrt");
    EXPECT_EQ(host->manager->library()->entryCount(QRTPresetLibrary::kMyPresets, 0), 0);

    host->click(100, 13);  // CompressLite1
    answer = presetRoot() + "/Mine";
    host->click(30, 40);
    ASSERT_EQ(host->manager->library()->entryCount(QRTPresetLibrary::kMyPresets, 0), 1);
    EXPECT_EQ(host->manager->library()->entryName(QRTPresetLibrary::kMyPresets, 0, 0), "Mine");
    double values[12] = {};
    ASSERT_TRUE(host->manager->library()->fetchEntryValues(QRTPresetLibrary::kMyPresets, 0, 0, values));
    EXPECT_NEAR(values[Velmora::Compression], host->values[Velmora::Compression], 1e-6);

    // A folder that cannot be written: nothing saved, and the user is told.
    answer = base() + "/no/such/folder/X.qrt";
    host->click(30, 40);
    EXPECT_TRUE(host->isMessageShown());
}

TEST_F(PresetBar, ShowFileInExplorerOpensTheUserFolder) {
    std::vector<std::string> opened;
    QRTPresetBarEditor::setShellOpener([&](const std::string& target) {
        opened.push_back(target);
        return 2;  // fails
    });
    openBrowser();
    const QRTRect mine = host->browser()->groupSwitch->tabRect(2);
    host->click((mine.left + mine.right) / 2, 52 + 15);
    host->click(200, 52 + 262);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], presetRoot());
    EXPECT_EQ(host->getMessageText(), "Could not open user's preset folder");
}

TEST_F(PresetBar, RendersEveryStateWithoutAWindow) {
    // A smoke check that drawing every overlay touches nothing it should not.
    openBrowser();
    cairo_surface_t* image = qtk::renderFrame(host->getFrame(), 1.0);
    EXPECT_EQ(cairo_image_surface_get_width(image), 400);
    EXPECT_EQ(cairo_image_surface_get_height(image), 327);
    cairo_surface_destroy(image);
    host->click(385, 13);
    host->showMessage("A long message that needs more than one line to be read in the box", "Caption");
    image = qtk::renderFrame(host->getFrame(), 2.0);
    EXPECT_EQ(cairo_image_surface_get_width(image), 800);
    cairo_surface_destroy(image);
}

// ============================================================================ where previous/next and redo lead

namespace {
// A tab of the open browser, clicked.
void clickTab(BarHost& host, int32_t tab) {
    const QRTRect r = host.browser()->groupSwitch->tabRect(tab);
    host.click((r.left + r.right) / 2, 52 + 15);
}
}  // namespace

TEST_F(PresetBar, RedoOfTabSwitchesLoadsNothing) {
    // One user preset; the tabs visited but nothing chosen.
    std::system(("mkdir -p '" + presetRoot() + "'").c_str());
    presets_test::writeBytes(presetRoot() + "/A very long user preset.qrt",
                             QRTVelmoraState::buildSingleSetup(Velmora::makeFactoryRecord(11), 0, 100));
    const float ratio = host->manager->current().values[Velmora::Ratio];
    openBrowser();
    clickTab(*host, QRTPresetLibrary::kMyPresets);
    clickTab(*host, QRTPresetLibrary::kApplication);
    host->click(200, 13);  // close
    host->click(330, 40);  // undo: back on "My presets"
    host->click(330, 40);  // undo: back on "Application"
    EXPECT_EQ(host->manager->group(), QRTPresetLibrary::kApplication);
    host->click(350, 40);  // redo: on "My presets" again, the setup untouched
    EXPECT_EQ(host->manager->group(), QRTPresetLibrary::kMyPresets);
    EXPECT_EQ(host->name(), "Default") << "redo loaded a preset the user never chose";
    EXPECT_FALSE(host->nameControl->isModified());
    EXPECT_EQ(host->manager->current().values[Velmora::Ratio], ratio);
    EXPECT_EQ(static_cast<float>(host->values[Velmora::Ratio]), ratio);
    host->click(350, 40);
    EXPECT_EQ(host->manager->group(), QRTPresetLibrary::kApplication);
    EXPECT_EQ(host->name(), "Default");

    // Redo of a load brings back what was loaded, even when its file has gone since.
    openBrowser();
    clickTab(*host, QRTPresetLibrary::kMyPresets);
    const QRTPoint p = presetCell(0);
    host->click(p.x, p.y);
    EXPECT_EQ(host->name(), "A very long user preset");
    host->click(200, 13);
    host->click(330, 40);
    EXPECT_EQ(host->name(), "Default");
    std::remove((presetRoot() + "/A very long user preset.qrt").c_str());
    host->click(350, 40);
    EXPECT_EQ(host->name(), "A very long user preset");
    EXPECT_FALSE(host->nameControl->isModified());
    EXPECT_FLOAT_EQ(static_cast<float>(host->values[Velmora::Ratio]),
                    Velmora::makeFactoryRecord(11).values[Velmora::Ratio]);
}

TEST_F(PresetBar, PreviousNextStepThroughTheLoadedPresetsList) {
    // Each case: a preset loaded from a list, then another category only looked at in
    // the browser, then previous or next: the step is taken in the list the preset was
    // loaded from, and the browser follows it there.
    const QRTPresetLibrary& lib = *host->manager->library();
    const auto nameAt = [&](int32_t category, int32_t index) { return lib.entryName(0, category, index); };
    struct Case {
        int32_t loadCategory;  // the list the preset is loaded from ...
        int32_t loadIndex;     // ... and its place there
        int32_t lookAt;        // category only looked at
        int direction;         // -1 previous, +1 next
        int32_t expected;      // place in the loaded list afterwards
    };
    const Case cases[] = {
        {0, 8, 1, -1, 7},   // FastLim from "All", Bus Compression looked at
        {0, 8, 1, +1, 9},
        {0, 30, 2, +1, 31},
        {0, 32, 1, +1, 32},  // the last stays the last
        {1, 2, 2, -1, 1},    // Bus Comp 2 from Bus Compression, Drums looked at
        {1, 3, 0, +1, 3},
        {2, 0, 1, +1, 1},
    };
    for (const Case& c : cases) {
        openBrowser();
        const QRTPoint load = categoryCell(c.loadCategory);
        host->click(load.x, load.y);
        host->browser()->presetList->scrollIntoView(c.loadIndex);
        const QRTPoint preset = presetCell(c.loadIndex);
        host->click(preset.x, preset.y);
        ASSERT_EQ(host->name(), nameAt(c.loadCategory, c.loadIndex));
        const QRTPoint look = categoryCell(c.lookAt);
        host->click(look.x, look.y);
        host->click(200, 13);  // close
        host->click(c.direction < 0 ? 80 : 100, 13);
        EXPECT_EQ(host->name(), nameAt(c.loadCategory, c.expected))
            << "loaded " << c.loadCategory << "/" << c.loadIndex << ", looked at " << c.lookAt;
        EXPECT_EQ(host->manager->category(), c.loadCategory);
        EXPECT_EQ(host->manager->index(), c.expected);
    }
    // Undo of a look at another column and of the load brings the stepping list back too.
    host->manager->selectPreset(0, 1, 1);  // Bus Comp 1
    host->manager->changeCategory(2);      // looked at Drums
    host->manager->selectPreset(0, 2, 0);  // loaded from Drums
    host->manager->undo();
    host->manager->undo();
    host->refreshAll();
    host->click(100, 13);
    EXPECT_EQ(host->name(), nameAt(1, 2));
}

// ============================================================================ every folder reachable

namespace {
// The brightest pixel (0..255, the mean of r, g, b) inside a rectangle of frame points.
int brightest(BarHost& host, const QRTRect& r) {
    cairo_surface_t* image = qtk::renderFrame(host.getFrame(), 1.0);
    cairo_surface_flush(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    int best = 0;
    for (int y = static_cast<int>(r.top); y < static_cast<int>(r.bottom); ++y)
        for (int x = static_cast<int>(r.left); x < static_cast<int>(r.right); ++x) {
            const unsigned char* p = data + y * stride + x * 4;
            best = std::max(best, (p[0] + p[1] + p[2]) / 3);
        }
    cairo_surface_destroy(image);
    return best;
}
}  // namespace

TEST_F(PresetBar, EveryUserFolderIsDrawnAndClickable) {
    // More folders than the column shows at once, one preset in each.
    const char* const folders[] = {"Bass",   "Brass", "Drums",  "FX",     "Guitars", "Keys",    "Live Sets",
                                   "Master", "Mix",   "Podcast", "Room",  "Strings", "Synths", "Vocals"};
    for (const char* f : folders) {
        std::system(("mkdir -p '" + presetRoot() + "/" + f + "'").c_str());
        presets_test::writeBytes(presetRoot() + "/" + f + "/" + f + " preset.qrt",
                                 QRTVelmoraState::buildSingleSetup(Velmora::makeFactoryRecord(11), 0, 100));
    }
    openBrowser();
    clickTab(*host, QRTPresetLibrary::kMyPresets);
    QRTPresetCustomMenu* list = host->browser()->categoryList;
    ASSERT_EQ(list->getItemCount(), 15);
    EXPECT_TRUE(list->hasScrollbar());
    // Visible folder cells are as bright as the first one: nothing lies over them.
    const auto textOf = [&](int32_t item) {
        const QRTRect r = list->cellRect(item);
        return QRTRect{r.left + 8, r.top + 52 + 3, r.left + 60, r.bottom + 52 - 3};
    };
    const int first = brightest(*host, textOf(1));
    EXPECT_GT(first, 150);
    for (int32_t item = 2; item < list->getVisibleRows(); ++item)
        EXPECT_GE(brightest(*host, textOf(item)), first - 10) << folders[item - 1];

    // Each folder, scrolled into view, is chosen by a click and lists its preset.
    for (int32_t item = 1; item <= 14; ++item) {
        list->scrollIntoView(item);
        const QRTPoint cell = categoryCell(item);
        host->click(cell.x, cell.y);
        ASSERT_TRUE(host->isBrowserOpen()) << folders[item - 1];
        EXPECT_EQ(host->manager->category(), item);
        EXPECT_EQ(host->browser()->presetList->getItemText(0),
                  std::string("00. ") + folders[item - 1] + " preset");
    }
    // The wheel scrolls the column back to its top.
    const QRTPoint top = categoryCell(14);
    for (int i = 0; i < 60; ++i) host->wheel(top.x, top.y, 1.0f);
    EXPECT_EQ(list->getScroll(), 0.0);
}

// ============================================================================ a Save that always works

namespace {
// Clears the name field and types `name`.
void typeName(BarHost& host, const std::string& name) {
    for (int i = 0; i < 70; ++i) host.platform().key(qtk::kKeyBackspace);
    host.platform().type(name);
}
int32_t userPresetCount(BarHost& host) {
    host.manager->library()->rescanUserPresets();
    return host.manager->library()->entryCount(QRTPresetLibrary::kMyPresets, 0);
}
}  // namespace

TEST_F(PresetBar, SaveWithoutASystemDialogAsksForTheNameInTheBar) {
    // A desktop without a portal: the dialog cannot open at all.
    int asked = 0;
    qtk::setFileDialogRunner([&](const qtk::FileDialogRequest&) {
        ++asked;
        return qtk::FileDialogAnswer::unavailable();
    });
    const std::string vocals = presetRoot() + "/Vocals";
    std::system(("mkdir -p '" + vocals + "'").c_str());
    // The user is in the "Vocals" folder of "My presets".
    openBrowser();
    clickTab(*host, QRTPresetLibrary::kMyPresets);
    const QRTPoint folder = categoryCell(1);
    host->click(folder.x, folder.y);
    host->click(200, 13);
    host->sendParameter(Velmora::Compression, 0.77);

    host->click(30, 40);  // Save
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(host->nameEditMode(), Bar::NameEdit::SaveAs);
    EXPECT_EQ(host->nameEdit->getText(), "Default");
    EXPECT_EQ(host->nameEdit->getRect(), host->nameControl->getRect());
    typeName(*host, "My Lead/ Vocal");  // "/" makes no file name: not typed
    EXPECT_EQ(host->nameEdit->getText(), "My Lead Vocal");
    EXPECT_TRUE(host->platform().key(qtk::kKeyReturn));
    EXPECT_EQ(host->nameEditMode(), Bar::NameEdit::None);
    EXPECT_FALSE(host->isMessageShown());
    const std::vector<uint8_t> saved = presets_test::readBytes(vocals + "/My Lead Vocal.qrt");
    ASSERT_FALSE(saved.empty()) << "saved into the folder the user is in";
    QRTPresetRecord record;
    ASSERT_EQ(QRTPresetFile::readPasteRules(saved.data(), saved.size(), record), QRTPresetFile::PasteOutcome::Read);
    EXPECT_NEAR(record.values[Velmora::Compression], 0.77, 1e-6);

    // Escape cancels: nothing written. A click on another control cancels too.
    const int32_t files = userPresetCount(*host);
    host->click(30, 40);
    typeName(*host, "Never");
    host->platform().key(qtk::kKeyEscape);
    EXPECT_EQ(host->nameEditMode(), Bar::NameEdit::None);
    host->click(30, 40);
    host->click(100, 13);  // next preset
    EXPECT_EQ(host->nameEditMode(), Bar::NameEdit::None);
    EXPECT_EQ(userPresetCount(*host), files);
    EXPECT_FALSE(host->platform().key(qtk::kKeyReturn)) << "without the field the bar leaves keys to the host";

    // A name that exists asks first; "Cancel" goes back to the name, "Replace" replaces.
    host->sendParameter(Velmora::Compression, 0.25);
    host->click(30, 40);
    typeName(*host, "My Lead Vocal");
    host->platform().key(qtk::kKeyReturn);
    ASSERT_TRUE(host->isMessageShown());
    EXPECT_TRUE(host->messagePanel->isQuestion());
    host->platform().key(qtk::kKeyEscape);  // Cancel
    EXPECT_FALSE(host->isMessageShown());
    EXPECT_EQ(host->nameEditMode(), Bar::NameEdit::SaveAs);
    EXPECT_EQ(presets_test::readBytes(vocals + "/My Lead Vocal.qrt"), saved);
    host->platform().key(qtk::kKeyReturn);
    // The same name typed with its extension is the same file.
    const QRTRect replace = host->messagePanel->okRect();
    host->platform().key(qtk::kKeyEscape);
    typeName(*host, "My Lead Vocal.qrt");
    host->platform().key(qtk::kKeyReturn);
    ASSERT_TRUE(host->isMessageShown()) << "an existing file was about to be replaced unasked";
    host->click((replace.left + replace.right) / 2, (replace.top + replace.bottom) / 2);
    EXPECT_EQ(host->nameEditMode(), Bar::NameEdit::None);
    const std::vector<uint8_t> replaced = presets_test::readBytes(vocals + "/My Lead Vocal.qrt");
    ASSERT_EQ(QRTPresetFile::readPasteRules(replaced.data(), replaced.size(), record),
              QRTPresetFile::PasteOutcome::Read);
    EXPECT_NEAR(record.values[Velmora::Compression], 0.25, 1e-6);

    // A save that fails says why, and keeps the name to mend.
    std::system(("rm -rf '" + vocals + "'").c_str());
    host->click(30, 40);
    typeName(*host, "Lost");
    host->platform().key(qtk::kKeyReturn);
    ASSERT_TRUE(host->isMessageShown());
    EXPECT_NE(host->getMessageText().find("No such file or directory"), std::string::npos) << host->getMessageText();
    host->platform().key(qtk::kKeyReturn);  // OK
    EXPECT_EQ(host->nameEditMode(), Bar::NameEdit::SaveAs);
    EXPECT_EQ(host->nameEdit->getText(), "Lost");
}

// A setup's name may come from a session, the clipboard or a file, where nothing checked
// it: a save under it never leaves the user preset folder, and the field shows the file
// name that will be written.
TEST_F(PresetBar, NamesFromOutsideAreSavedInsideTheUserFolder) {
    std::system(("mkdir -p '" + presetRoot() + "'").c_str());
    std::vector<qtk::FileDialogRequest> asked;
    bool dialog = true;
    qtk::setFileDialogRunner([&](const qtk::FileDialogRequest& r) -> qtk::FileDialogAnswer {
        asked.push_back(r);
        if (!dialog) return qtk::FileDialogAnswer::unavailable();
        return std::optional<std::string>();  // cancelled
    });
    const struct {
        std::string name, file;
    } cases[] = {
        {"../../../../escaped", "..-..-..-..-escaped"},
        {"/tmp/abs", "-tmp-abs"},
        {"Bad\xff/Name\x01", "Bad?-Name?"},
        {"..", ".."},
    };
    for (const auto& c : cases) {
        QRTPresetRecord record = Velmora::makeFactoryRecord(3);
        qrtSetRecordName(record, c.name);
        const std::vector<uint8_t> block = QRTVelmoraState::buildSingleSetup(record, 0, 100);
        ASSERT_EQ(QRTSettingsStore::writeClipboard(block.data(), block.size()), 0);
        ASSERT_TRUE(host->manager->pasteFromClipboard());

        dialog = true;
        asked.clear();
        host->click(30, 40);  // Save: the system dialog is offered the file name
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].name, c.file + ".qrt") << c.name;

        dialog = false;
        host->click(30, 40);  // no dialog: the bar's field
        ASSERT_EQ(host->nameEditMode(), Bar::NameEdit::SaveAs);
        EXPECT_EQ(host->nameEdit->getText(), c.file) << c.name;
        EXPECT_TRUE(host->platform().key(qtk::kKeyReturn));
        EXPECT_FALSE(host->isMessageShown()) << c.name << ": " << host->getMessageText();
        EXPECT_EQ(host->nameEditMode(), Bar::NameEdit::None);
        EXPECT_FALSE(presets_test::readBytes(presetRoot() + "/" + c.file + ".qrt").empty()) << c.name;
    }
    // Every file written lies in the folder itself.
    int outside = 0;
    for (const auto& item : std::filesystem::recursive_directory_iterator(base()))
        if (item.path().extension() == ".qrt" && item.path().parent_path() != presetRoot()) {
            ADD_FAILURE() << "written outside the user preset folder: " << item.path();
            ++outside;
        }
    EXPECT_EQ(outside, 0);
}

TEST_F(PresetBar, RightClickOnTheNameRenamesTheUserPresetsFile) {
    std::system(("mkdir -p '" + presetRoot() + "'").c_str());
    presets_test::writeBytes(presetRoot() + "/Old name.qrt",
                             QRTVelmoraState::buildSingleSetup(Velmora::makeFactoryRecord(11), 0, 100));
    presets_test::writeBytes(presetRoot() + "/Taken.qrt",
                             QRTVelmoraState::buildSingleSetup(Velmora::makeFactoryRecord(0), 0, 100));
    const std::vector<uint8_t> old = presets_test::readBytes(presetRoot() + "/Old name.qrt");

    // A factory preset cannot be renamed: the user is told, no field opens.
    host->click(200, 13, qtk::kRButton);
    EXPECT_EQ(host->nameEditMode(), Bar::NameEdit::None);
    ASSERT_TRUE(host->isMessageShown());
    EXPECT_NE(host->getMessageText().find("Factory presets cannot be renamed"), std::string::npos);
    host->platform().key(qtk::kKeyReturn);
    EXPECT_FALSE(host->isBrowserOpen()) << "a right click does not open the browser";

    openBrowser();
    clickTab(*host, QRTPresetLibrary::kMyPresets);
    const QRTPoint cell = presetCell(0);  // "Old name"
    host->click(cell.x, cell.y);
    ASSERT_EQ(host->name(), "Old name");
    host->click(200, 13);

    host->click(200, 13, qtk::kRButton);
    ASSERT_EQ(host->nameEditMode(), Bar::NameEdit::Rename);
    EXPECT_EQ(host->nameEdit->getText(), "Old name");
    typeName(*host, "New name");
    host->platform().key(qtk::kKeyReturn);
    EXPECT_EQ(host->nameEditMode(), Bar::NameEdit::None);
    EXPECT_EQ(host->name(), "New name");
    EXPECT_TRUE(presets_test::readBytes(presetRoot() + "/Old name.qrt").empty());
    EXPECT_EQ(presets_test::readBytes(presetRoot() + "/New name.qrt"), old);
    EXPECT_EQ(host->manager->library()->entryName(QRTPresetLibrary::kMyPresets, 0, host->manager->index()),
              "New name");

    // Onto a name that exists: asked first, then replaced.
    host->click(200, 13, qtk::kRButton);
    typeName(*host, "Taken");
    host->platform().key(qtk::kKeyReturn);
    ASSERT_TRUE(host->isMessageShown());
    EXPECT_TRUE(host->messagePanel->isQuestion());
    host->platform().key(qtk::kKeyReturn);  // Replace
    EXPECT_EQ(host->name(), "Taken");
    EXPECT_EQ(presets_test::readBytes(presetRoot() + "/Taken.qrt"), old);
    EXPECT_TRUE(presets_test::readBytes(presetRoot() + "/New name.qrt").empty());
    EXPECT_EQ(host->manager->library()->entryCount(QRTPresetLibrary::kMyPresets, 0), 1);
}

// ============================================================================ texts that fit

namespace {
// The darkest pixel (0..255) inside a rectangle of frame points.
int darkest(BarHost& host, const QRTRect& r) {
    cairo_surface_t* image = qtk::renderFrame(host.getFrame(), 1.0);
    cairo_surface_flush(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    int least = 255;
    for (int y = static_cast<int>(r.top); y < static_cast<int>(r.bottom); ++y)
        for (int x = static_cast<int>(r.left); x < static_cast<int>(r.right); ++x) {
            const unsigned char* p = data + y * stride + x * 4;
            least = std::min(least, (p[0] + p[1] + p[2]) / 3);
        }
    cairo_surface_destroy(image);
    return least;
}
}  // namespace

TEST_F(PresetBar, MessageBoxesWrapGrowAndKeepTheReason) {
    const std::string path = presetRoot() + "/Vocals/My Lead Vocal.qrt";
    host->showMessage("Could not save the preset file: cannot create a file in '" + presetRoot() +
                          "/Vocals': No such file or directory",
                      path);
    cairo_surface_destroy(qtk::renderFrame(host->getFrame(), 1.0));
    const std::vector<std::string>& lines = host->messagePanel->getLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.back(), "No such file or directory");
    const QRTRect box = host->messagePanel->boxRect();
    EXPECT_GT(box.height(), 110.0) << "the box grows with its text";
    EXPECT_GE(box.top, 0.0);
    EXPECT_LE(box.bottom, 327.0);
    EXPECT_GT(host->messagePanel->okRect().top, box.top + 36 + 18.0 * static_cast<double>(lines.size()) - 1);
    // The caption, a path, keeps its file name and loses its middle.
    const std::string& caption = host->messagePanel->getShownCaption();
    EXPECT_NE(caption.find(R::kEllipsis), std::string::npos) << caption;
    EXPECT_EQ(caption.substr(caption.size() - 18), "/My Lead Vocal.qrt");
    host->platform().key(qtk::kKeyReturn);

    // More text than the editor holds: the middle gives way, the end stays.
    std::string many;
    for (int i = 0; i < 40; ++i) many += "line " + std::to_string(i) + "\n";
    host->showMessage(many + "the reason", "Caption");
    cairo_surface_destroy(qtk::renderFrame(host->getFrame(), 2.0));
    EXPECT_EQ(host->messagePanel->getLines().front(), "line 0");
    EXPECT_EQ(host->messagePanel->getLines().back(), "the reason");
    EXPECT_LE(host->messagePanel->boxRect().height(), 327.0);
}

TEST_F(PresetBar, NamesAndListEntriesStayInsideTheirFields) {
    // 23 wide letters pass the estimated widths but not the font's.
    host->nameControl->setName(std::string(23, 'm'), false);
    const QRTRect field = host->nameControl->getRect();
    const QRTRect text = host->nameControl->getTextRect();
    // Nothing of the text left of its area or under the triangle: no black there.
    EXPECT_GT(darkest(*host, {field.left + 2, field.top + 3, text.left - 1, field.bottom - 3}), 80);
    EXPECT_GT(darkest(*host, {text.right + 1, field.top + 3, field.right - 2, field.bottom - 3}), 80);
    const std::string shown = host->nameControl->shownText();
    EXPECT_NE(shown.find(R::kEllipsis), std::string::npos) << shown;

    // Long user preset names in a list with a scrollbar: none runs under it.
    std::system(("mkdir -p '" + presetRoot() + "'").c_str());
    for (int i = 10; i < 40; ++i)
        presets_test::writeBytes(presetRoot() + "/Preset with a rather long name " + std::to_string(i) + ".qrt",
                                 QRTVelmoraState::buildSingleSetup(Velmora::makeFactoryRecord(1), 0, 100));
    openBrowser();
    clickTab(*host, QRTPresetLibrary::kMyPresets);
    QRTPresetCustomMenu* list = host->browser()->presetList;
    ASSERT_TRUE(list->hasScrollbar());
    const QRTRect r = list->getRect();
    // The track below the thumb: only the track's own dark grey (text under it would
    // show through at about 140).
    EXPECT_LT(brightest(*host, {r.right - 16, r.top + 52 + 130, r.right - 1, r.bottom + 52 - 2}), 60);
}
TEST_F(PresetBar, FactoryCategoriesShowWithoutScrolling) {
    openBrowser();
    QRTPresetCustomMenu* list = host->browser()->categoryList;
    ASSERT_EQ(list->getItemCount(), 5);  // All, Bus Compression, Drums, Vocals, Special
    EXPECT_FALSE(list->hasScrollbar());
    // The last category lies inside the list, above the designer photo.
    const QRTRect last = list->cellRect(4);
    EXPECT_LE(last.bottom, list->getRect().bottom);
    const QRTRect photo = host->browser()->designerPhoto->photoRect();
    EXPECT_LE(list->getRect().bottom, photo.top);
    EXPECT_GE(photo.width(), 90.0) << "the photo shrinks a little, it does not go";
    EXPECT_EQ(list->getItemText(4), "Special");
    const QRTPoint cell = categoryCell(4);
    host->click(cell.x, cell.y);
    EXPECT_EQ(host->manager->category(), 4);
}

// ============================================================================ the fourth pass

namespace {
// A desktop without a portal: Save asks for the name in the bar.
void noSystemDialog() {
    qtk::setFileDialogRunner([](const qtk::FileDialogRequest&) { return qtk::FileDialogAnswer::unavailable(); });
}
// Brightest pixel of the undo (0) or redo (1) arrow: dim when it cannot be taken.
int arrowBrightness(BarHost& host, int half) {
    return brightest(host, half == 0 ? QRTRect{316, 30, 338, 48} : QRTRect{342, 30, 364, 48});
}
}  // namespace

TEST_F(PresetBar, NameFieldEditsLikeEveryTextField) {
    noSystemDialog();
    PresetBarNameEditField* field = host->nameEdit;
    auto& keys = host->platform();
    host->click(30, 40);  // Save
    ASSERT_EQ(host->nameEditMode(), Bar::NameEdit::SaveAs);
    // The suggestion is selected: typing replaces it.
    keys.type("My Glue");
    EXPECT_EQ(field->getText(), "My Glue");
    // Shift with the arrows, Home and End selects; typing replaces the selection.
    keys.key(qtk::kKeyHome);
    keys.key(qtk::kKeyRight, qtk::kShift);
    keys.key(qtk::kKeyRight, qtk::kShift);
    keys.type("X");
    EXPECT_EQ(field->getText(), "X Glue");
    keys.key(qtk::kKeyEnd, qtk::kShift);
    keys.type("-Bus");
    EXPECT_EQ(field->getText(), "X-Bus");
    // Ctrl+A selects all; Ctrl+Backspace deletes a word, Ctrl+Left goes back one.
    keys.key('a', qtk::kControl);
    keys.type("Vox Lead Take 2");
    keys.key(qtk::kKeyBackspace, qtk::kControl);
    EXPECT_EQ(field->getText(), "Vox Lead Take ");
    keys.key(qtk::kKeyLeft, qtk::kControl);
    keys.type("Final ");
    EXPECT_EQ(field->getText(), "Vox Lead Final Take ");

    // The mouse: a click places the caret where it lands, Shift+click selects up to
    // there, a double click takes a word.
    cairo_surface_destroy(qtk::renderFrame(host->getFrame(), 1.0));
    const auto clickAt = [&](size_t offset, qtk::Buttons buttons = qtk::kLButton) {
        host->click(field->xOf(offset) + 1, 13, buttons);
    };
    clickAt(3);
    EXPECT_EQ(field->getCaret(), 3u);
    keys.type("!");
    EXPECT_EQ(field->getText(), "Vox! Lead Final Take ");
    cairo_surface_destroy(qtk::renderFrame(host->getFrame(), 1.0));
    clickAt(0);
    clickAt(4, qtk::kLButton | qtk::kShift);
    keys.type("Lo");
    EXPECT_EQ(field->getText(), "Lo Lead Final Take ");
    cairo_surface_destroy(qtk::renderFrame(host->getFrame(), 1.0));
    clickAt(5);
    clickAt(5, qtk::kLButton | qtk::kDoubleClick);
    keys.type("Main");
    EXPECT_EQ(field->getText(), "Lo Main Final Take ");

    // Ctrl+V pastes the system clipboard's first line, without what a name may not hold;
    // Ctrl+C copies the selection there.
    keys.setClipboardText("Pasted/Name\twith tab\nsecond line");
    keys.key('a', qtk::kControl);
    keys.key('v', qtk::kControl);
    EXPECT_EQ(field->getText(), "PastedName with tab");
    keys.key(qtk::kKeyHome);
    keys.key(qtk::kKeyRight, qtk::kShift | qtk::kControl);
    keys.key('c', qtk::kControl);
    std::string copied;
    keys.getClipboardText(copied);
    EXPECT_EQ(copied, "PastedName");
    // Nothing longer than a file name may be: the paste is cut on a character boundary.
    keys.setClipboardText(std::string(60, 'x') + "\xC3\xA9\xC3\xA9");
    keys.key('a', qtk::kControl);
    keys.key('v', qtk::kControl);
    EXPECT_EQ(field->getText(), std::string(60, 'x') + "\xC3\xA9");
    keys.key(qtk::kKeyEscape);
    EXPECT_EQ(host->nameEditMode(), Bar::NameEdit::None);
}

TEST_F(PresetBar, SavingMakesTheSavedPresetCurrent) {
    noSystemDialog();
    host->click(100, 13);  // CompressLite1
    host->sendParameter(Velmora::Compression, 0.61);
    ASSERT_TRUE(host->nameControl->isModified());
    host->click(30, 40);
    typeName(*host, "My Glue");
    host->platform().key(qtk::kKeyReturn);
    ASSERT_FALSE(host->isMessageShown());
    // The bar names the saved file, unmodified; the browser selects it.
    EXPECT_EQ(host->name(), "My Glue");
    EXPECT_FALSE(host->nameControl->isModified());
    EXPECT_EQ(host->manager->group(), QRTPresetLibrary::kMyPresets);
    openBrowser();
    ASSERT_GE(host->browser()->presetList->getSelected(), 0);
    if (const char* dump = std::getenv("I27_PNG"))
        for (double z : {1.0, 2.0}) {
            cairo_surface_t* im = qtk::renderFrame(host->getFrame(), z);
            qtk::writeSurfacePNG(im, std::string(dump) + "/browser-after-save-" + std::to_string(int(z)) + ".png");
            cairo_surface_destroy(im);
        }
    EXPECT_EQ(host->browser()->presetList->getItemText(host->browser()->presetList->getSelected()), "00. My Glue");
    host->click(200, 13);
    // The next Save suggests it; Replace over it keeps it current and unmodified.
    host->sendParameter(Velmora::Compression, 0.3);
    EXPECT_TRUE(host->nameControl->isModified());
    host->click(30, 40);
    EXPECT_EQ(host->nameEdit->getText(), "My Glue");
    host->platform().key(qtk::kKeyReturn);
    ASSERT_TRUE(host->isMessageShown());
    host->platform().key(qtk::kKeyReturn);  // Replace
    EXPECT_EQ(host->name(), "My Glue");
    EXPECT_FALSE(host->nameControl->isModified());
    // Previous/next step through the list it is in now.
    host->click(100, 13);
    EXPECT_EQ(host->name(), "My Glue");  // the only one: next stays

    // Through the system dialog the same.
    std::optional<std::string> answer = presetRoot() + "/Dialog Saved.qrt";
    qtk::setFileDialogRunner([&](const qtk::FileDialogRequest&) { return answer; });
    host->sendParameter(Velmora::Compression, 0.2);
    host->click(30, 40);
    EXPECT_EQ(host->name(), "Dialog Saved");
    EXPECT_FALSE(host->nameControl->isModified());
    EXPECT_EQ(host->manager->library()->entryName(QRTPresetLibrary::kMyPresets, host->manager->category(),
                                                  host->manager->index()),
              "Dialog Saved");
    // Saved outside "My presets": named after its file, but no list entry is selected.
    answer = base() + "/Elsewhere.qrt";
    host->click(30, 40);
    EXPECT_EQ(host->name(), "Elsewhere");
    EXPECT_FALSE(host->nameControl->isModified());
    EXPECT_EQ(host->manager->index(), -1);
}

TEST_F(PresetBar, UndoRedoArrowsFollowEveryStep) {
    const int dim = arrowBrightness(*host, 0);
    openBrowser();
    clickTab(*host, QRTPresetLibrary::kMyPresets);  // an undo step
    EXPECT_GT(arrowBrightness(*host, 0), dim + 40) << "undo stays dim after a tab click";
    host->click(200, 13);
    host->click(330, 40);  // undo it
    EXPECT_GT(arrowBrightness(*host, 1), dim + 40);
    openBrowser();
    const QRTPoint cat = categoryCell(2);
    host->click(cat.x, cat.y);  // a category click drops the redo step
    EXPECT_LT(arrowBrightness(*host, 1), dim + 10) << "redo stays bright after a category click";
    EXPECT_FALSE(host->manager->canRedo());
}

TEST_F(PresetBar, MenusAnswerTheKeyboard) {
    auto& keys = host->platform();
    EXPECT_FALSE(keys.key(qtk::kKeyEscape)) << "with nothing open the keys are the host's";
    openBrowser();
    // Down moves in the preset list from the loaded preset, Return loads.
    EXPECT_TRUE(keys.key(qtk::kKeyDown));
    keys.key(qtk::kKeyDown);
    EXPECT_EQ(host->name(), "Default") << "moving loads nothing";
    EXPECT_TRUE(keys.key(qtk::kKeyReturn));
    EXPECT_EQ(host->name(), host->manager->library()->entryName(0, 0, 2));
    keys.key(qtk::kKeyUp);
    keys.key(qtk::kKeyReturn);
    EXPECT_EQ(host->name(), host->manager->library()->entryName(0, 0, 1));
    // Tab to the categories: Down, Return opens "Bus Compression".
    keys.key(qtk::kKeyTab);
    keys.key(qtk::kKeyDown);
    keys.key(qtk::kKeyReturn);
    EXPECT_EQ(host->manager->category(), 1);
    EXPECT_EQ(host->browser()->presetList->getItemCount(), 4);
    keys.key(qtk::kKeyTab);
    keys.key(qtk::kKeyEnd);
    keys.key(qtk::kKeyReturn);
    EXPECT_EQ(host->name(), "Bus Comp 3");
    EXPECT_TRUE(keys.key(qtk::kKeyEscape));
    EXPECT_FALSE(host->isBrowserOpen());

    // The configuration menu: Down to a row, Left/Right for the hints, Escape closes.
    host->click(385, 13);
    ASSERT_TRUE(host->isConfigOpen());
    keys.key(qtk::kKeyDown);
    keys.key(qtk::kKeyDown);
    EXPECT_TRUE(keys.key(qtk::kKeyLeft));
    EXPECT_EQ(QRTSettingsStore::processHints(), 0);
    keys.key(qtk::kKeyReturn);
    EXPECT_EQ(QRTSettingsStore::processHints(), 1);
    EXPECT_TRUE(keys.key(qtk::kKeyEscape));
    EXPECT_FALSE(host->isConfigOpen());
}

TEST_F(PresetBar, MyPresetsShowsTheDisk) {
    std::system(("mkdir -p '" + presetRoot() + "'").c_str());
    const auto write = [&](const std::string& name) {
        presets_test::writeBytes(presetRoot() + "/" + name + ".qrt",
                                 QRTVelmoraState::buildSingleSetup(Velmora::makeFactoryRecord(11), 0, 100));
    };
    write("Alpha");
    openBrowser();
    clickTab(*host, QRTPresetLibrary::kMyPresets);
    QRTPresetCustomMenu* list = host->browser()->presetList;
    EXPECT_EQ(list->getItemCount(), 1);
    // Added outside the editor: a click on the active tab reads the disk again.
    write("Beta");
    clickTab(*host, QRTPresetLibrary::kMyPresets);
    EXPECT_EQ(list->getItemCount(), 2);
    // Deleted outside while closed: the browser opens on what the disk has.
    host->click(200, 13);
    std::remove((presetRoot() + "/Alpha.qrt").c_str());
    openBrowser();
    ASSERT_EQ(list->getItemCount(), 1);
    EXPECT_EQ(list->getItemText(0), "00. Beta");
    // Gone since the list was read: the user is told, nothing is loaded, the entry goes.
    std::remove((presetRoot() + "/Beta.qrt").c_str());
    const QRTPoint p = presetCell(0);
    host->click(p.x, p.y);
    ASSERT_TRUE(host->isMessageShown());
    EXPECT_NE(host->getMessageText().find("no longer there"), std::string::npos) << host->getMessageText();
    EXPECT_EQ(host->name(), "Default");
    EXPECT_EQ(list->getItemCount(), 0);
}

TEST_F(PresetBar, RedoAfterRenameShowsTheFilesName) {
    std::system(("mkdir -p '" + presetRoot() + "'").c_str());
    presets_test::writeBytes(presetRoot() + "/Old name.qrt",
                             QRTVelmoraState::buildSingleSetup(Velmora::makeFactoryRecord(11), 0, 100));
    openBrowser();
    clickTab(*host, QRTPresetLibrary::kMyPresets);
    const QRTPoint cell = presetCell(0);
    host->click(cell.x, cell.y);
    host->click(200, 13);
    host->sendParameter(Velmora::Compression, 0.2);  // an edit after the load
    host->click(200, 13, qtk::kRButton);
    typeName(*host, "New name");
    host->platform().key(qtk::kKeyReturn);
    ASSERT_EQ(host->name(), "New name");
    host->click(330, 40);  // undo the edit
    EXPECT_EQ(host->name(), "New name");
    host->click(330, 40);  // undo the load
    host->click(330, 40);  // undo the tab
    host->click(350, 40);
    host->click(350, 40);  // redo the load
    EXPECT_EQ(host->name(), "New name") << "redo brought back a name the file no longer has";
    host->click(350, 40);  // redo the edit
    EXPECT_EQ(host->name(), "New name");
    EXPECT_TRUE(host->nameControl->isModified());
    EXPECT_EQ(host->manager->library()->entryName(QRTPresetLibrary::kMyPresets, host->manager->category(),
                                                  host->manager->index()),
              "New name");
}

TEST_F(PresetBar, LongNamesKeepClearOfTheTriangleAndListsShortenTheWholeName) {
    host->nameControl->setName(std::string(23, 'm'), false);
    const QRTRect field = host->nameControl->getRect();
    // The triangle's left corner lies 12.2 points in from the right edge; the 4 points
    // before it stay the field's own grey.
    EXPECT_GT(darkest(*host, {field.right - 16.5, field.top + 3, field.right - 12.5, field.bottom - 3}), 200);

    // A user preset longer than 32 bytes, with a two-byte letter across byte 32: listed
    // whole (valid UTF-8), shortened only where it is drawn.
    std::system(("mkdir -p '" + presetRoot() + "'").c_str());
    const std::string name = "Vocal bus with a slow release \xC3\xA9t\xC3\xA9 exc";
    presets_test::writeBytes(presetRoot() + "/" + name + ".qrt",
                             QRTVelmoraState::buildSingleSetup(Velmora::makeFactoryRecord(1), 0, 100));
    openBrowser();
    clickTab(*host, QRTPresetLibrary::kMyPresets);
    EXPECT_EQ(host->browser()->presetList->getItemText(0), "00. " + name);
}

TEST_F(PresetBar, HintsShowInsideTheBrowser) {
    openBrowser();
    clickTab(*host, QRTPresetLibrary::kMyPresets);
    const QRTRect b = host->browser()->bottomInfo->buttonRect();
    host->platform().mouseMoved(host->at((b.left + b.right) / 2, (b.top + b.bottom) / 2 + 52), 0);
    for (int i = 0; i < 40; ++i) host->idle();
    EXPECT_EQ(host->getFrame()->getTooltipText(), presetRoot());
}

TEST_F(PresetBar, BrowserCoversTheEditorAndMenuRowsAlign) {
    // What the browser shows does not depend on the panel under it: no gaps.
    const auto browserPixels = [&](double compression) {
        host->updateParameter(Velmora::Compression, compression);
        host->updateParameter(Velmora::Output, compression);
        cairo_surface_t* image = qtk::renderFrame(host->getFrame(), 2.0);
        cairo_surface_flush(image);
        const int stride = cairo_image_surface_get_stride(image);
        const unsigned char* data = cairo_image_surface_get_data(image);
        std::vector<unsigned char> pixels(data + 52 * 2 * stride, data + 327 * 2 * stride);
        cairo_surface_destroy(image);
        return pixels;
    };
    openBrowser();
    EXPECT_TRUE(browserPixels(0.0) == browserPixels(1.0)) << "the editor shows through the browser";

    // The configuration rows' controls start at one place; the version text is no smaller
    // than 12 points (8.4 pixels at 70 %).
    PresetBarConfigMenu* menu = host->configMenu();
    EXPECT_EQ(menu->versionRow->rightRect().left, menu->hintsRow->rightRect().left);
    EXPECT_EQ(menu->versionRow->rightRect().left, menu->manualRow->rightRect().left);
    host->click(200, 13);
    host->click(385, 13);
    const QRTRect v = menu->versionRow->rightRect();
    cairo_surface_t* image = qtk::renderFrame(host->getFrame(), 1.0);
    cairo_surface_flush(image);
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    int top = 10000, bottom = -1;
    for (int y = static_cast<int>(v.top + 52) + 2; y < static_cast<int>(v.bottom + 52) - 2; ++y)
        for (int x = static_cast<int>(v.left) + 4; x < static_cast<int>(v.right) - 4; ++x) {
            const unsigned char* p = data + y * stride + x * 4;
            if ((p[0] + p[1] + p[2]) / 3 > 110) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    cairo_surface_destroy(image);
    EXPECT_GE(bottom - top + 1, 11) << "version text rows " << top << ".." << bottom;
}
