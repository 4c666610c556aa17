// Settings values as read from "Quillow.ini": any text of up to 63 characters
// converts without undefined behaviour to a value the variable can hold and
// that writes back within its 64-byte text.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "app/settings_table.h"
#include "core/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char text[64];
    size_t n = size < sizeof text - 1 ? size : sizeof text - 1;
    memcpy(text, data, n);
    text[n] = 0;

    float f = parseSettingFloat(text);
    if (!std::isfinite(f)) __builtin_trap();
    int i = parseSettingInt(text);
    bool b = parseSettingBool(text);

    const SettingEntry* table = quillowSettingsTable();
    for (int row = 0; row < kSettingCount; row++) {
        SettingEntry entry = table[row];
        float fv = f;
        int iv = i;
        bool bv = b;
        entry.variable = entry.type == SettingType::Float ? (void*)&fv
                         : entry.type == SettingType::Int ? (void*)&iv
                                                          : (void*)&bv;
        char out[64];
        formatSetting(entry, out, sizeof out);
        if (strlen(out) >= sizeof out) __builtin_trap();
    }
    return 0;
}
