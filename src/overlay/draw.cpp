// Drawing primitives, notifications and the hand-over of each frame's list to
// the overlay thread. Game thread (script fiber and frame callback), except
// takePublishedOverlayList, which the overlay thread calls. No lock is held
// across anything but a compare, a swap or a copy.
#include "overlay/draw.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <utility>

#include "core/platform.h"
#include "overlay/inframe.h"
#include "overlay/overlay_platform.h"

constexpr size_t kMaxNotifications = 5;
constexpr uint64_t kNotificationMs = 4500;
constexpr uint64_t kNotificationFadeMs = 400;
constexpr float kTextTopFromMiddle = 0.74f;  // the layout box starts this many sizes above the middle
constexpr float kOverlayCharWidth = 0.52f;   // one character's width per unit of text size

struct Notification {
    std::u16string text;
    uint64_t expiryMs;  // system tick count
};

static struct {
    float screenWidth = 1920, screenHeight = 1080;  // game thread; last measured client size
    bool suppressed;                                // game thread
    bool inFrame;                                   // game thread; route of this tick
    bool (*rendering)();                            // game thread; a render to images runs
    DrawList inFrameList;                           // game thread; this tick's
    DrawList backList;                              // game thread; this frame's
    bool overlayStarted;                            // game thread

    std::mutex overlayLock;
    DrawList publishedList;                 // under overlayLock
    bool newList;                           // under overlayLock

    std::mutex notificationLock;
    std::vector<Notification> notifications;  // under notificationLock
} g_draw;

static bool visible(uint32_t colour) { return (colour & 0xFF) != 0; }

// A text longer than a record can say is cut; no drawn text comes near it.
constexpr size_t kMaxTextUnits = 0xFFFF;

static void appendRect(DrawList& list, float x, float y, float w, float h, uint32_t colour) {
    list.cmds.push_back(DrawCmd{DrawKindRect, TextAlignLeft, 0, x, y, w, h, colour, 0});
}

// The text's units go to the end of the pool.
static void appendText(DrawList& list, float x, float y, float size, uint32_t colour,
                       TextAlign align, const char* text, size_t length) {
    size_t offset = list.pool.size();
    appendUtf8AsUtf16(text, std::min(length, kMaxTextUnits), list.pool);
    size_t units = list.pool.size() - offset;  // never more than the bytes
    list.cmds.push_back(DrawCmd{DrawKindText, (uint8_t)align, (uint16_t)units, x, y, 0, size,
                                colour, (uint32_t)offset});
}

// --- UTF-8 ---------------------------------------------------------------------
// Follows the recommended substitution: each maximal invalid subsequence becomes
// one U+FFFD, so a bad byte never swallows the valid text after it.

void utf8ToUtf16(const char* text, size_t length, std::u16string& out) {
    out.clear();
    appendUtf8AsUtf16(text, length, out);
}

void appendUtf8AsUtf16(const char* text, size_t length, std::u16string& out) {
    // Never more units than bytes: room for all of them at once, growing as a
    // vector does, so a pool reused each frame stops allocating; the units are
    // written in place and the rest cut off at the end.
    size_t start = out.size();
    if (out.capacity() < start + length) out.reserve(std::max(2 * out.capacity(), start + length));
    out.resize(start + length);
    char16_t* o = &out[0] + start;
    size_t n = 0;
    const unsigned char* s = (const unsigned char*)text;
    size_t i = 0;
    while (i < length) {
        unsigned lead = s[i++];
        if (lead < 0x80) {
            o[n++] = (char16_t)lead;
            continue;
        }
        int more;
        uint32_t cp;
        unsigned low = 0x80, high = 0xBF;  // range of the next byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            cp = lead & 0x0F;
            if (lead == 0xE0) low = 0xA0;   // no overlong forms
            if (lead == 0xED) high = 0x9F;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
            cp = lead & 0x07;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
        } else {
            o[n++] = u'\xFFFD';
            continue;
        }
        bool complete = true;
        for (int k = 0; k < more; k++) {
            if (i >= length || s[i] < low || s[i] > high) {
                complete = false;
                break;
            }
            cp = (cp << 6) | (s[i++] & 0x3F);
            low = 0x80;
            high = 0xBF;
        }
        if (!complete) {
            o[n++] = u'\xFFFD';
        } else if (cp >= 0x10000) {  // four bytes, two units
            cp -= 0x10000;
            o[n++] = (char16_t)(0xD800 + (cp >> 10));
            o[n++] = (char16_t)(0xDC00 + (cp & 0x3FF));
        } else {
            o[n++] = (char16_t)cp;
        }
    }
    out.resize(start + n);
}

// Writes the code point's one to four bytes at o; returns how many.
static size_t encodeUtf8(uint32_t cp, char* o) {
    if (cp < 0x80) {
        o[0] = (char)cp;
        return 1;
    }
    if (cp < 0x800) {
        o[0] = (char)(0xC0 | cp >> 6);
        o[1] = (char)(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        o[0] = (char)(0xE0 | cp >> 12);
        o[1] = (char)(0x80 | (cp >> 6 & 0x3F));
        o[2] = (char)(0x80 | (cp & 0x3F));
        return 3;
    }
    o[0] = (char)(0xF0 | cp >> 18);
    o[1] = (char)(0x80 | (cp >> 12 & 0x3F));
    o[2] = (char)(0x80 | (cp >> 6 & 0x3F));
    o[3] = (char)(0x80 | (cp & 0x3F));
    return 4;
}

// At most three bytes a unit (a pair's four bytes stand for two units): room
// for all of them first, written in place, the rest cut off at the end.
void utf16ToUtf8(std::u16string_view text, std::string& out) {
    out.resize(3 * text.size());
    char* o = &out[0];
    size_t n = 0;
    for (size_t i = 0; i < text.size(); i++) {
        uint32_t unit = text[i];
        if (unit < 0x80) {
            o[n++] = (char)unit;
        } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() &&
                   text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            n += encodeUtf8(0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00u), o + n);
            i++;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            n += encodeUtf8(0xFFFD, o + n);
        } else {
            n += encodeUtf8(unit, o + n);
        }
    }
    out.resize(n);
}

// --- Primitives ----------------------------------------------------------------

static DrawList& routeList() { return g_draw.inFrame ? g_draw.inFrameList : g_draw.backList; }

void drawRect(float x, float y, float w, float h, uint32_t colour) {
    if (g_draw.suppressed || !visible(colour)) return;
    appendRect(routeList(), x, y, w, h, colour);
}

void drawRectRecords(const DrawCmd* rects, int count) {
    if (g_draw.suppressed || count <= 0 || !visible(rects[0].colour)) return;
    std::vector<DrawCmd>& cmds = routeList().cmds;
    cmds.insert(cmds.end(), rects, rects + count);
}

void drawText(const char* text, float x, float y, float size, uint32_t colour, TextAlign align) {
    if (g_draw.suppressed || !text || !text[0] || !visible(colour)) return;
    // The overlay window places a text by its box's top.
    if (!g_draw.inFrame) y -= kTextTopFromMiddle * size;
    appendText(routeList(), x, y, size, colour, align, text, strlen(text));
}

// Every byte but a continuation byte (10xxxxxx) is a character; eight bytes at
// a time, each continuation byte leaving one high bit in the mask, summed by a
// multiplication into the top byte.
static size_t countCharacters(const char* text) {
    size_t length = strlen(text), count = length, i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t w;
        std::memcpy(&w, text + i, 8);
        uint64_t continuation = w & ~(w << 1) & 0x8080808080808080ull;
        count -= (size_t)(((continuation >> 7) * 0x0101010101010101ull) >> 56);
    }
    for (; i < length; i++)
        if (((unsigned char)text[i] & 0xC0) == 0x80) count--;
    return count;
}

float textWidth(const char* text, float size) {
    if (!text) return 0;
    float count = (float)countCharacters(text);
    float perChar = g_draw.inFrame ? inFrameAverageCharWidth() : kOverlayCharWidth;
    return count * perChar * size / (g_draw.screenWidth / g_draw.screenHeight);
}

DrawMark drawMark() {
    const DrawList& list = routeList();
    return DrawMark{list.cmds.size(), list.pool.size()};
}

void keepDrawnSince(DrawMark mark, DrawList& kept) {
    const DrawList& list = routeList();
    kept.clear();
    if (mark.cmds > list.cmds.size() || mark.pool > list.pool.size()) return;
    kept.cmds.assign(list.cmds.begin() + (ptrdiff_t)mark.cmds, list.cmds.end());
    kept.pool.assign(list.pool, mark.pool, std::u16string::npos);
    for (DrawCmd& cmd : kept.cmds)
        if (cmd.kind == DrawKindText) cmd.textOffset -= (uint32_t)mark.pool;
}

void drawKept(const DrawList& kept) {
    if (g_draw.suppressed) return;
    DrawList& list = routeList();
    size_t first = list.cmds.size();
    uint32_t base = (uint32_t)list.pool.size();
    list.cmds.insert(list.cmds.end(), kept.cmds.begin(), kept.cmds.end());
    list.pool.append(kept.pool);
    for (size_t i = first; i < list.cmds.size(); i++)
        if (list.cmds[i].kind == DrawKindText) list.cmds[i].textOffset += base;
}

DrawContext drawContext() {
    return DrawContext{g_draw.inFrame, g_draw.suppressed, g_draw.screenWidth, g_draw.screenHeight,
                       textWidth("M", 1)};
}

bool sameDrawContext(const DrawContext& a, const DrawContext& b) {
    return a.inFrame == b.inFrame && a.suppressed == b.suppressed &&
           a.screenWidth == b.screenWidth && a.screenHeight == b.screenHeight &&
           a.charWidth == b.charWidth;
}

float pxX(float pixels) { return pixels / g_draw.screenWidth; }
float pxY(float pixels) { return pixels / g_draw.screenHeight; }
float screenWidthPx() { return g_draw.screenWidth; }
float screenHeightPx() { return g_draw.screenHeight; }

void setDrawingSuppressed(bool suppressed) {
    g_draw.suppressed = suppressed;
    // Nothing stale stays in the game's frame meanwhile.
    if (suppressed) clearRenderList();
}

void setDrawHooks(const DrawHooks& hooks) { g_draw.rendering = hooks.rendering; }

// --- Start of a tick -------------------------------------------------------------

// A render to images keeps the menu and markers out of the captured frames.
static bool drawInFrameThisTick() {
    return isReShadeAttached() && !(g_draw.rendering && g_draw.rendering());
}

static void measureScreen() {
    int width = 0, height = 0;
    if (!overlayPlatformForegroundClient(&width, &height)) return;
    if (width <= 64 || height <= 64) return;
    g_draw.screenWidth = (float)width;
    g_draw.screenHeight = (float)height;
}

const DrawList& inFrameScriptList() { return g_draw.inFrameList; }

void beginDrawFrame() {
    tryAttachReShade();
    bool inFrame = drawInFrameThisTick();
    if (g_draw.inFrame) handOverDrawList(g_draw.inFrameList);  // the old render list comes back, to reuse
    if (!inFrame) clearRenderList();
    g_draw.inFrameList.clear();
    g_draw.inFrame = inFrame;
    measureScreen();
}

// --- Notifications ---------------------------------------------------------------

void overlayNotify(const char* text) {
    if (!text || !text[0]) return;
    Notification entry;
    utf8ToUtf16(text, strlen(text), entry.text);
    entry.expiryMs = platformTickMs() + kNotificationMs;
    std::lock_guard<std::mutex> hold(g_draw.notificationLock);
    if (g_draw.notifications.size() >= kMaxNotifications)
        g_draw.notifications.erase(g_draw.notifications.begin());
    g_draw.notifications.push_back(std::move(entry));
}

static uint32_t withAlpha(uint32_t rgb, float alpha) { return rgb << 8 | (uint32_t)alpha; }

void drawOverlayNotifications() {
    uint64_t now = platformTickMs();
    std::lock_guard<std::mutex> hold(g_draw.notificationLock);
    std::vector<Notification>& queue = g_draw.notifications;
    for (size_t i = 0; i < queue.size();) {
        if (queue[i].expiryMs <= now)
            queue.erase(queue.begin() + (ptrdiff_t)i);
        else
            i++;
    }
    float y = 0.86f;
    for (size_t i = queue.size(); i-- > 0; y -= 0.046f) {
        uint64_t left = queue[i].expiryMs - now;
        float fade = left >= kNotificationFadeMs ? 1.0f : (float)left / kNotificationFadeMs;
        DrawList& list = g_draw.backList;
        appendRect(list, 0.015f, y, 0.3f, 0.04f, withAlpha(0x0E1118, 232 * fade));
        appendRect(list, 0.015f, y, 0.004f, 0.04f, withAlpha(0xFF3E9A, 255 * fade));
        const std::u16string& text = queue[i].text;
        size_t units = std::min(text.size(), kMaxTextUnits);
        list.cmds.push_back(DrawCmd{DrawKindText, TextAlignLeft, (uint16_t)units, 0.026f,
                                    y + 0.009f, 0, 0.019f, withAlpha(0xF2F2F7, 255 * fade),
                                    (uint32_t)list.pool.size()});
        list.pool.append(text, 0, units);
    }
}

// --- Hand-over to the overlay thread ---------------------------------------------

// Both buffers keep their storage for the next frame.
void clearOverlayList() { g_draw.backList.clear(); }

bool sameDrawList(const DrawList& a, const DrawList& b) {
    return a.cmds.size() == b.cmds.size() && a.pool.size() == b.pool.size() &&
           (a.cmds.empty() ||
            std::memcmp(a.cmds.data(), b.cmds.data(), a.cmds.size() * sizeof(DrawCmd)) == 0) &&
           (a.pool.empty() ||
            std::memcmp(a.pool.data(), b.pool.data(), a.pool.size() * sizeof(char16_t)) == 0);
}

void publishOverlayList() {
    {
        std::lock_guard<std::mutex> hold(g_draw.overlayLock);
        if (sameDrawList(g_draw.backList, g_draw.publishedList)) return;
        g_draw.backList.swap(g_draw.publishedList);
        g_draw.newList = true;
    }
    // The old published list becomes the back list, its storage reused.
    g_draw.backList.clear();
    overlayPlatformWake();
}

bool takePublishedOverlayList(DrawList& out) {
    std::lock_guard<std::mutex> hold(g_draw.overlayLock);
    if (!g_draw.newList) return false;
    g_draw.newList = false;
    out.cmds = g_draw.publishedList.cmds;
    out.pool = g_draw.publishedList.pool;
    return true;
}

const DrawList& overlayBackList() { return g_draw.backList; }

void startOverlayThread() {
    if (g_draw.overlayStarted) return;
    g_draw.overlayStarted = true;
    overlayPlatformStart();
}

bool stopOverlayThread(unsigned waitMs) {
    if (!g_draw.overlayStarted) return true;
    if (!overlayPlatformStop(waitMs)) return false;
    g_draw.overlayStarted = false;
    return true;
}
