// The menu's root page: the bottom of the page stack.
// Script fiber only; called by the menu driver.
#pragma once

struct MenuFrame;

void rootPage(MenuFrame& frame);
