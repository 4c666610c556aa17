// Typed calls of the game's natives that more than one subsystem makes: one
// function per native, so that each hash is written once. Script fiber only.
#pragma once

#include <cstdint>

#include "core/maths.h"
#include "game/natives.h"

// --- Entities --------------------------------------------------------------
EntityHandle playerCharacter();
EntityHandle playerVehicle();  // none on foot or without a player
bool entityExists(EntityHandle entity);  // false for none
bool sameEntity(EntityHandle a, EntityHandle b);
Vector3 entityPosition(EntityHandle entity);
Vector3 entityOffsetToWorld(EntityHandle entity, Vector3 offset);
Vector3 worldToEntityOffset(EntityHandle entity, Vector3 position);
void setEntityVisible(EntityHandle entity, bool visible);
void freezeEntityPosition(EntityHandle entity, bool frozen);
uint64_t entityModel(EntityHandle entity);  // the model's hash

// --- The world and the screen ----------------------------------------------
void setGameTimeScale(float scale);
void displayGameHud(bool shown);
int32_t gameFrameCount();   // frames the game has drawn; wraps
float gameFrameTime();      // seconds of the last frame, as the game gives it
Vector3 renderedCameraPosition();  // where the camera the game renders with is
// The game's own camera: position, and rotation (pitch, roll, yaw) as the game
// gives it, in the unit the rotation natives use.
Vector3 gameCameraPosition();
Vector3 gameCameraRotationRaw();
