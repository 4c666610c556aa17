// The product's version: the start line, both DLLs' version resources and the
// release package's name all read it from here. Plain macros, so that the
// resource compiler can include this file too.
#pragma once

#define QUILLOW_VERSION_MAJOR 0
#define QUILLOW_VERSION_MINOR 5
#define QUILLOW_VERSION_PATCH 0
#define QUILLOW_VERSION_TEXT "0.5.0"
#define QUILLOW_COPYRIGHT "Copyright (C) 2027 the Quillow developers"
