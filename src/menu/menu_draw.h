// Drawing of the open menu: header, subtitle bar, up to twelve rows with a
// scrollbar, the help box and the mode line. Script fiber only; it emits
// draw commands and changes nothing but the page entry's scroll position.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "menu/menu.h"

struct UiSettings;

constexpr int kMenuVisibleRows = 12;

// Draws the frame after the selection moved; may change entry.scrollTop.
void drawMenu(const MenuFrame& frame, PageEntry& entry);
// The next drawMenu makes its commands anew, whatever it drew before (tests
// compare the two).
void forgetLastMenuDrawn();

// --- Layout, also used by tests ----------------------------------------------

struct MenuPalette {
    uint32_t header;       // header and subtitle bars
    uint32_t row;          // a normal row
    uint32_t helpBox;      // help box and mode-line bar
    uint32_t selectedRow;
    uint32_t text;
    uint32_t selectedText;
    uint32_t dim;          // header rows, separators, Info labels
    uint32_t modeText;
    uint32_t accent;
    uint32_t checkboxFrame;
    uint32_t scrollTrack;
};
MenuPalette menuPalette(const UiSettings& ui);

// The menu scale as drawn: the setting, but never below 0.3.
float menuDrawScale(float setting);

// Index over all rows of the row under the cursor, or -1 when nothing is selected.
int selectedRowIndex(const MenuFrame& frame, int selected);

// The first visible row that keeps the selected row (and a header directly
// above it) in view.
int menuScrollTop(const MenuFrame& frame, int selected, int scrollTop);

// Word wrap at spaces to maxWidth; a word wider than that stays whole on its
// own line. Lines are written into lines[0..count) (reusing their buffers);
// returns count.
typedef float (*TextMeasure)(const char* text, float size);
// text as it fits in maxWidth: whole, or cut at a character and ended with
// "..." (only "..." when not even one character fits beside it, "" when that
// does not fit either). Returns whether it was cut; out reuses its buffer.
bool fitText(const char* text, float size, float maxWidth, TextMeasure measure, std::string& out);
int wrapText(const char* text, float size, float maxWidth, TextMeasure measure,
             std::vector<std::string>& lines);
