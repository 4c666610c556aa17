// The Render to Images page: the render's options, what the render will make,
// and "Start Render". Script fiber only; called by the menu driver.
#pragma once

struct MenuFrame;

void renderToImagesPage(MenuFrame& f);
