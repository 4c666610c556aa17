// The player's guide (docs/guide.md) shows the keys and every menu page with
// its rows as the menu itself has them: its tables are made here, from the
// pages and the key settings, and must be what the guide holds.
//   QUILLOW_UPDATE_GUIDE=1 build/native/bin/unit_tests --gtest_filter='Guide.*'
// writes them into the guide instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/root_page.h"
#include "core/key_settings.h"
#include "core/settings.h"
#include "core/version.h"
#include "menu/menu.h"
#include "support/menu_pages.h"
#include "support/fake_hud_addon.h"
#include "support/sequence_fixture.h"

namespace {

std::string guidePath() {
    // tests/unit/app/ -> the checkout
    std::filesystem::path here(__FILE__);
    return (here.parent_path().parent_path().parent_path().parent_path() / "docs" / "guide.md")
        .string();
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A table cell: one line, and a bar is not a column.
std::string cell(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '|')
            out += "\\|";
        else if (c == '\n')
            out += ' ';
        else
            out += c;
    }
    return out;
}

const char* kindName(int kind) {
    switch (kind) {
        case ItemButton: return "button";
        case ItemToggle: return "on / off";
        case ItemValue: return "Left / Right";
        case ItemLink: return "opens a page";
        case ItemInfo: return "shows";
        default: return "";
    }
}

std::string pageTable(PageFn page) {
    MenuFrame f;
    f.selected = -1;
    page(f);
    std::string out = "| Row | Use | What it does |\n|---|---|---|\n";
    for (const MenuItem& item : f.items) {
        if (item.kind == ItemHeader) {
            if (!item.label.empty()) out += "| **" + cell(item.label) + "** | | |\n";
            continue;
        }
        // An info row has no help: what it shows (as it reads in a fresh game) says it.
        std::string what = item.kind == ItemInfo && !item.value.empty()
                               ? "`" + cell(item.value) + "`"
                               : cell(item.help);
        out += "| " + cell(item.label) + " | " + kindName(item.kind) + " | " + what + " |\n";
    }
    return out;
}

// The menu's pages in the camera modes that show them, each under its title.
// A page every mode reaches is listed once, as the last mode shows it.
std::string menuTables(const std::vector<std::pair<const char*, void (*)()>>& modes) {
    std::vector<std::string> order;
    std::map<std::string, std::string> tables;
    for (const auto& mode : modes) {
        mode.second();
        for (PageFn page : reachablePages(rootPage)) {
            MenuFrame f;
            f.selected = -1;
            page(f);
            std::string title = f.subtitle;
            if (page == rootPage) title = std::string("Main menu: ") + mode.first;
            if (!tables.count(title)) order.push_back(title);
            tables[title] = pageTable(page);
        }
    }
    std::string out;
    for (const std::string& title : order) out += "\n### " + title + "\n\n" + tables[title];
    return out;
}

// The keys: the configurable ones from [Keys] with their defaults, then the
// fixed controls of the flight and the menu.
std::string keyTable() {
    struct Configurable {
        const char* iniKey;
        const char* pad;
        const char* what;
    } configurable[] = {
        {"MenuKey", "LB + RB", "Opens and closes the menu; stops a vehicle recording."},
        {"FreezeKey", "", "Freezes and unfreezes the world while a camera is up."},
        {"AddKeyframe", "", "Camera Sequence: captures a keyframe where the camera is."},
        {"PlayPause", "", "Camera Sequence: plays or pauses the sequence."},
        {"Stop", "", "Camera Sequence: stops playback."},
        {"NextKeyframe", "", "Camera Sequence: jumps to the next keyframe."},
        {"Undo", "", "Camera Sequence: undoes the last edit of the sequence, menu open or closed."},
        {"Redo", "", "Camera Sequence: redoes the last edit undone."},
    };
    struct Fixed {
        const char* keys;
        const char* pad;
        const char* what;
    } fixed[] = {
        {"Arrow keys", "D-pad", "Menu open: move the cursor, Left / Right change a value."},
        {"Enter", "A", "Menu open: select."},
        {"Backspace", "B",
         "Menu open: back (closes the menu on the first page); cancels a render."},
        {"Shift (in the menu)", "", "Slider steps ten times larger."},
        {"W, A, S, D", "Left stick", "Fly forward, left, back, right."},
        {"Space, Ctrl", "Right trigger, left trigger", "Fly up, down."},
        {"Shift, Alt (flying)", "", "Three times faster, a quarter of the speed."},
        {"Mouse or arrow keys", "Right stick", "Look around."},
        {"Q, E", "LB, RB", "Roll."},
        {"+, -", "D-pad up, down", "Zoom in, out."},
        {"Mouse wheel", "", "Flying speed."},
        {"", "LB + B", "Leaves any camera mode (menu closed)."},
    };
    std::string out = "| Key | Pad | What it does | Quillow.ini |\n|---|---|---|---|\n";
    for (const Configurable& k : configurable) {
        const SettingEntry* entry = nullptr;
        for (int i = 0; i < settingsCount(); i++)
            if (!strcmp(settingsTable()[i].section, "Keys") &&
                !strcmp(settingsTable()[i].key, k.iniKey))
                entry = &settingsTable()[i];
        EXPECT_NE(entry, nullptr) << "no [Keys] " << k.iniKey;
        if (!entry) continue;
        out += std::string("| ") + keyName(*(int*)entry->variable) + " | " + k.pad + " | " +
               k.what + " | [Keys] " + k.iniKey + " |\n";
    }
    for (const Fixed& k : fixed)
        out += std::string("| ") + cell(k.keys) + " | " + k.pad + " | " + cell(k.what) + " | |\n";
    return out;
}

// The text between "<!-- NAME:begin -->" and "<!-- NAME:end -->" in the guide.
struct Section {
    size_t begin = std::string::npos, end = std::string::npos;
};
Section findSection(const std::string& guide, const std::string& name) {
    Section s;
    std::string open = "<!-- " + name + ":begin -->\n", close = "<!-- " + name + ":end -->";
    size_t a = guide.find(open), b = guide.find(close);
    if (a == std::string::npos || b == std::string::npos || b < a) return s;
    s.begin = a + open.size();
    s.end = b;
    return s;
}

static uint8_t anAddOnThatHides(int32_t) { return 0; }

class Guide : public SequenceTest {
protected:
    void SetUp() override {
        SequenceTest::SetUp();
        connectSubsystems();
        snapshotSettingDefaults();
        // The guide shows the rows as a full install has them: the HUD add-on
        // loaded (a row's help may say what is missing otherwise).
        fakeSetHudAddon(HudAddonExports{anAddOnThatHides, nullptr, nullptr});
        fakeAdvanceMs(2000);
        menuSetUpWithRoot(rootPage);
    }
    void TearDown() override {
        menuSetUpWithRoot(nullptr);
        fakeSetHudAddon({});
        fakeAdvanceMs(2000);
        SequenceTest::TearDown();
    }
};

}  // namespace

TEST_F(Guide, ItsKeyAndMenuTablesAreTheMenusOwn) {
    std::vector<std::pair<const char*, void (*)()>> modes = {
        {"camera off", [] { leaveCameraModes(); }},
        {"Free Camera", [] { setCameraMode(CameraModeFree); }},
        {"Camera Sequence",
         [] {
             setCameraMode(CameraModeSequence);
             Sequence& s = useSequence({keyframeAt(0, 0), keyframeAt(2, 20)});
             s.name = "My sequence";
         }},
    };
    std::map<std::string, std::string> made = {{"keys", keyTable()}, {"menu", menuTables(modes)}};

    std::string path = guidePath();
    std::string guide = readFile(path);
    ASSERT_FALSE(guide.empty()) << path;
    // What the guide says the first start writes is the start line of this version.
    EXPECT_NE(guide.find("`Quillow " QUILLOW_VERSION_TEXT " on VISE ...`"), std::string::npos)
        << "the guide's first-start line is not of version " QUILLOW_VERSION_TEXT;
    bool update = getenv("QUILLOW_UPDATE_GUIDE") && getenv("QUILLOW_UPDATE_GUIDE")[0] == '1';
    for (const auto& [name, text] : made) {
        Section s = findSection(guide, name);
        ASSERT_NE(s.begin, std::string::npos) << path << " has no " << name << " section";
        std::string held = guide.substr(s.begin, s.end - s.begin);
        if (update)
            guide.replace(s.begin, s.end - s.begin, text);
        else
            EXPECT_EQ(held, text) << "the guide's " << name << " table is not the menu's: "
                                  << "QUILLOW_UPDATE_GUIDE=1 build/native/bin/unit_tests "
                                     "--gtest_filter='Guide.*' writes it again";
    }
    if (update) std::ofstream(path, std::ios::binary) << guide;
}
