// The script: start-up once, then one tick per game frame. Script fiber only.
#pragma once

// Never returns; registered with the scheduler at library load.
void scriptMain();

// One tick's steps without the wait (the benchmarks time it).
void runScriptTick();
