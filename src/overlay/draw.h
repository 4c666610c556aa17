// Screen drawing: primitives that record into a draw list, notifications, and
// the hand-over of each frame's list to the overlay thread. Positions and sizes
// are fractions of the game's client area; colours are 0xRRGGBBAA.
// The primitives run on the game thread (script fiber and frame callback).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum TextAlign { TextAlignLeft = 0, TextAlignCenter = 1, TextAlignRight = 2 };

void drawRect(float x, float y, float w, float h, uint32_t colour);
// count squares w by h, the i-th with its top left corner at (xy[2i], xy[2i+1]):
// a dotted line in one call, recorded as count drawRect calls would be.
void drawSquares(const float* xy, int count, float w, float h, uint32_t colour);
// y is the text's vertical middle line; size is its height.
void drawText(const char* text, float x, float y, float size, uint32_t colour, TextAlign align);
float textWidth(const char* text, float size);  // fraction of the screen width
float pxX(float pixels);
float pxY(float pixels);
// The game's client area in pixels as last measured: 1920 x 1080 until then.
float screenWidthPx();
float screenHeightPx();
void setDrawingSuppressed(bool suppressed);
// What the drawing needs from the layers above it, handed in at start-up.
struct DrawHooks {
    // Whether a render to images runs, asked at the start of each tick: its
    // frames never show the menu, so the in-frame route is off meanwhile.
    bool (*rendering)() = nullptr;
};
void setDrawHooks(const DrawHooks& hooks);
// First drawing step of each tick: attaches to ReShade when it can, hands the
// last tick's in-frame commands over, and picks this tick's route.
void beginDrawFrame();

// A line on the overlay window for 4.5 s (at most five at once).
void overlayNotify(const char* text);

// --- Frame hand-over (frame callback) ------------------------------------------
void clearOverlayList();
void drawOverlayNotifications();
void publishOverlayList();
void startOverlayThread();
// Host shutdown: the overlay thread closes its window and ends; waits up to
// waitMs for it. True when no overlay thread runs any more; a later start
// starts a new one.
bool stopOverlayThread(unsigned waitMs);

// One command of the in-frame list. For text, y is its middle line, w is 0 and
// h is the text size.
struct DrawCmd {
    uint8_t kind;   // 0 rectangle, 1 text
    uint8_t align;  // TextAlign, text only
    float x, y, w, h;
    uint32_t colour;
    std::string text;  // UTF-8
};

// One command of the overlay window's list. For text, y is the top of its box.
struct OverlayCmd {
    int32_t kind;  // 0 rectangle, 1 text
    float x, y, w, h;
    uint32_t colour;
    int32_t align;
    std::u16string text;
};
// The list the running frame is recording (tests read it).
const std::vector<OverlayCmd>& overlayBackList();
// The in-frame commands of the running tick (tests read it; only the first ones
// recorded this tick are current until the next hand-over).
const std::vector<DrawCmd>& inFrameScriptList();

// UTF-8 to UTF-16; invalid bytes become U+FFFD. Never reads past length bytes.
void utf8ToUtf16(const char* text, size_t length, std::u16string& out);
