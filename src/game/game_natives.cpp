// Typed calls of the game's shared natives.
#include "game/game_natives.h"

#include <cstring>

enum : uint64_t {
    kPlayerCharacter = 0x6471F11FF69D8A77ull,
    kPlayerVehicle = 0xE5D157829F6B52FEull,
    kEntityExists = 0xD1F0E9882BD42914ull,
    kEntityPosition = 0x6C660BB25792A0F9ull,
    kEntityOffsetToWorld = 0x4F1ED7B7E7660CD7ull,
    kWorldToEntityOffset = 0xD3651963B68394E5ull,
    kSetEntityVisible = 0x37B27ED0E86B4B03ull,
    kFreezeEntity = 0x294E68AB82610485ull,
    kEntityModel = 0x6DEF2C9A2589560Cull,
    kSetTimeScale = 0xAF7AB7A9697D509Full,
    kDisplayHud = 0xE51744387071BD00ull,
    kFrameCounter = 0x030EFF3E882056A7ull,
    kFrameTime = 0xEB31C3C7A18DFDD6ull,
    kRenderedCamPosition = 0x13D4BE90ACAD1FDAull,
    kGameCamPosition = 0xF467A691A6ACDFDFull,
    kGameCamRotation = 0xA7D6A859FDAD2D4Aull,
};

EntityHandle playerCharacter() {
    nativeBegin(kPlayerCharacter);
    return resultHandle(nativeInvoke());
}

EntityHandle playerVehicle() {
    EntityHandle character = playerCharacter();
    if (character.isNone()) return EntityHandle{};
    nativeBegin(kPlayerVehicle);
    nativePushHandle(character);
    nativePushInt(0);
    return resultHandle(nativeInvoke());
}

bool entityExists(EntityHandle entity) {
    if (entity.isNone()) return false;
    nativeBegin(kEntityExists);
    nativePushHandle(entity);
    return resultBool(nativeInvoke());
}

bool sameEntity(EntityHandle a, EntityHandle b) { return a.low == b.low && a.high == b.high; }

Vector3 entityPosition(EntityHandle entity) {
    nativeBegin(kEntityPosition);
    nativePushHandle(entity);
    nativePushInt(1);
    return resultVector(nativeInvoke());
}

Vector3 entityOffsetToWorld(EntityHandle entity, Vector3 offset) {
    nativeBegin(kEntityOffsetToWorld);
    nativePushHandle(entity);
    nativePushVector(offset);
    return resultVector(nativeInvoke());
}

Vector3 worldToEntityOffset(EntityHandle entity, Vector3 position) {
    nativeBegin(kWorldToEntityOffset);
    nativePushHandle(entity);
    nativePushVector(position);
    return resultVector(nativeInvoke());
}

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

Vector3 gameCameraPosition() {
    nativeBegin(kGameCamPosition);
    return resultVector(nativeInvoke());
}

Vector3 gameCameraRotationRaw() {
    nativeBegin(kGameCamRotation);
    nativePushInt(2);  // rotation order
    return resultVector(nativeInvoke());
}
