#pragma once
// <windows.h> for the platform layer's Windows files: without the min/max macros (they break
// std::min) and without the rarely used parts of the API.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
