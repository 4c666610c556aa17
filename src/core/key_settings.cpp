#include "core/key_settings.h"

KeySettings keySettings;
