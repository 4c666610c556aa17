// The in-game menu: immediate-mode pages on a page stack. A page is a function
// called once per tick with a fresh MenuFrame and declares its rows by calling
// the widgets. Script fiber only; pages are called only from the menu tick.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/log.h"

enum ItemKind : int {
    ItemButton = 0,
    ItemToggle = 1,
    ItemValue = 2,
    ItemLink = 3,
    ItemHeader = 4,
    ItemInfo = 5,
};

struct MenuItem {
    int kind;
    std::string label;
    std::string value;  // formatted value, option name, key name or ">" for a link
    std::string help;
    bool on;  // a Toggle's state
    bool selectable;
    // The number and format value was last made from ("" when it was not): the
    // same again leaves the text as it is, printf being most of a slider's cost.
    char valueFormat[24] = "";
    uint64_t valueBits = 0;
    bool valueFromInt = false;
};

struct MenuFrame;
typedef void (*PageFn)(MenuFrame& frame);

// Value texts are cut to this many characters (a 48-byte buffer).
constexpr int kMenuValueMax = 47;
// Status messages are cut to this many characters (a 160-byte buffer).
constexpr int kMenuStatusMax = 159;

// Built anew each tick; lives for the page call and the drawing. Every text
// argument may be null, which counts as empty.
struct MenuFrame {
    // Navigation pulses of this tick, with auto-repeat.
    bool up = false, down = false, left = false, right = false;
    bool select = false;  // Enter or pad A went down this tick
    bool back = false;    // Backspace or pad B went down this tick
    bool fine = false;    // Shift held: steps are multiplied by 10
    int selected = 0;     // among selectable rows, as the cursor stood at the start of the tick
    int selectableCount = 0;
    double now = 0;  // seconds since start, for the press-again deadlines
    std::vector<MenuItem> items;
    std::vector<MenuItem> spareRows;  // last tick's rows, kept so their texts keep their buffers
    std::string title = "QUILLOW";
    std::string subtitle;

    // One selectable row; true when it is the selected one. Reacts to nothing.
    bool addRow(int kind, const char* label, const char* value, const char* help, bool on);
    // True on the tick the user activates it; value is shown on the right.
    bool button(const char* label, const char* help = nullptr, const char* value = nullptr);
    // Select, left or right flips it; true when flipped.
    bool toggle(const char* label, bool& value, const char* help = nullptr);
    // Left and right step it; past either end it wraps to the other.
    bool sliderInt(const char* label, int& value, int min, int max, int step, const char* format,
                   const char* help = nullptr);
    // Left and right step it; it stops at either end.
    bool sliderFloat(const char* label, float& value, float min, float max, float step,
                     const char* format, const char* help = nullptr);
    // Left steps back, right or select forward, both wrapping. An index outside
    // the table shows and steps from the first name. True when the index changed.
    bool choice(const char* label, int& index, const char* const* names, int count,
                const char* help = nullptr);
    // Select or right opens the page (from the next tick on).
    void link(const char* label, PageFn page, const char* help = nullptr);
    void header(const char* text);  // empty text: a separator line
    void info(const char* label, const char* value);
    // A header, then "<prefix> Red", "<prefix> Green", "<prefix> Blue", each 0..255.
    void colourRgb(const char* headerText, const char* rowPrefix, int& r, int& g, int& b);
    // A destructive action's button: the first activation arms a 3 s window, in
    // which the label reads "<label> (press again)"; activating it inside that
    // window returns true (run the action now). deadline is owned by the action.
    bool confirmButton(const char* label, double& deadline, const char* help = nullptr);
};

struct PageEntry {
    PageFn page;
    int selected;   // among selectable rows
    int scrollTop;  // index over all rows of the first visible row
};

// Two-step confirmation on its own: true when the action should run now.
bool pressAgain(double& deadline, double now);
bool pressAgainArmed(double deadline, double now);

// --- Driver -----------------------------------------------------------------

// What the menu needs to know of this tick's input, gathered once at the edge.
enum MenuDirection { MenuUp = 0, MenuDown = 1, MenuLeft = 2, MenuRight = 3 };
struct MenuInput {
    bool pressed[4];  // went down this tick, by MenuDirection
    bool held[4];
    bool select, back, fine;
    bool menuKeyPressed;
    bool lbHeld, rbHeld, lbPressed, rbPressed;
    bool padBPressed;
    bool freeCameraActive;
    bool sequenceMode;
};

// What a driver run asks of the modules around it.
struct MenuTickResult {
    bool keyboardClaimed;  // the menu was open: keep the keyboard from the game
    bool padExit;          // LB held + B with the menu closed and the camera on: leave every camera mode
    bool clearHighlight;   // the highlighted keyframe goes back to none
};

// Once at script start: the stack is the root page alone, the menu closed.
void menuSetUpWithRoot(PageFn root);
// The camera modes as they stand at the start of the tick.
struct MenuModes {
    bool freeCameraActive;
    bool sequenceMode;
};
// Once per tick: reads the input, runs the driver and keeps the keyboard from
// the game while the menu is open. The caller carries out the pad exit.
MenuTickResult menuTick(const MenuModes& modes);
// The driver itself, on an input snapshot; now is seconds since start.
MenuTickResult menuTickWith(const MenuInput& input, double now);

bool menuOpen();
bool menuVisible();  // mirror published at the start and end of each driver run
void closeMenu();
// Set by a page during its call; carried out after the page returns.
void menuPushPage(PageFn page);
void menuPopPage();
// What a page asked of the stack during its call, until the driver carries it
// out (page tests read these; runPage drops them first).
PageFn menuRequestedPush();
bool menuRequestedPop();
void menuDropPageRequests();
// The menu key (and the freeze key) are ignored while the clock is below this.
double menuKeyBlockedUntil();
void setMenuKeyBlockedUntil(double seconds);
const std::vector<PageEntry>& menuPageStack();

// A status message in the help box for 3 s (and on the overlay while the menu is closed).
void menuToast(const char* format, ...) QL_PRINTF(1, 2);
const char* menuStatusText();
double menuStatusExpiry();
const char* menuModeLine();  // "Mode: ..."

// printf into a new string, cut to 255 characters.
std::string formatText(const char* format, ...) QL_PRINTF(1, 2);
// "F1".."F24", "0".."9", "A".."Z", else "0x%02X"; eight results may be in use at once.
const char* keyName(int vk);
