// Plug-in entry and script scheduler: the VISE exports, the per-frame callback
// that resumes the script fiber, scriptWait and the keyboard-handler registry.
// Everything here runs on the host's frame thread.
#pragma once

#include <cstdint>

#include "game/vise_api.h"
#include "game/vise_host.h"

#if defined(_WIN32)
#define QL_EXPORT __declspec(dllexport)
#else
#define QL_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
QL_EXPORT int32_t vise_plugin_init(const ViseHostApi* api, VisePluginInfo* info) noexcept;
QL_EXPORT void vise_plugin_shutdown(const ViseHostApi* api) noexcept;
}

// The frame callback handed to the host.
void onHostFrame(void* hostContext);

// Suspends the script until the next frame (0) or until ms have passed.
// Outside the script fiber it only sets the wake time.
void scriptWait(uint32_t ms);

typedef void (*ScriptFunction)();
void setScriptMain(ScriptFunction script);
void clearScriptMain();
// The script's release step: run on the script fiber at shutdown, while the
// host still runs natives, to give the game back what the script holds in it.
void setScriptRelease(ScriptFunction release);

typedef void (*KeyboardHandler)(uint32_t vk, uint16_t repeats, uint8_t scanCode, bool isExtended,
                                bool isWithAlt, bool wasDownBefore, bool isUpNow);
constexpr int kKeyboardHandlerSlots = 8;
void addKeyboardHandler(KeyboardHandler handler);
void removeKeyboardHandler(KeyboardHandler handler);


constexpr uint32_t kShimVersion = 0x010100;
inline uint32_t shimVersion() { return kShimVersion; }
