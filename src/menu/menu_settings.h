// Menu placement and palette, bound to [UI] of "Quillow.ini".
#pragma once

struct UiSettings {
    float menuPosX = 0.025f;  // left edge, fraction of the screen width
    float menuPosY = 0.07f;   // top edge, fraction of the screen height
    float menuScale = 1.0f;
    int accentR = 60, accentG = 200, accentB = 220;
    int bgR = 17, bgG = 19, bgB = 24;
    int textR = 205, textG = 210, textB = 218;
    int selR = 30, selG = 80, selB = 95;
    int selTextR = 240, selTextG = 245, selTextB = 250;
};
extern UiSettings uiSettings;
