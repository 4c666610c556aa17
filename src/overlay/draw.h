// Screen drawing: primitives that record into a draw list, notifications, and
// the hand-over of each frame's list to the overlay thread. Positions and sizes
// are fractions of the game's client area; colours are 0xRRGGBBAA.
// The primitives run on the game thread (script fiber and frame callback).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum TextAlign { TextAlignLeft = 0, TextAlignCenter = 1, TextAlignRight = 2 };

void drawRect(float x, float y, float w, float h, uint32_t colour);
// count rectangles of one colour, made as records by the caller (DrawKindRect,
// no text) and appended as they stand: the dots of a dotted path, a thousand
// and more a tick, recorded as drawRect would record them.
struct DrawCmd;
void drawRectRecords(const DrawCmd* rects, int count);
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

// One draw command, a plain record: it holds no text of its own. A text's
// UTF-16 units lie in its list's pool, from textOffset for textLength units;
// read them with DrawList::text. In the in-frame list a text's y is its middle
// line, in the overlay window's its box's top; for text w is 0 and h the size.
// The fields lie end to end, so two records compare as bytes.
enum DrawKind : uint8_t { DrawKindRect = 0, DrawKindText = 1 };
struct DrawCmd {
    uint8_t kind;         // DrawKind
    uint8_t align;        // TextAlign, text only
    uint16_t textLength;  // UTF-16 units; 0 for a rectangle
    float x, y, w, h;
    uint32_t colour;
    uint32_t textOffset;  // into the list's pool
};
static_assert(sizeof(DrawCmd) == 28, "DrawCmd has padding: lists would not compare as bytes");

// A frame's commands and the pool of their texts. Clearing keeps both
// buffers, so a list reused frame after frame allocates nothing once grown.
struct DrawList {
    std::vector<DrawCmd> cmds;
    std::u16string pool;

    std::u16string_view text(const DrawCmd& cmd) const {
        return std::u16string_view(pool.data() + cmd.textOffset, cmd.textLength);
    }
    void clear() {
        cmds.clear();
        pool.clear();
    }
    size_t size() const { return cmds.size(); }
    bool empty() const { return cmds.empty(); }
    const DrawCmd& operator[](size_t i) const { return cmds[i]; }
    const DrawCmd& at(size_t i) const { return cmds.at(i); }
    std::vector<DrawCmd>::const_iterator begin() const { return cmds.begin(); }
    std::vector<DrawCmd>::const_iterator end() const { return cmds.end(); }
    void swap(DrawList& other) {
        cmds.swap(other.cmds);
        pool.swap(other.pool);
    }
};
// The same commands and texts: records and pool compared as bytes, so a NaN
// matches itself.
bool sameDrawList(const DrawList& a, const DrawList& b);

// The list the running frame is recording (tests read it).
const DrawList& overlayBackList();
// The in-frame commands of the running tick (tests read it).
const DrawList& inFrameScriptList();

// --- Drawing again what was drawn before ------------------------------------------
// A part of the running tick's list, from a mark to its end, can be kept and
// drawn again on a later tick: a part that would draw the same as before then
// costs a copy. Whether it would is the caller's to know, from its own values
// and the context below, which decides everything else in the commands.
struct DrawMark {
    size_t cmds, pool;
};
DrawMark drawMark();
// The commands since the mark, their texts' offsets counted from the kept pool.
void keepDrawnSince(DrawMark mark, DrawList& kept);
void drawKept(const DrawList& kept);
struct DrawContext {
    bool inFrame, suppressed;
    float screenWidth, screenHeight;
    float charWidth;  // textWidth's width of one character of size 1
};
DrawContext drawContext();
bool sameDrawContext(const DrawContext& a, const DrawContext& b);

// UTF-8 to UTF-16; invalid bytes become U+FFFD. Never reads past length bytes.
void utf8ToUtf16(const char* text, size_t length, std::u16string& out);
// The same, appended to out.
void appendUtf8AsUtf16(const char* text, size_t length, std::u16string& out);
// UTF-16 to UTF-8 into out; a lone surrogate becomes U+FFFD.
void utf16ToUtf8(std::u16string_view text, std::string& out);
