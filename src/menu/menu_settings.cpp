#include "menu/menu_settings.h"

UiSettings uiSettings;
