// The Vehicle Clip pages: the clip list with recording and the sample rate,
// and one clip's replay settings. Script fiber only; called by the menu driver.
#pragma once

struct MenuFrame;

void vehicleClipPage(MenuFrame& f);
void clipPage(MenuFrame& f);
// The clip the list page opened the clip page for (-1 = none).
int selectedClip();
