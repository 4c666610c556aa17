// Running one menu page the way the driver does, outside the driver: the
// cursor on a named row and this tick's keys.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu/menu.h"

struct PageKeys {
    bool left, right, select, fine;
};
constexpr PageKeys kNoKeys{false, false, false, false};
constexpr PageKeys kLeftKey{true, false, false, false};
constexpr PageKeys kRightKey{false, true, false, false};
constexpr PageKeys kSelectKey{false, false, true, false};
constexpr PageKeys kFineLeftKey{true, false, false, true};
constexpr PageKeys kFineRightKey{false, true, false, true};

// The label a confirm button shows while it is armed.
inline std::string armedLabel(const char* label) { return std::string(label) + " (press again)"; }

// One call of a page at `now`, the cursor on the selectable row labelled `row`
// (or its armed form; on none when null).
inline MenuFrame runPage(PageFn page, const char* row = nullptr, PageKeys keys = kNoKeys,
                         double now = 0) {
    int index = -1;
    if (row) {
        MenuFrame probe;
        probe.selected = -1;
        probe.now = now;
        page(probe);
        int n = 0;
        for (const MenuItem& item : probe.items) {
            if (!item.selectable) continue;
            if (item.label == row || item.label == armedLabel(row)) index = n;
            n++;
        }
        if (index < 0) ADD_FAILURE() << "no row \"" << row << "\"";
    }
    MenuFrame f;
    f.selected = index;
    f.left = keys.left;
    f.right = keys.right;
    f.select = keys.select;
    f.fine = keys.fine;
    f.now = now;
    menuDropPageRequests();
    page(f);
    return f;
}

inline std::vector<std::string> rowLabels(const MenuFrame& f) {
    std::vector<std::string> out;
    for (const MenuItem& item : f.items) out.push_back(item.label);
    return out;
}

inline const MenuItem* findRow(const MenuFrame& f, const std::string& label) {
    for (const MenuItem& item : f.items)
        if (item.label == label) return &item;
    return nullptr;
}
