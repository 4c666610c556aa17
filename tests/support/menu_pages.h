// The pages of the menu a player can reach from a root page through its links,
// in reading order: each page, then the pages its rows open, row by row.
#pragma once

#include <set>
#include <vector>

#include "menu/menu.h"

// The page a link row opens, or null when the row is none.
inline PageFn pageOpenedBy(PageFn page, int row) {
    MenuFrame open;
    open.selected = row;
    open.select = true;
    menuDropPageRequests();
    page(open);
    PageFn next = menuRequestedPush();
    menuDropPageRequests();
    return next;
}

inline void addReachablePages(PageFn page, std::set<PageFn>& seen, std::vector<PageFn>& out) {
    if (!page || !seen.insert(page).second) return;
    out.push_back(page);
    MenuFrame probe;
    probe.selected = -1;
    page(probe);
    int row = 0;
    for (const MenuItem& item : probe.items) {
        if (!item.selectable) continue;
        if (item.kind == ItemLink) addReachablePages(pageOpenedBy(page, row), seen, out);
        row++;
    }
}

inline std::vector<PageFn> reachablePages(PageFn root) {
    std::set<PageFn> seen;
    std::vector<PageFn> out;
    addReachablePages(root, seen, out);
    return out;
}
