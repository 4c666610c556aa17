// Numbers and platform outcomes written into text, the same on every machine:
// the C locale's forms, whatever the process's locale.
#pragma once

#include <string>

#include "core/platform.h"

// "%.Nf" as the C locale prints it; a value that is not finite as 0.
void appendFixed(std::string& out, float v, int decimals);
void appendInt(std::string& out, long long v);
// What failed at a step of a whole-file replace, for the log.
const char* fileStepFailure(FileStep step);
