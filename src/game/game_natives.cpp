// Typed calls of the game's shared natives.
#include "game/game_natives.h"

#include <cstring>

enum : uint64_t {
    kSetEntityVisible = 0x37B27ED0E86B4B03ull,
    kFreezeEntity = 0x294E68AB82610485ull,
    kEntityModel = 0x6DEF2C9A2589560Cull,
    kSetTimeScale = 0xAF7AB7A9697D509Full,
    kDisplayHud = 0xE51744387071BD00ull,
    kFrameCounter = 0x030EFF3E882056A7ull,
    kFrameTime = 0xEB31C3C7A18DFDD6ull,
    kRenderedCamPosition = 0x13D4BE90ACAD1FDAull,
};

void setEntityVisible(EntityHandle entity, bool visible) {
    nativeBegin(kSetEntityVisible);
    nativePushHandle(entity);
    nativePushBool(visible);
    nativeInvoke();
}

void freezeEntityPosition(EntityHandle entity, bool frozen) {
    nativeBegin(kFreezeEntity);
    nativePushHandle(entity);
    nativePushBool(frozen);
    nativeInvoke();
}

uint64_t entityModel(EntityHandle entity) {
    nativeBegin(kEntityModel);
    nativePushHandle(entity);
    uint64_t model;
    memcpy(&model, nativeInvoke().bytes, sizeof model);
    return model;
}

void setGameTimeScale(float scale) {
    nativeBegin(kSetTimeScale);
    nativePushFloat(scale);
    nativeInvoke();
}

void displayGameHud(bool shown) {
    nativeBegin(kDisplayHud);
    nativePushBool(shown);
    nativeInvoke();
}

int32_t gameFrameCount() {
    nativeBegin(kFrameCounter);
    return resultInt(nativeInvoke());
}

float gameFrameTime() {
    nativeBegin(kFrameTime);
    return resultFloat(nativeInvoke());
}

Vector3 renderedCameraPosition() {
    nativeBegin(kRenderedCamPosition);
    return resultVector(nativeInvoke());
}
