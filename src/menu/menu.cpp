// The menu driver, the page stack and the widgets of MenuFrame.
// Script fiber only. Draws only through menu_draw; reaches the game only through
// the pages it runs. Knows no subsystem: the caller says which camera mode is on
// and carries out what the result asks.
#include "menu/menu.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/key_settings.h"
#include "input/input.h"
#include "input/pad.h"
#include "menu/menu_draw.h"
#include "overlay/draw.h"

static constexpr double kFirstRepeatDelay = 0.35;
static constexpr double kRepeatInterval = 0.06;
static constexpr double kStatusSeconds = 3.0;
static constexpr double kPressAgainSeconds = 3.0;

static struct {
    bool open;
    bool visible;  // the mirror other modules read
    std::vector<PageEntry> stack;
    PageFn root;
    PageFn pushRequest;
    bool popRequest;
    char statusText[kMenuStatusMax + 1];
    double statusExpiry;
    std::string modeLine;
    double keyBlockedUntil;
    double repeatDeadline[4];
    MenuFrame frame;  // reused from tick to tick so its rows keep their buffers
} g_menu;

// --- Texts ------------------------------------------------------------------

static const char* orEmpty(const char* text) { return text ? text : ""; }

std::string formatText(const char* format, ...) {
    char buffer[256];
    buffer[0] = 0;
    if (format) {
        va_list args;
        va_start(args, format);
        int n = vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        if (n < 0) buffer[0] = 0;
    }
    return buffer;
}

const char* keyName(int vk) {
    static char names[8][16];
    static int next;
    char* out = names[next];
    next = (next + 1) % 8;
    if (vk >= 112 && vk <= 135)
        snprintf(out, 16, "F%d", vk - 111);
    else if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        snprintf(out, 16, "%c", (char)vk);
    else
        snprintf(out, 16, "0x%02X", (unsigned)vk);
    return out;
}

void menuToast(const char* format, ...) {
    g_menu.statusText[0] = 0;
    if (format) {
        va_list args;
        va_start(args, format);
        int n = vsnprintf(g_menu.statusText, sizeof g_menu.statusText, format, args);
        va_end(args);
        if (n < 0) g_menu.statusText[0] = 0;
    }
    g_menu.statusExpiry = secondsSinceStart() + kStatusSeconds;
    if (!g_menu.open) overlayNotify(g_menu.statusText);
}

const char* menuStatusText() { return g_menu.statusText; }
double menuStatusExpiry() { return g_menu.statusExpiry; }
const char* menuModeLine() { return g_menu.modeLine.c_str(); }

// --- Widgets ----------------------------------------------------------------

// The value text of a row: printf into the 48-byte value buffer.
static void setValueText(MenuItem& item, const char* format, ...) QL_PRINTF(2, 3);
static void setValueText(MenuItem& item, const char* format, ...) {
    char buffer[kMenuValueMax + 1];
    buffer[0] = 0;
    if (format) {
        va_list args;
        va_start(args, format);
        int n = vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        if (n < 0) buffer[0] = 0;
    }
    item.value = buffer;
    item.valueFormat[0] = 0;
}

static void setPlainValue(MenuItem& item, const char* text) {
    item.value.assign(text, strnlen(text, kMenuValueMax));  // as setValueText cuts it
    item.valueFormat[0] = 0;
}

// setValueText of one number, unless the row's text was made from the same.
template <class Number>
static void setNumberText(MenuItem& item, const char* format, Number value) {
    static_assert(sizeof value <= sizeof item.valueBits, "the number fits its key");
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof value);
    bool isInt = sizeof(Number) == sizeof(int);
    if (format && item.valueFormat[0] && item.valueBits == bits && item.valueFromInt == isInt &&
        std::strcmp(item.valueFormat, format) == 0)
        return;
    setValueText(item, format, value);
    size_t length = format ? std::strlen(format) : sizeof item.valueFormat;
    if (length >= sizeof item.valueFormat) return;  // a long format is formatted each time
    std::memcpy(item.valueFormat, format, length + 1);
    item.valueBits = bits;
    item.valueFromInt = isInt;
}

// A row's strings are the same row's of the last tick, which most ticks say
// the same again: comparing costs less than copying.
static void keepOrAssign(std::string& s, const char* text) {
    size_t n = std::strlen(text);
    if (s.size() != n || std::memcmp(s.data(), text, n) != 0) s.assign(text, n);
}

// Appends a row; returns it and whether it is the one under the cursor.
static MenuItem& appendRow(MenuFrame& f, int kind, const char* label, const char* help,
                           bool selectable, bool* isSelected) {
    if (f.spareRows.empty()) {
        f.items.emplace_back();
    } else {
        f.items.push_back(std::move(f.spareRows.back()));
        f.spareRows.pop_back();
    }
    MenuItem& item = f.items.back();
    item.kind = kind;
    keepOrAssign(item.label, orEmpty(label));
    keepOrAssign(item.help, orEmpty(help));
    item.on = false;
    item.selectable = selectable;
    bool selected = false;
    if (selectable) {
        selected = f.selectableCount == f.selected;
        f.selectableCount++;
    }
    if (isSelected) *isSelected = selected;
    return item;
}

bool MenuFrame::addRow(int kind, const char* label, const char* value, const char* help,
                       bool on) {
    bool selected;
    MenuItem& item = appendRow(*this, kind, label, help, true, &selected);
    setPlainValue(item, orEmpty(value));
    item.on = on;
    return selected;
}

bool MenuFrame::button(const char* label, const char* help, const char* value) {
    bool selected;
    MenuItem& item = appendRow(*this, ItemButton, label, help, true, &selected);
    setPlainValue(item, orEmpty(value));
    return selected && select;
}

bool MenuFrame::toggle(const char* label, bool& value, const char* help) {
    bool selected;
    MenuItem& item = appendRow(*this, ItemToggle, label, help, true, &selected);
    bool flipped = selected && (select || left || right);
    if (flipped) value = !value;
    item.on = value;
    return flipped;
}

bool MenuFrame::sliderInt(const char* label, int& value, int min, int max, int step,
                          const char* format, const char* help) {
    bool selected;
    MenuItem& item = appendRow(*this, ItemValue, label, help, true, &selected);
    bool changed = false;
    if (selected && (left || right)) {
        // 64-bit arithmetic: a bound value at the ends of int steps without overflow.
        int64_t stepBy = (int64_t)step * (fine ? 10 : 1);
        int64_t v = value;
        if (left) {
            v -= stepBy;
            if (v < min) v = max;
        }
        if (right) {
            v += stepBy;
            if (v > max) v = min;
        }
        if (v < INT32_MIN) v = INT32_MIN;
        if (v > INT32_MAX) v = INT32_MAX;
        changed = (int)v != value;
        value = (int)v;
    }
    setNumberText(item, format, value);
    return changed;
}

bool MenuFrame::sliderFloat(const char* label, float& value, float min, float max, float step,
                            const char* format, const char* help) {
    bool selected;
    MenuItem& item = appendRow(*this, ItemValue, label, help, true, &selected);
    bool changed = false;
    if (selected && (left || right)) {
        float stepBy = step * (fine ? 10.0f : 1.0f);
        float v = value;
        // Written so that a NaN lands on the end it was stepped towards.
        if (left) {
            v -= stepBy;
            if (!(v >= min)) v = min;
        }
        if (right) {
            v += stepBy;
            if (!(v <= max)) v = max;
        }
        changed = !(v == value);
        value = v;
    }
    setNumberText(item, format, (double)value);
    return changed;
}

bool MenuFrame::choice(const char* label, int& index, const char* const* names, int count,
                       const char* help) {
    bool selected;
    MenuItem& item = appendRow(*this, ItemValue, label, help, true, &selected);
    if (!names || count <= 0) {
        setPlainValue(item, "");
        return false;
    }
    int shown = (index >= 0 && index < count) ? index : 0;
    int next = index;
    if (selected && left) next = (count + shown - 1) % count;
    if (selected && (right || select)) next = (shown + 1) % count;
    bool changed = next != index;
    index = next;
    setPlainValue(item, orEmpty(names[changed ? next : shown]));
    return changed;
}

void MenuFrame::link(const char* label, PageFn page, const char* help) {
    bool selected;
    MenuItem& item = appendRow(*this, ItemLink, label, help, true, &selected);
    setPlainValue(item, ">");
    if (selected && (select || right) && page) g_menu.pushRequest = page;
}

void MenuFrame::header(const char* text) {
    MenuItem& item = appendRow(*this, ItemHeader, text, nullptr, false, nullptr);
    setPlainValue(item, "");
}

void MenuFrame::info(const char* label, const char* value) {
    MenuItem& item = appendRow(*this, ItemInfo, label, nullptr, false, nullptr);
    setPlainValue(item, orEmpty(value));
}

void MenuFrame::colourRgb(const char* headerText, const char* rowPrefix, int& r, int& g,
                          int& b) {
    header(headerText);
    const char* prefix = orEmpty(rowPrefix);
    char label[256];  // on the stack: pages run every tick
    snprintf(label, sizeof label, "%s Red", prefix);
    sliderInt(label, r, 0, 255, 5, "%d");
    snprintf(label, sizeof label, "%s Green", prefix);
    sliderInt(label, g, 0, 255, 5, "%d");
    snprintf(label, sizeof label, "%s Blue", prefix);
    sliderInt(label, b, 0, 255, 5, "%d");
}

bool pressAgainArmed(double deadline, double now) { return now < deadline; }

bool pressAgain(double& deadline, double now) {
    if (now < deadline) {
        deadline = 0;
        return true;
    }
    deadline = now + kPressAgainSeconds;
    return false;
}

bool MenuFrame::confirmButton(const char* label, double& deadline, const char* help) {
    char shown[256];  // on the stack: pages run every tick
    snprintf(shown, sizeof shown, pressAgainArmed(deadline, now) ? "%s (press again)" : "%s",
             orEmpty(label));
    return button(shown, help) && pressAgain(deadline, now);
}

// --- Page stack -------------------------------------------------------------

static void resetPageStack() {
    g_menu.stack.clear();
    g_menu.stack.push_back(PageEntry{g_menu.root, 0, 0});
}

void menuSetUpWithRoot(PageFn root) {
    g_menu.root = root;
    g_menu.open = false;
    g_menu.visible = false;
    g_menu.pushRequest = nullptr;
    g_menu.popRequest = false;
    g_menu.statusText[0] = 0;
    g_menu.statusExpiry = 0;
    g_menu.modeLine.clear();
    g_menu.keyBlockedUntil = 0;
    for (double& d : g_menu.repeatDeadline) d = 0;
    resetPageStack();
}


bool menuOpen() { return g_menu.open; }
bool menuVisible() { return g_menu.visible; }

void closeMenu() {
    g_menu.open = false;
    g_menu.visible = false;
}

void menuPushPage(PageFn page) { g_menu.pushRequest = page; }
void menuPopPage() { g_menu.popRequest = true; }
PageFn menuRequestedPush() { return g_menu.pushRequest; }
bool menuRequestedPop() { return g_menu.popRequest; }

void menuDropPageRequests() {
    g_menu.pushRequest = nullptr;
    g_menu.popRequest = false;
}
double menuKeyBlockedUntil() { return g_menu.keyBlockedUntil; }
void setMenuKeyBlockedUntil(double seconds) { g_menu.keyBlockedUntil = seconds; }
const std::vector<PageEntry>& menuPageStack() { return g_menu.stack; }

// --- Driver -----------------------------------------------------------------

// A direction fires when it went down, then after 0.35 s of holding, then every 0.06 s.
static bool directionFires(int d, const MenuInput& in, double now) {
    if (in.pressed[d]) {
        g_menu.repeatDeadline[d] = now + kFirstRepeatDelay;
        return true;
    }
    if (in.held[d] && now >= g_menu.repeatDeadline[d]) {
        g_menu.repeatDeadline[d] = now + kRepeatInterval;
        return true;
    }
    return false;
}

static bool menuKeyFires(const MenuInput& in) {
    if (in.menuKeyPressed) return true;
    return in.lbHeld && in.rbHeld && (in.lbPressed || in.rbPressed);
}

static void resetFrame(MenuFrame& f, const MenuInput& in, bool fire[4], double now) {
    f.up = fire[MenuUp];
    f.down = fire[MenuDown];
    f.left = fire[MenuLeft];
    f.right = fire[MenuRight];
    f.select = in.select;
    f.back = in.back;
    f.fine = in.fine;
    f.selected = g_menu.stack.back().selected;
    f.selectableCount = 0;
    f.now = now;
    // Last tick's rows go back in reverse, so row k gets row k's strings again.
    while (!f.items.empty()) {
        f.spareRows.push_back(std::move(f.items.back()));
        f.items.pop_back();
    }
    f.title = "QUILLOW";
    f.subtitle.clear();
}

static int movedSelection(int s, int n, bool up, bool down) {
    if (n <= 0) return 0;
    if (s < 0) s = 0;
    if (up) s = (n + s - 1) % n;
    if (down) s = (s + 1) % n;
    if (s >= n) s = n - 1;
    return s;
}

MenuTickResult menuTickWith(const MenuInput& in, double now) {
    MenuTickResult result{};
    // Directions are sampled every tick so a held key's deadline stays current.
    bool fire[4];
    for (int d = 0; d < 4; d++) fire[d] = directionFires(d, in, now);

    if (menuKeyFires(in) && now >= g_menu.keyBlockedUntil) {
        g_menu.open = !g_menu.open;
        if (!g_menu.open) result.clearHighlight = true;
    }
    if (!g_menu.open && in.freeCameraActive && in.lbHeld && in.padBPressed) result.padExit = true;

    g_menu.visible = g_menu.open;
    if (!g_menu.open) return result;

    result.keyboardClaimed = true;
    if (g_menu.stack.empty()) resetPageStack();

    MenuFrame& f = g_menu.frame;
    resetFrame(f, in, fire, now);
    g_menu.pushRequest = nullptr;
    g_menu.popRequest = false;
    PageFn page = g_menu.stack.back().page;
    if (page) page(f);

    // The page may have pushed through menuPushPage; the top entry is still this page's.
    PageEntry& top = g_menu.stack.back();
    top.selected = movedSelection(top.selected, f.selectableCount, f.up, f.down);

    g_menu.modeLine = "Mode: ";
    g_menu.modeLine += in.sequenceMode       ? "Camera Sequence"
                       : in.freeCameraActive ? "Free Camera"
                                             : "Off";

    drawMenu(f, top);

    if (f.back || g_menu.popRequest) {
        if (g_menu.stack.size() >= 2)
            g_menu.stack.pop_back();
        else if (f.back)
            g_menu.open = false;
        result.clearHighlight = true;
    } else if (g_menu.pushRequest) {
        g_menu.stack.push_back(PageEntry{g_menu.pushRequest, 0, 0});
    }
    g_menu.pushRequest = nullptr;
    g_menu.popRequest = false;
    g_menu.visible = g_menu.open;
    return result;
}

static bool validKey(int vk) { return vk >= 1 && vk <= 255; }

static MenuInput readMenuInput(const MenuModes& modes) {
    static const int keys[4] = {38, 40, 37, 39};
    static const uint16_t pads[4] = {PadDpadUp, PadDpadDown, PadDpadLeft, PadDpadRight};
    MenuInput in{};
    for (int d = 0; d < 4; d++) {
        in.pressed[d] = keyPressed(keys[d]) || padPressed(pads[d]);
        in.held[d] = keyHeld(keys[d]) || padHeld(pads[d]);
    }
    in.select = keyPressed(13) || padPressed(PadA);
    in.back = keyPressed(8) || padPressed(PadB);
    in.fine = keyHeld(16);
    in.menuKeyPressed = validKey(keySettings.menuKey) && keyPressed(keySettings.menuKey);
    in.lbHeld = padHeld(PadLB);
    in.rbHeld = padHeld(PadRB);
    in.lbPressed = padPressed(PadLB);
    in.rbPressed = padPressed(PadRB);
    in.padBPressed = padPressed(PadB);
    in.freeCameraActive = modes.freeCameraActive;
    in.sequenceMode = modes.sequenceMode;
    return in;
}

MenuTickResult menuTick(const MenuModes& modes) {
    MenuTickResult result = menuTickWith(readMenuInput(modes), secondsSinceStart());
    if (result.keyboardClaimed) requestInputBlock(InputBlockKeyboard);
    return result;
}
