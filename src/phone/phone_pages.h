// The Phone Camera page: how to connect the phone, its status, takes,
// recentring and the [Phone] settings. Script fiber only; called by the menu
// driver.
#pragma once

struct MenuFrame;

void phoneCameraPage(MenuFrame& frame);
