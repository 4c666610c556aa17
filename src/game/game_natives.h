// Typed calls of the game's natives that more than one subsystem makes: one
// function per native, so that each hash is written once. Script fiber only.
#pragma once

#include <cstdint>

#include "core/maths.h"
#include "game/natives.h"

// --- Entities --------------------------------------------------------------
void setEntityVisible(EntityHandle entity, bool visible);
void freezeEntityPosition(EntityHandle entity, bool frozen);
uint64_t entityModel(EntityHandle entity);  // the model's hash

// --- The world and the screen ----------------------------------------------
void setGameTimeScale(float scale);
void displayGameHud(bool shown);
int32_t gameFrameCount();   // frames the game has drawn; wraps
float gameFrameTime();      // seconds of the last frame, as the game gives it
Vector3 renderedCameraPosition();  // where the camera the game renders with is
