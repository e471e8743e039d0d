// What a host sees before any instance exists: entry points, identity, variants,
// render-context layout, meters, factories, the page-table file, and how registration
// fails.

#include <tinyxml2.h>

#include <filesystem>
#include <map>

#include "aax_test_support.h"

using namespace aaxhost;
using namespace aaxtest;

namespace {

// The module's single effect; a second effect fails the size check, and at(0) throws when there is
// none.
const EffectData& effect() {
    const auto& effects = module().description().effects;
    EXPECT_EQ(effects.size(), 1u);
    return *effects.at(0);
}

// Builds the 67 meter ids: three named ones, then for each of two stems 26 ids ending in a letter
// from the list and 6 with the changed stem ending in A to F, so 3 + 2 * 32 = 67.
std::vector<AAX_CTypeID> expectedMeterIDs() {
    std::vector<std::string> names = {"mtrI", "mtrO", "mtGR"};
    // Not alphabetical: mtcQ sits at index 21 and mtcV at 25, which SixtySevenMetersInOrder
    // checks.
    const std::string last = "ABCDEFGHIJKLMNOPRSTUWQXYZV";
    for (const char* stem : {"mtc", "mtt"}) {
        for (char c : last) names.push_back(std::string(stem) + c);
        // The stem mtc becomes mrc and mtt becomes mrt.
        for (char c : std::string("ABCDEF")) names.push_back(std::string(stem[0] == 'm' && stem[2] == 'c' ? "mrc" : "mrt") + c);
    }
    std::vector<AAX_CTypeID> ids;
    for (const auto& n : names)
        ids.push_back(static_cast<AAX_CTypeID>(n[0]) << 24 | static_cast<AAX_CTypeID>(n[1]) << 16 |
                      static_cast<AAX_CTypeID>(n[2]) << 8 | static_cast<AAX_CTypeID>(n[3]));
    return ids;
}

}  // namespace

// Package names, version, effect name, category and the identifier's prefix as registration
// reports them.
TEST(Description, IdentityAndPackage) {
    const Description& d = module().description();
    EXPECT_EQ(d.manufacturer, "Vantreel");
    EXPECT_EQ(d.packageNames,
              (std::vector<std::string>{"QRT Velmora - opto compressor", "QRT Velmora", "QRT Velmora"}));
    EXPECT_EQ(d.packageVersion, 2200u);
    EXPECT_EQ(effect().names, std::vector<std::string>{"QRT Velmora"});
    EXPECT_EQ(effect().categories, std::vector<int32_t>{2});
    EXPECT_EQ(effect().identifier.rfind("com.vantreel.aax.", 0), 0u) << effect().identifier;
}

// For both variants the processing properties must come in this order, with the variant's id at
// property 13 and its stem value at 51 and 52.
TEST(Description, VariantsCarryTheirPropertiesInOrder) {
    struct Case {
        AAX_CTypeID id;
        int32_t stem;
    };
    for (const Case& c : {Case{kMono, 1}, Case{kStereo, 0x00010002}}) {
        auto [component, proc] = module().description().findVariant(c.id);
        ASSERT_TRUE(proc) << fourChar(c.id);
        const std::vector<std::pair<int32_t, int32_t>> expected = {
            {11, static_cast<int32_t>(AAX_FourChar("QRTa"))}, {12, static_cast<int32_t>(AAX_FourChar("QVLM"))},
            {60, 1},
            {51, c.stem},
            {52, c.stem},
            {13, static_cast<int32_t>(c.id)},
            {14, static_cast<int32_t>(AAX_FourChar("VLMa"))}};
        EXPECT_EQ(proc->properties->properties, expected) << fourChar(c.id);
    }
    // Both variants are described on one component descriptor that is not cleared in
    // between, so the second component carries both render procedures.
    ASSERT_EQ(effect().components.size(), 2u);
    EXPECT_EQ(effect().components[0].procs.size(), 1u);
    EXPECT_EQ(effect().components[1].procs.size(), 2u);
    EXPECT_NE(effect().components[1].procs[0].proc, effect().components[1].procs[1].proc);
}

// Private fields must come in the order 21, 23, 22, 24, not by index; 22 and 23 hold four bytes
// and 21 more than 29 four-byte values.
TEST(Description, RenderContextLayout) {
    const ComponentData& c = effect().components.at(0);
    std::vector<AAX_CFieldIndex> privateOrder;
    std::map<AAX_CFieldIndex, const FieldDescription*> byIndex;
    for (const FieldDescription& f : c.fields) {
        byIndex[f.index] = &f;
        if (f.kind == FieldKind::PrivateData) privateOrder.push_back(f.index);
    }
    EXPECT_EQ(privateOrder, (std::vector<AAX_CFieldIndex>{21, 23, 22, 24}));
    EXPECT_EQ(byIndex.at(22)->size, 4);
    EXPECT_EQ(byIndex.at(23)->size, 4);
    EXPECT_GT(byIndex.at(21)->size, 29 * 4);
    EXPECT_GT(byIndex.at(24)->size, 0);
    // Indices 0 to 12 are thirteen four-byte data-in ports.
    for (AAX_CFieldIndex port = 0; port <= 12; ++port) {
        ASSERT_EQ(byIndex.at(port)->kind, FieldKind::DataInPort) << port;
        EXPECT_EQ(byIndex.at(port)->size, 4);
        EXPECT_EQ(byIndex.at(port)->type, 1);
    }
    EXPECT_EQ(byIndex.at(13)->kind, FieldKind::AudioIn);
    EXPECT_EQ(byIndex.at(14)->kind, FieldKind::AudioOut);
    EXPECT_EQ(byIndex.at(15)->kind, FieldKind::BufferLength);
    EXPECT_EQ(byIndex.at(16)->kind, FieldKind::SampleRate);
    EXPECT_EQ(byIndex.at(18)->name, "QRT Velmora");
    EXPECT_EQ(byIndex.at(18)->type, 0);
    EXPECT_EQ(byIndex.at(20)->name, "Transport");
    EXPECT_EQ(byIndex.at(20)->type, 3);
    EXPECT_EQ(byIndex.at(20)->mask, 0xffffu);
    EXPECT_EQ(byIndex.count(19), 0u);
    // Field 17 carries the meter ids in the same order as the meter list.
    EXPECT_EQ(byIndex.at(17)->meters, expectedMeterIDs());
}

// Meter types are 0, 1 and 2 for input, output and gain reduction and 5 for the 64 custom meters;
// only custom meters set a ballistics property.
TEST(Description, SixtySevenMetersInOrder) {
    const auto expected = expectedMeterIDs();
    ASSERT_EQ(effect().meters.size(), 67u);
    for (size_t k = 0; k < 67; ++k) {
        const MeterDescription& m = effect().meters[k];
        EXPECT_EQ(m.id, expected[k]) << k;
        const int32_t type = k == 0 ? 0 : k == 1 ? 1 : k == 2 ? 2 : 5;
        EXPECT_EQ(m.properties->get(AAX_eProperty_Meter_Type), type) << k;
        EXPECT_EQ(m.properties->get(AAX_eProperty_Meter_Orientation), 0) << k;
        EXPECT_EQ(m.properties->get(AAX_eProperty_Meter_Ballistics), k >= 3 ? std::optional<int32_t>(1) : std::nullopt)
            << k;
        EXPECT_EQ(m.name, k == 0 ? "Input" : k == 1 ? "Output" : k == 2 ? "GainReduction" : "Custom");
    }
    EXPECT_EQ(fourChar(effect().meters[3 + 21].id), "mtcQ");
    EXPECT_EQ(fourChar(effect().meters[3 + 25].id), "mtcV");
}

// Factory ids must come as 0, 5, 1, each with a procedure; the only resource is the page-table
// file, which must sit in the module folder.
TEST(Description, FactoriesAndPageTableResource) {
    std::vector<int32_t> ids;
    for (const auto& [id, proc] : effect().procPtrs) {
        ids.push_back(id);
        EXPECT_NE(proc, nullptr);
    }
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 5, 1}));
    ASSERT_EQ(effect().resources.size(), 1u);
    EXPECT_EQ(effect().resources[0], (std::pair<int32_t, std::string>{1, "QRTVelmoraPageTables.xml"}));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(module().folder()) / "QRTVelmoraPageTables.xml"));
}

// Reads the page-table file beside the module: both variants share one layout, then the tables'
// sizes and slot texts, the control-name variations and the editor's plug-in list.
TEST(Description, PageTableFile) {
    tinyxml2::XMLDocument doc;
    const auto path = std::filesystem::path(module().folder()) / "QRTVelmoraPageTables.xml";
    ASSERT_EQ(doc.LoadFile(path.c_str()), tinyxml2::XML_SUCCESS);
    const auto* root = doc.FirstChildElement("PageTables");
    ASSERT_TRUE(root);
    EXPECT_STREQ(root->Attribute("vers"), "1.0.0.0");

    std::vector<std::string> plugins;
    for (auto* p = root->FirstChildElement("PageTableLayouts")->FirstChildElement("Plugin"); p;
         p = p->NextSiblingElement("Plugin")) {
        EXPECT_STREQ(p->Attribute("manID"), "QRTa");
        EXPECT_STREQ(p->Attribute("prodID"), "QVLM");
        EXPECT_STREQ(p->FirstChildElement("Layout")->GetText(), "QRT Velmora 1ch Layout");
        plugins.push_back(std::string(p->Attribute("plugID")) + " " + p->FirstChildElement("Desc")->GetText());
    }
    EXPECT_EQ(plugins, (std::vector<std::string>{"VLMm QRT Velmora Mono Native", "VLMs QRT Velmora Stereo Native"}));

    const auto* layout = root->FirstChildElement("Layouts")->FirstChildElement("Layout");
    ASSERT_TRUE(layout);
    EXPECT_STREQ(layout->Attribute("name"), "QRT Velmora 1ch Layout");
    // type -> (page size, pages of slot texts)
    std::map<std::string, std::pair<int, std::vector<std::vector<std::string>>>> tables;
    for (auto* t = layout->FirstChildElement("PageTable"); t; t = t->NextSiblingElement("PageTable")) {
        // Tables are keyed by type; a repeated type would add its pages to the same entry.
        auto& entry = tables[t->Attribute("type")];
        entry.first = t->IntAttribute("pgsz");
        for (auto* page = t->FirstChildElement("Page"); page; page = page->NextSiblingElement("Page")) {
            entry.second.emplace_back();
            for (auto* id = page->FirstChildElement("ID"); id; id = id->NextSiblingElement("ID"))
                entry.second.back().push_back(id->GetText() ? id->GetText() : " ");  // the parser drops a lone space
            EXPECT_LE(entry.second.back().size(), static_cast<size_t>(entry.first));
        }
    }
    // type -> (page size, number of pages).
    const std::map<std::string, std::pair<int, size_t>> shape = {
        {"Av46", {72, 1}}, {"Av48", {96, 1}}, {"Av81", {24, 1}}, {"BkCS", {12, 2}}, {"BkSF", {16, 2}}, {"DgCP", {20, 1}},
        {"FrTL", {24, 1}}, {"HgTL", {8, 1}},  {"MkTL", {8, 2}},  {"PcTL", {16, 1}}, {"PgTL", {1, 8}}};
    ASSERT_EQ(tables.size(), shape.size());
    for (const auto& [type, s] : shape) {
        EXPECT_EQ(tables[type].first, s.first) << type;
        EXPECT_EQ(tables[type].second.size(), s.second) << type;
    }
    // Pages are counted from 0 and slots from 1.
    auto slot = [&](const std::string& type, size_t page, size_t n) { return tables[type].second.at(page).at(n - 1); };
    EXPECT_EQ(slot("Av46", 0, 1), "2: Ratio");
    EXPECT_EQ(slot("Av46", 0, 11), "MasterBypassID");
    EXPECT_EQ(slot("Av46", 0, 28), "6: Output");
    // An empty slot reads as a single space.
    EXPECT_EQ(slot("Av46", 0, 2), " ");
    EXPECT_EQ(slot("BkCS", 0, 12), "MasterBypassID");
    EXPECT_EQ(slot("BkCS", 1, 1), "7: ValveLevel");
    EXPECT_EQ(slot("BkSF", 1, 3), "7: ValveLevel");
    EXPECT_EQ(slot("DgCP", 0, 18), "6: Output");
    EXPECT_EQ(slot("MkTL", 0, 5), "2: Ratio");
    EXPECT_EQ(slot("MkTL", 1, 3), "MasterBypassID");
    EXPECT_EQ(slot("PcTL", 0, 15), "MasterBypassID");
    // PgTL has eight one-slot pages, one per control, master bypass first.
    const std::vector<std::string> pgtl = {"MasterBypassID", "0: Process",     "2: Ratio",  "3: AttackRatio",
                                           "4: Time",        "5: Compression", "6: Output", "7: ValveLevel"};
    for (size_t p = 0; p < 8; ++p) EXPECT_EQ(tables["PgTL"].second[p], std::vector<std::string>{pgtl[p]});

    std::map<std::string, std::vector<std::string>> variations;
    for (auto* c = root->FirstChildElement("ControlNamesVariations")->FirstChildElement(); c;
         c = c->NextSiblingElement())
        for (auto* v = c->FirstChildElement("Variation"); v; v = v->NextSiblingElement("Variation")) {
            const std::string text = v->GetText();
            // Each variation's length must match its len attribute and be at most 13 characters.
            EXPECT_EQ(static_cast<int>(text.size()), v->IntAttribute("len"));
            EXPECT_LE(text.size(), 13u);
            variations[c->Attribute("control")].push_back(text);
        }
    // Eight controls: master bypass and the seven parameters.
    EXPECT_EQ(variations.size(), 8u);
    EXPECT_EQ(variations["MasterBypassID"].front(), "M");
    EXPECT_EQ(variations["MasterBypassID"].back(), "Master Bypass");
    EXPECT_NE(std::find(variations["0: Process"].begin(), variations["0: Process"].end(), "Process "),
              variations["0: Process"].end());

    const auto* editor = root->FirstChildElement("Editor");
    ASSERT_TRUE(editor);
    EXPECT_STREQ(editor->Attribute("vers"), "1.3.7.1");
    const auto* list = editor->FirstChildElement("PluginList");
    EXPECT_TRUE(list->FirstChildElement("TDM"));
    // The TDM list exists but is empty.
    EXPECT_FALSE(list->FirstChildElement("TDM")->FirstChildElement());
    std::vector<std::string> menu;
    for (auto* p = list->FirstChildElement("RTAS")->FirstChildElement("PluginID"); p;
         p = p->NextSiblingElement("PluginID"))
        menu.push_back(std::string(p->Attribute("plugID")) + " " + p->GetText());
    EXPECT_EQ(menu, (std::vector<std::string>{"VLMm AAX Native: QRT Velmora 1ch", "VLMs AAX Native: QRT Velmora 2ch"}));
    EXPECT_STREQ(editor->FirstChildElement("DiscCtrls")->FirstChildElement("ID")->GetText(), "MasterBypassID");
}

// getClassFactory fails with -20009 and nulls its output, registerComponent succeeds without a
// component, and getSDKVersion returns a fixed value.
TEST(EntryPoints, FixedAnswers) {
    const EntryPoints& e = module().entry();
    // Non-null starting values show that the calls overwrite the outputs with null.
    void* factory = &factory;
    EXPECT_EQ(e.getClassFactory(nullptr, nullptr, nullptr, &factory), -20009);
    EXPECT_EQ(factory, nullptr);
    AAX_IACFUnknown* component = reinterpret_cast<AAX_IACFUnknown*>(&factory);
    EXPECT_EQ(e.registerComponent(nullptr, 0, &component), 0);
    EXPECT_EQ(component, nullptr);
    uint64_t version = 0;
    EXPECT_EQ(e.getSDKVersion(&version), 0);
    EXPECT_EQ(version, 0x20200B45B38ull);
}

// canUnloadNow counts live objects; each instance holds three, so two instances give 6 and one
// gives 3.
TEST(EntryPoints, CanUnloadOnlyWhenEveryObjectIsGone) {
    const EntryPoints& e = module().entry();
    EXPECT_EQ(e.canUnloadNow(nullptr), 0);
    {
        auto a = makeInstance(kMono);
        auto b = makeInstance(kStereo);
        EXPECT_EQ(e.canUnloadNow(nullptr), 6);  // parameters, direct data and GUI of each
        a.reset();
        EXPECT_EQ(e.canUnloadNow(nullptr), 3);
    }
    EXPECT_EQ(e.canUnloadNow(nullptr), 0);
}

// Each plan breaks one registration step on a newly loaded module and expects its result code.
TEST(Registration, FailuresStillNameThePackage) {
    struct Case {
        const char* what;
        FailurePlan plan;
        AAX_Result expected;
    };
    FailurePlan noEffect, noComponent, noVariantMap, noMeterMap, throwing, noServices;
    noEffect.effectDescriptor = 1;
    noComponent.componentDescriptor = 1;
    noVariantMap.propertyMap = 2;  // the stereo variant's map
    noMeterMap.propertyMap = 3;    // the first meter's map
    throwing.throwOnEffectDescriptor = true;
    noServices.offerDescription = false;
    const Case cases[] = {
        {"no effect descriptor", noEffect, -20004},   {"no component descriptor", noComponent, -20004},
        {"no variant property map", noVariantMap, -20004}, {"no meter property map", noMeterMap, -20004},
        {"host throws", throwing, static_cast<AAX_Result>(0x8000FFFF)},
        {"no description services", noServices, -20004},
    };
    for (const Case& c : cases) {
        std::string error;
        // Each case loads and registers its own module object.
        auto m = Module::load(QRT_AAX_MODULE_PATH, &error);
        ASSERT_TRUE(m) << error;
        EXPECT_EQ(m->startupAndRegister(c.plan), c.expected) << c.what;
        // Only runs that get description services and no exception are checked: the package data
        // still arrives, but no effect is kept.
        if (c.plan.offerDescription && !c.plan.throwOnEffectDescriptor) {
            EXPECT_EQ(m->description().manufacturer, "Vantreel") << c.what;
            EXPECT_EQ(m->description().packageNames.size(), 3u) << c.what;
            EXPECT_EQ(m->description().packageVersion, 2200u) << c.what;
            EXPECT_TRUE(m->description().effects.empty()) << c.what;
        }
    }
}
