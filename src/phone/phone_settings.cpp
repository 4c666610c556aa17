#include "phone/phone_settings.h"

PhoneSettings phoneSettings;
