// The script: start-up once, then one tick per game frame. Script fiber only.
#pragma once


// Never returns; registered with the scheduler at library load.
void scriptMain();

// One tick's steps without the wait (the benchmarks time it).
void runScriptTick();
// The reduced tick a render runs for each of its frames, without the wait.
void runRenderFrameSteps();

struct CameraContext;
// What the camera steps may know this tick of the menu, the world, the render
// and the phone, read as the tick's camera step runs.
CameraContext cameraContextNow();

// What start-up hands the lower layers about the higher ones: the settings
// table and each lower module's hooks struct (input thread, drawing, camera,
// sequences, clips, render), all filled here. Tests that run pages or ticks
// without start-up call it themselves.
void connectSubsystems();
