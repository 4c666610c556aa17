// The World & Scene page, linked from every layout of the root page, its Time &
// Weather and Auto Drive pages, and the world's rows on the camera's Misc page.
// Script fiber only; called by the menu driver.
#pragma once

struct MenuFrame;

void worldScenePage(MenuFrame& frame);
void timeWeatherPage(MenuFrame& frame);
void autoDrivePage(MenuFrame& frame);
// "Log World-Speed State", under Misc's "Debug" header.
void worldDebugRows(MenuFrame& frame);
