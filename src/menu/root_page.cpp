// A root page that shows one row of each widget kind, bound to variables of
// its own, until the camera pages take its place. Script fiber only.
#include "menu/root_page.h"

#include "menu/menu.h"

static struct {
    bool showGrid = true;
    int stepCount = 3;
    float blend = 0.5f;
    int flavour = 0;
    int red = 60, green = 200, blue = 220;
    double resetDeadline = 0;
} g_root;

static const char* const kFlavours[] = {"Plain", "Warm", "Cool"};

static void widgetsPage(MenuFrame& f) {
    f.subtitle = "Widgets";
    f.header("Values");
    f.sliderInt("Steps", g_root.stepCount, 0, 10, 1, "%d", "Whole steps; wraps at either end.");
    f.sliderFloat("Blend", g_root.blend, 0.0f, 1.0f, 0.05f, "%.2f",
                  "Stops at either end (Shift = 10x steps).");
    f.colourRgb("Colour", "Tint", g_root.red, g_root.green, g_root.blue);
    f.info("Steps x Blend", formatText("%.2f", g_root.stepCount * g_root.blend).c_str());
}

void rootPage(MenuFrame& f) {
    f.subtitle = "Main Menu";
    f.toggle("Show Grid", g_root.showGrid, "A switch.");
    f.choice("Flavour", g_root.flavour, kFlavours, 3, "One of three names.");
    f.header("");
    f.link("Widgets", widgetsPage, "Sliders, colours and an info row.");
    if (f.button("Say Hello", "Shows a status message.", keyName(0x48))) menuToast("Hello");
    if (f.confirmButton("Reset Values", g_root.resetDeadline, "Press twice to reset.")) {
        g_root.stepCount = 3;
        g_root.blend = 0.5f;
        g_root.flavour = 0;
        menuToast("Values reset");
    }
}
