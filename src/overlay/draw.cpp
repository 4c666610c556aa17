// Drawing primitives, notifications and the hand-over of each frame's list to
// the overlay thread. Game thread (script fiber and frame callback), except
// takePublishedOverlayList, which the overlay thread calls. No lock is held
// across anything but a compare, a swap or a copy.
#include "overlay/draw.h"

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
    std::vector<DrawCmd> inFrameList;               // game thread; the first inFrameUsed are this tick's
    size_t inFrameUsed;                             // game thread
    std::vector<DrawCmd> spareDrawCmds;             // game thread; kept for their text buffers
    std::vector<OverlayCmd> backList;               // game thread; the first backUsed are this frame's
    size_t backUsed;                                // game thread
    std::vector<OverlayCmd> spareCmds;              // game thread; earlier commands, kept for their text buffers
    bool overlayStarted;                            // game thread

    std::mutex overlayLock;
    std::vector<OverlayCmd> publishedList;  // under overlayLock
    bool newList;                           // under overlayLock

    std::mutex notificationLock;
    std::vector<Notification> notifications;  // under notificationLock
} g_draw;

static bool visible(uint32_t colour) { return (colour & 0xFF) != 0; }

// Both lists reuse their commands where they stand: the k-th command of this
// frame is the k-th of the last one, text buffer and all; past the end, a spare
// one's. Cutting a list back sends the rest to the spares in reverse, so that
// they come back in the same order.
template <class Cmd>
static Cmd* takeCmds(std::vector<Cmd>& list, size_t& used, std::vector<Cmd>& spares,
                     size_t count) {
    while (list.size() < used + count) {
        if (spares.empty()) {
            list.emplace_back();
        } else {
            list.push_back(std::move(spares.back()));
            spares.pop_back();
        }
    }
    Cmd* cmds = &list[used];  // count is at least 1
    used += count;
    return cmds;
}

template <class Cmd>
static void trimToUsed(std::vector<Cmd>& list, size_t used, std::vector<Cmd>& spares) {
    while (list.size() > used) {
        spares.push_back(std::move(list.back()));
        list.pop_back();
    }
}

static OverlayCmd* appendOverlayCmds(size_t count) {
    return takeCmds(g_draw.backList, g_draw.backUsed, g_draw.spareCmds, count);
}

static OverlayCmd& appendOverlayCmd(int32_t kind, float x, float y, float w, float h,
                                    uint32_t colour, int32_t align) {
    OverlayCmd& cmd = *appendOverlayCmds(1);
    cmd.kind = kind;
    cmd.x = x;
    cmd.y = y;
    cmd.w = w;
    cmd.h = h;
    cmd.colour = colour;
    cmd.align = align;
    cmd.text.clear();
    return cmd;
}

static DrawCmd& appendDrawCmd(uint8_t kind, uint8_t align, float x, float y, float w, float h,
                              uint32_t colour) {
    DrawCmd& cmd = *takeCmds(g_draw.inFrameList, g_draw.inFrameUsed, g_draw.spareDrawCmds, 1);
    cmd.kind = kind;
    cmd.align = align;
    cmd.x = x;
    cmd.y = y;
    cmd.w = w;
    cmd.h = h;
    cmd.colour = colour;
    cmd.text.clear();
    return cmd;
}

// --- UTF-8 ---------------------------------------------------------------------
// Follows the recommended substitution: each maximal invalid subsequence becomes
// one U+FFFD, so a bad byte never swallows the valid text after it.

void utf8ToUtf16(const char* text, size_t length, std::u16string& out) {
    out.clear();
    out.reserve(length);  // never more units than bytes: one allocation, not one per doubling
    const unsigned char* s = (const unsigned char*)text;
    // Labels are mostly ASCII: that run is copied without a push per unit.
    size_t i = 0;
    while (i < length && s[i] < 0x80) i++;
    out.resize(i);
    for (size_t k = 0; k < i; k++) out[k] = (char16_t)s[k];
    while (i < length) {
        unsigned lead = s[i++];
        if (lead < 0x80) {
            out.push_back((char16_t)lead);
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
            out.push_back(u'\xFFFD');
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
            out.push_back(u'\xFFFD');
        } else if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back((char16_t)(0xD800 + (cp >> 10)));
            out.push_back((char16_t)(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back((char16_t)cp);
        }
    }
}

// --- Primitives ----------------------------------------------------------------

void drawRect(float x, float y, float w, float h, uint32_t colour) {
    if (g_draw.suppressed || !visible(colour)) return;
    if (g_draw.inFrame) {
        appendDrawCmd(0, 0, x, y, w, h, colour);
    } else {
        appendOverlayCmd(0, x, y, w, h, colour, TextAlignLeft);
    }
}

void drawSquares(const float* xy, int count, float w, float h, uint32_t colour) {
    if (g_draw.suppressed || !visible(colour) || count <= 0) return;
    if (g_draw.inFrame) {
        for (int i = 0; i < count; i++, xy += 2)
            appendDrawCmd(0, 0, xy[0], xy[1], w, h, colour);
        return;
    }
    OverlayCmd* cmd = appendOverlayCmds((size_t)count);
    for (int i = 0; i < count; i++, xy += 2, cmd++) {
        cmd->kind = 0;
        cmd->x = xy[0];
        cmd->y = xy[1];
        cmd->w = w;
        cmd->h = h;
        cmd->colour = colour;
        cmd->align = TextAlignLeft;
        cmd->text.clear();
    }
}

void drawText(const char* text, float x, float y, float size, uint32_t colour, TextAlign align) {
    if (g_draw.suppressed || !text || !text[0] || !visible(colour)) return;
    if (g_draw.inFrame) {
        appendDrawCmd(1, (uint8_t)align, x, y, 0, size, colour).text = text;
        return;
    }
    OverlayCmd& cmd = appendOverlayCmd(1, x, y - kTextTopFromMiddle * size, 0, size, colour, align);
    utf8ToUtf16(text, strlen(text), cmd.text);
}

float textWidth(const char* text, float size) {
    if (!text) return 0;
    int count = 0;
    for (const unsigned char* p = (const unsigned char*)text; *p; p++)
        if ((*p & 0xC0) != 0x80) count++;
    float perChar = g_draw.inFrame ? inFrameAverageCharWidth() : kOverlayCharWidth;
    return count * perChar * size / (g_draw.screenWidth / g_draw.screenHeight);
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

static void trimInFrameList() {
    trimToUsed(g_draw.inFrameList, g_draw.inFrameUsed, g_draw.spareDrawCmds);
}

static void measureScreen() {
    int width = 0, height = 0;
    if (!overlayPlatformForegroundClient(&width, &height)) return;
    if (width <= 64 || height <= 64) return;
    g_draw.screenWidth = (float)width;
    g_draw.screenHeight = (float)height;
}

const std::vector<DrawCmd>& inFrameScriptList() {
    trimInFrameList();
    return g_draw.inFrameList;
}

void beginDrawFrame() {
    tryAttachReShade();
    bool inFrame = drawInFrameThisTick();
    if (g_draw.inFrame) {
        trimInFrameList();
        handOverDrawList(g_draw.inFrameList);  // the old render list comes back, to reuse
    }
    if (!inFrame) clearRenderList();
    g_draw.inFrameUsed = 0;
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
        appendOverlayCmd(0, 0.015f, y, 0.3f, 0.04f, withAlpha(0x0E1118, 232 * fade), TextAlignLeft);
        appendOverlayCmd(0, 0.015f, y, 0.004f, 0.04f, withAlpha(0xFF3E9A, 255 * fade),
                         TextAlignLeft);
        appendOverlayCmd(1, 0.026f, y + 0.009f, 0, 0.019f, withAlpha(0xF2F2F7, 255 * fade),
                         TextAlignLeft)
            .text = queue[i].text;
    }
}

// --- Hand-over to the overlay thread ---------------------------------------------

// The commands stay where they are: the k-th command of the next frame reuses
// the k-th one in place, text buffer and all.
void clearOverlayList() { g_draw.backUsed = 0; }

static void trimBackList() { trimToUsed(g_draw.backList, g_draw.backUsed, g_draw.spareCmds); }

// The fields before the text lie end to end and compare as bytes: a NaN
// matches itself, so a list holding one is not handed over again each frame.
constexpr size_t kCmdFieldBytes = offsetof(OverlayCmd, align) + sizeof(int32_t);
static_assert(kCmdFieldBytes == 7 * 4, "OverlayCmd's fields before the text have padding");

static bool sameCommand(const OverlayCmd& a, const OverlayCmd& b) {
    return std::memcmp(&a, &b, kCmdFieldBytes) == 0 && a.text.size() == b.text.size() &&
           (a.text.empty() || a.text == b.text);
}

static bool sameList(const std::vector<OverlayCmd>& a, const std::vector<OverlayCmd>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (!sameCommand(a[i], b[i])) return false;
    return true;
}

void publishOverlayList() {
    trimBackList();
    {
        std::lock_guard<std::mutex> hold(g_draw.overlayLock);
        if (sameList(g_draw.backList, g_draw.publishedList)) return;
        g_draw.backList.swap(g_draw.publishedList);
        g_draw.newList = true;
    }
    // The old published list becomes the back list: its commands are reused in place.
    g_draw.backUsed = 0;
    overlayPlatformWake();
}

bool takePublishedOverlayList(std::vector<OverlayCmd>& out) {
    std::lock_guard<std::mutex> hold(g_draw.overlayLock);
    if (!g_draw.newList) return false;
    g_draw.newList = false;
    out = g_draw.publishedList;
    return true;
}

const std::vector<OverlayCmd>& overlayBackList() {
    trimBackList();
    return g_draw.backList;
}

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
