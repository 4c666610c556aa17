// Drawing of the open menu from the finished MenuFrame.
// Script fiber only. Reads the [UI] settings every tick, so changes show at once;
// emits only rectangles and texts.
#include "menu/menu_draw.h"

#include <algorithm>
#include <cstdio>

#include "menu/menu_settings.h"
#include "overlay/draw.h"

// --- Palette ----------------------------------------------------------------

static uint32_t channel(float v) {
    if (!(v > 0)) return 0;  // also NaN
    if (v > 255) return 255;
    return (uint32_t)v;
}

static uint32_t rgba(float r, float g, float b, uint32_t a) {
    return channel(r) << 24 | channel(g) << 16 | channel(b) << 8 | (a & 0xFF);
}

// A user colour scaled by f, each channel clamped to 0..255 first and then truncated.
static uint32_t scaled(int r, int g, int b, float f, uint32_t a) {
    return rgba((float)channel((float)r) * f, (float)channel((float)g) * f,
                (float)channel((float)b) * f, a);
}

static uint32_t plain(int r, int g, int b, uint32_t a) { return scaled(r, g, b, 1.0f, a); }

MenuPalette menuPalette(const UiSettings& ui) {
    MenuPalette p;
    p.header = plain(ui.bgR, ui.bgG, ui.bgB, 245);
    p.row = plain(ui.bgR, ui.bgG, ui.bgB, 230);
    p.helpBox = plain(ui.bgR, ui.bgG, ui.bgB, 240);
    p.selectedRow = plain(ui.selR, ui.selG, ui.selB, 235);
    p.text = plain(ui.textR, ui.textG, ui.textB, 255);
    p.selectedText = plain(ui.selTextR, ui.selTextG, ui.selTextB, 255);
    p.dim = scaled(ui.textR, ui.textG, ui.textB, 0.62f, 255);
    p.modeText = scaled(ui.textR, ui.textG, ui.textB, 0.78f, 255);
    p.accent = plain(ui.accentR, ui.accentG, ui.accentB, 255);
    p.checkboxFrame = plain(90, 96, 104, 255);
    p.scrollTrack = plain(0, 0, 0, 120);
    return p;
}

float menuDrawScale(float setting) { return setting >= 0.3f ? setting : 0.3f; }

// --- Layout -----------------------------------------------------------------

int selectedRowIndex(const MenuFrame& frame, int selected) {
    int k = 0;
    for (int i = 0; i < (int)frame.items.size(); i++) {
        if (!frame.items[i].selectable) continue;
        if (k == selected) return i;
        k++;
    }
    return -1;
}

int menuScrollTop(const MenuFrame& frame, int selected, int scrollTop) {
    int n = (int)frame.items.size();
    int a = selectedRowIndex(frame, selected);
    if (scrollTop < 0) scrollTop = 0;
    if (a >= 0) {
        if (a < scrollTop) scrollTop = a;
        if (a >= scrollTop + kMenuVisibleRows) scrollTop = a - (kMenuVisibleRows - 1);
        if (scrollTop >= 1 && a == scrollTop && !frame.items[a - 1].selectable) scrollTop--;
    }
    int last = n - kMenuVisibleRows > 0 ? n - kMenuVisibleRows : 0;
    return scrollTop < last ? scrollTop : last;
}

// Writes line count of lines, growing the list only when it is too short.
static void setLine(std::vector<std::string>& lines, int count, const std::string& text) {
    if (count < (int)lines.size())
        lines[count].assign(text);
    else
        lines.push_back(text);
}

int wrapText(const char* text, float size, float maxWidth, TextMeasure measure,
             std::vector<std::string>& lines) {
    static std::string line, candidate;
    line.clear();
    int count = 0;
    const char* p = text ? text : "";
    while (*p) {
        while (*p == ' ') p++;
        if (!*p) break;
        const char* end = p;
        while (*end && *end != ' ') end++;
        if (line.empty()) {
            line.assign(p, end);
        } else {
            candidate.assign(line);
            candidate += ' ';
            candidate.append(p, end);
            if (measure(candidate.c_str(), size) > maxWidth) {
                setLine(lines, count++, line);
                line.assign(p, end);
            } else {
                line.swap(candidate);
            }
        }
        p = end;
    }
    if (!line.empty()) setLine(lines, count++, line);
    return count;
}

bool fitText(const char* text, float size, float maxWidth, TextMeasure measure, std::string& out) {
    out.assign(text ? text : "");
    if (measure(out.c_str(), size) <= maxWidth) return false;
    // Whole characters off the end (never half of a UTF-8 sequence) until the
    // rest and the ellipsis fit.
    size_t keep = out.size();
    for (;;) {
        while (keep > 0 && ((unsigned char)out[keep - 1] & 0xC0) == 0x80) keep--;
        if (keep > 0) keep--;
        out.resize(keep);
        while (!out.empty() && out.back() == ' ') out.pop_back();
        out += "...";
        if (measure(out.c_str(), size) <= maxWidth) return true;
        if (keep == 0) break;
        out.resize(keep);
    }
    out.clear();
    return true;
}

// --- Drawing ----------------------------------------------------------------

// wrapText with textWidth, the last result kept: the help box says the same
// thing tick after tick. textWidth is a character count times a width per
// character, which the route and the screen decide; that width is part of the key.
static int wrapHelp(const char* text, float size, float maxWidth, std::vector<std::string>& lines) {
    static std::string wrapped;
    static float wrappedSize, wrappedWidth, wrappedCharWidth;
    static int count = -1;
    float charWidth = textWidth("M", 1);
    if (count < 0 || wrapped != text || !(wrappedSize == size) || !(wrappedWidth == maxWidth) ||
        !(wrappedCharWidth == charWidth)) {
        count = wrapText(text, size, maxWidth, textWidth, lines);
        wrapped.assign(text);
        wrappedSize = size;
        wrappedWidth = maxWidth;
        wrappedCharWidth = charWidth;
    }
    return count;
}

// Where a row's label and value do not fit side by side, the value gives way
// first, down to a third of the row; past that the label is cut too.
struct RowTexts {
    std::string label, value;
    bool cut;  // either was shortened: the help box says them in full
};

// The label from left and the value (or a toggle's checkbox) up to
// valueRight, at least gap apart.
static void fitRow(const MenuItem& item, bool isSelected, float left, float valueRight, float gap,
                   float size, float checkboxW, RowTexts& out) {
    const float room = valueRight - left;
    const bool toggle = item.kind == ItemToggle;
    const float arrowsW = item.kind == ItemValue && isSelected ? textWidth("<  >", size) : 0;
    if (toggle)
        out.value.clear();
    else
        out.value.assign(item.value);
    float valueW = toggle              ? checkboxW
                   : out.value.empty() ? 0
                                       : textWidth(out.value.c_str(), size) + arrowsW;
    const float labelW = textWidth(item.label.c_str(), size);
    out.cut = false;
    if (!toggle && valueW > 0 && labelW + gap + valueW > room) {
        float valueRoom = std::max(room - labelW - gap, room / 3);
        out.cut = fitText(item.value.c_str(), size, valueRoom - arrowsW, textWidth, out.value);
        valueW = textWidth(out.value.c_str(), size) + arrowsW;
    }
    const float labelRoom = room - (valueW > 0 ? gap + valueW : 0);
    out.cut |= fitText(item.label.c_str(), size, labelRoom, textWidth, out.label);
}

// Returns whether a text of the row was shortened.
static bool drawRow(const MenuItem& item, bool isSelected, float X, float y, float W, float s,
                    float valueRight, const MenuPalette& p) {
    static RowTexts texts;
    const float rowH = 0.035185184f * s;
    const float pad = 0.00625f * s;
    const float mid = y + rowH / 2;
    uint32_t background = isSelected ? p.selectedRow : p.row;
    drawRect(X, y, W, rowH, background);

    if (item.kind == ItemHeader) {
        if (!item.label.empty()) {
            bool cut =
                fitText(item.label.c_str(), 0.0153f * s, W - 2 * pad, textWidth, texts.label);
            drawText(texts.label.c_str(), X + W / 2, mid, 0.0153f * s, p.dim, TextAlignCenter);
            return cut;
        }
        drawRect(X + pad, mid, W - 2 * pad, 0.0009259259f * s, p.dim);
        return false;
    }

    if (isSelected) {
        const float edgeH = 0.0012962963f * s;
        const float edgeW = 0.00072916667f * s;
        drawRect(X, y, W, edgeH, p.accent);
        drawRect(X, y + rowH - edgeH, W, edgeH, p.accent);
        drawRect(X, y, edgeW, rowH, p.accent);
        drawRect(X + W - edgeW, y, edgeW, rowH, p.accent);
        drawRect(X, y, 0.0015625f * s, rowH, p.accent);
    }

    const float boxW = 0.009104166f * s;  // a toggle's checkbox
    fitRow(item, isSelected, X + pad, valueRight, pad, 0.017f * s, boxW, texts);
    uint32_t colour = item.kind == ItemInfo ? p.dim : isSelected ? p.selectedText : p.text;
    drawText(texts.label.c_str(), X + pad, mid, 0.017f * s, colour, TextAlignLeft);

    if (item.kind == ItemToggle) {
        const float boxH = 0.016185185f * s;
        const float insetX = 0.0010416667f * s;
        const float insetY = 0.0018518518f * s;
        float bx = valueRight - boxW, by = mid - boxH / 2;
        drawRect(bx, by, boxW, boxH, p.checkboxFrame);
        drawRect(bx + insetX, by + insetY, boxW - 2 * insetX, boxH - 2 * insetY,
                 item.on ? p.accent : background);
        return texts.cut;
    }
    if (texts.value.empty()) return texts.cut;
    if (item.kind == ItemValue && isSelected) {
        char shown[kMenuValueMax + 8];
        snprintf(shown, sizeof shown, "< %s >", texts.value.c_str());
        drawText(shown, valueRight, mid, 0.017f * s, colour, TextAlignRight);
    } else {
        drawText(texts.value.c_str(), valueRight, mid, 0.017f * s, colour, TextAlignRight);
    }
    return texts.cut;
}

// A row's texts in full, after what the help box already says.
static void addFullTexts(const MenuItem& item, std::string& help) {
    if (!help.empty()) help += "  ";
    help += item.label;
    if (!item.value.empty() && item.kind != ItemToggle) {
        help += ": ";
        help += item.value;
    }
}

static void drawMenuAnew(const MenuFrame& frame, PageEntry& entry) {
    static std::vector<std::string> helpLines;
    const float s = menuDrawScale(uiSettings.menuScale);
    const float X = uiSettings.menuPosX, Y = uiSettings.menuPosY;
    const float W = 0.225f * s;
    const float pad = 0.00625f * s;
    const float headerH = 0.05f * s;
    const float rowH = 0.035185184f * s;
    const float gap = 0.0037037036f * s;
    const MenuPalette p = menuPalette(uiSettings);

    static std::string fitted, fullHelp;
    drawRect(X, Y, W, headerH, p.header);
    fitText(frame.title.c_str(), 0.0245f * s, W - 2 * pad, textWidth, fitted);
    drawText(fitted.c_str(), X + W / 2, Y + 0.025f * s, 0.0245f * s, p.text, TextAlignCenter);

    const float barY = Y + headerH;
    drawRect(X, barY, W, rowH, p.header);
    char counter[32];
    bool anySelectable = frame.selectableCount > 0;
    snprintf(counter, sizeof counter, "%d / %d", anySelectable ? entry.selected + 1 : 0,
             anySelectable ? frame.selectableCount : 0);
    const float counterW = textWidth(counter, 0.016f * s);
    fitText(frame.subtitle.c_str(), 0.016f * s, W - 3 * pad - counterW, textWidth, fitted);
    drawText(fitted.c_str(), X + pad, barY + rowH / 2, 0.016f * s, p.text, TextAlignLeft);
    drawText(counter, X + W - pad, barY + rowH / 2, 0.016f * s, p.text, TextAlignRight);

    const int n = (int)frame.items.size();
    const int a = selectedRowIndex(frame, entry.selected);
    entry.scrollTop = menuScrollTop(frame, entry.selected, entry.scrollTop);
    const int visible = n - entry.scrollTop < kMenuVisibleRows ? n - entry.scrollTop
                                                               : kMenuVisibleRows;
    const float sbw = n > kMenuVisibleRows ? 0.003125f * s : 0.0f;
    const float valueRight = X + W - pad - sbw - 0.0010416667f * s;
    const float rowsTop = barY + rowH;
    // The help box: the selected row's help, then in full whatever was
    // shortened of that row and of the info rows in view (which take no cursor).
    // (Not one assign of a ?: expression: that copies the help into a temporary first.)
    if (a >= 0)
        fullHelp.assign(frame.items[a].help);
    else
        fullHelp.clear();
    for (int k = 0; k < visible; k++) {
        int i = entry.scrollTop + k;
        const MenuItem& item = frame.items[i];
        bool cut = drawRow(item, i == a, X, rowsTop + k * rowH, W, s, valueRight, p);
        if (cut && (i == a || item.kind == ItemInfo)) addFullTexts(item, fullHelp);
    }
    const float rowsBottom = rowsTop + (visible > 0 ? visible : 0) * rowH;

    if (n > kMenuVisibleRows) {
        const float trackH = kMenuVisibleRows * rowH;
        const float thumbH = trackH * kMenuVisibleRows / (float)n;
        const float thumbY =
            rowsTop + (trackH - thumbH) * (float)entry.scrollTop / (float)(n - kMenuVisibleRows);
        drawRect(X + W - sbw, rowsTop, sbw, trackH, p.scrollTrack);
        drawRect(X + W - sbw, thumbY, sbw, thumbH, p.accent);
    }

    const char* help = fullHelp.c_str();
    if (menuStatusText()[0] && frame.now < menuStatusExpiry()) help = menuStatusText();
    float nextY = rowsBottom + gap;
    if (help[0]) {
        const float size = 0.0145f * s;
        const float lineH = 1.45f * size;
        const float margin = 0.008333334f * s;
        int lines = wrapHelp(help, size, W - 2 * pad, helpLines);
        float boxH = lines * lineH + 2 * margin;
        if (boxH < 0.04074074f * s) boxH = 0.04074074f * s;
        drawRect(X, nextY, W, boxH, p.helpBox);
        for (int i = 0; i < lines; i++)
            drawText(helpLines[i].c_str(), X + pad, nextY + margin + lineH / 2 + i * lineH, size,
                     p.text, TextAlignLeft);
        nextY += boxH;
    }

    const char* mode = menuModeLine();
    if (mode[0]) {
        const float barH = 0.027777778f * s;
        drawRect(X, nextY, W, barH, p.helpBox);
        fitText(mode, 0.01472f * s, W - 2 * pad, textWidth, fitted);
        drawText(fitted.c_str(), X + pad, nextY + barH / 2, 0.01472f * s, p.modeText,
                 TextAlignLeft);
    }
}

// --- The last menu drawn ------------------------------------------------------
// An open menu mostly draws what it drew the tick before. Everything the
// drawing reads is kept with the commands it made; when all of it is the same
// again, so are the commands, and they are copied instead of made anew.
static struct {
    bool valid = false;
    std::vector<MenuItem> items;
    std::string title, subtitle, status, mode;
    int selectableCount = 0, selected = 0, scrollTop = 0, scrollTopAfter = 0;
    bool statusShown = false;
    UiSettings ui;
    DrawContext context{};
    DrawList drawn;
} g_lastMenu;

static bool sameItem(const MenuItem& a, const MenuItem& b) {
    return a.kind == b.kind && a.on == b.on && a.selectable == b.selectable &&
           a.label == b.label && a.value == b.value && a.help == b.help;
}

static bool sameUi(const UiSettings& a, const UiSettings& b) {
    return a.menuPosX == b.menuPosX && a.menuPosY == b.menuPosY && a.menuScale == b.menuScale &&
           a.accentR == b.accentR && a.accentG == b.accentG && a.accentB == b.accentB &&
           a.bgR == b.bgR && a.bgG == b.bgG && a.bgB == b.bgB && a.textR == b.textR &&
           a.textG == b.textG && a.textB == b.textB && a.selR == b.selR && a.selG == b.selG &&
           a.selB == b.selB && a.selTextR == b.selTextR && a.selTextG == b.selTextG &&
           a.selTextB == b.selTextB;
}

static bool drawsAsLastTime(const MenuFrame& frame, const PageEntry& entry, bool statusShown,
                            const DrawContext& context) {
    const auto& last = g_lastMenu;
    if (!last.valid || !sameDrawContext(last.context, context) || !sameUi(last.ui, uiSettings) ||
        last.selected != entry.selected || last.scrollTop != entry.scrollTop ||
        last.selectableCount != frame.selectableCount || last.statusShown != statusShown ||
        last.items.size() != frame.items.size() || last.title != frame.title ||
        last.subtitle != frame.subtitle || last.mode != menuModeLine() ||
        (statusShown && last.status != menuStatusText()))
        return false;
    for (size_t i = 0; i < frame.items.size(); i++)
        if (!sameItem(last.items[i], frame.items[i])) return false;
    return true;
}

static void rememberMenu(const MenuFrame& frame, const PageEntry& entry, int scrollTopBefore,
                         bool statusShown, const DrawContext& context, DrawMark mark) {
    auto& last = g_lastMenu;
    last.items.resize(frame.items.size());
    for (size_t i = 0; i < frame.items.size(); i++) {
        MenuItem& kept = last.items[i];
        const MenuItem& item = frame.items[i];
        kept.kind = item.kind;
        kept.on = item.on;
        kept.selectable = item.selectable;
        kept.label.assign(item.label);
        kept.value.assign(item.value);
        kept.help.assign(item.help);
    }
    last.title.assign(frame.title);
    last.subtitle.assign(frame.subtitle);
    last.status.assign(statusShown ? menuStatusText() : "");
    last.mode.assign(menuModeLine());
    last.selectableCount = frame.selectableCount;
    last.selected = entry.selected;
    last.scrollTop = scrollTopBefore;
    last.scrollTopAfter = entry.scrollTop;
    last.statusShown = statusShown;
    last.ui = uiSettings;
    last.context = context;
    keepDrawnSince(mark, last.drawn);
    last.valid = true;
}

void drawMenu(const MenuFrame& frame, PageEntry& entry) {
    bool statusShown = menuStatusText()[0] && frame.now < menuStatusExpiry();
    DrawContext context = drawContext();
    if (drawsAsLastTime(frame, entry, statusShown, context)) {
        drawKept(g_lastMenu.drawn);
        entry.scrollTop = g_lastMenu.scrollTopAfter;
        return;
    }
    int scrollTopBefore = entry.scrollTop;
    DrawMark mark = drawMark();
    drawMenuAnew(frame, entry);
    rememberMenu(frame, entry, scrollTopBefore, statusShown, context, mark);
}

void forgetLastMenuDrawn() { g_lastMenu.valid = false; }
