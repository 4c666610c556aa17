#include "render/render_settings.h"

RenderSettings renderSettings;
