#include "core/text_out.h"

#include <charconv>
#include <cmath>

void appendFixed(std::string& out, float v, int decimals) {
    char buffer[64];  // a float's fixed form is at most 39 digits, point, sign, decimals
    if (!std::isfinite(v)) v = 0;
    std::to_chars_result r =
        std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) {
        out += '0';
        return;
    }
    out.append(buffer, r.ptr);
}

void appendInt(std::string& out, long long v) {
    char buffer[24];
    std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, r.ptr);
}

const char* fileStepFailure(FileStep step) {
    switch (step) {
        case FileStepCreate: return "cannot create the temporary file";
        case FileStepWrite: return "cannot write the temporary file";
        case FileStepFlush: return "cannot flush the temporary file to the disk";
        case FileStepMove: return "cannot move the temporary file over it";
        default: return "unknown failure";
    }
}
