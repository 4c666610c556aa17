// The phone page (page.html beside this file), built into the plug-in as its
// UTF-8 bytes. The array has a terminating zero after phonePageLength bytes.
#pragma once

#include <cstddef>

extern const unsigned char phonePage[];
extern const size_t phonePageLength;
