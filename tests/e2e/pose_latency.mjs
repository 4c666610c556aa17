// A measurement, not a test (./quillow bench --phone runs it): how long a pose
// a phone sends takes to reach the camera the game renders. A node client
// streams 60 poses a second into the plug-in in the sim, the phone standing
// still but for a 5 cm step sideways every 400 ms; the sim logs the view it
// renders each frame with the wall-clock time. A step has arrived when the
// view has moved the whole 5 cm: the expected time is the hold-back plus up to
// one script tick (and one frame of the game's own).
import { RawClient, frame, OP } from "./raw.mjs";
import { sleep, startSim, VK, waitUntil } from "./sim.mjs";

const STEPS = 60, STEP_FRAMES = 24, STEP_M = 0.05, HOLD_BACK_MS = 50, FRAME_MS = 1000 / 60;

const clock = () => performance.timeOrigin + performance.now();
const flat = (a, b) => Math.hypot(b.x - a.x, b.y - a.y);

const sim = await startSim({ camera: true, settings: { Phone: { StreamBufferMs: HOLD_BACK_MS } } });
await sim.press(VK.F1, VK.RIGHT, VK.F1);  // Free Camera from the menu
await waitUntil(() => sim.view()?.script, 10000, "the free camera");
const phone = new RawClient(sim.port);
await phone.handshake();
phone.socket.setNoDelay(true);

const steps = [];
const start = clock();
let x = 0;
for (let i = 0; i < 120 + STEPS * STEP_FRAMES; i++) {
  while (clock() < start + i * FRAME_MS) await sleep(1);
  if (i >= 120 && (i - 120) % STEP_FRAMES === 0) {
    x += STEP_M;
    steps.push({ sentMs: clock() });
  }
  const t = 1000 + i * FRAME_MS;
  await phone.write(frame(OP.text, `P ${t.toFixed(2)} ${x.toFixed(4)} 1.4000 0.0000 0.00000 0.00000 0.00000 1.00000 1`));
}
await sleep(500);
const views = sim.views();
const latencies = [];
for (const step of steps) {
  const before = views.filter((v) => v.ms < step.sentMs).pop();
  const reached = views.find((v) => v.ms >= step.sentMs && flat(before, v) >= STEP_M - 0.0005);
  if (before && reached) latencies.push(reached.ms - step.sentMs);
}
phone.destroy();
await sim.stop();

latencies.sort((a, b) => a - b);
const at = (q) => latencies[Math.min(latencies.length - 1, Math.floor(q * latencies.length))];
const bound = HOLD_BACK_MS + FRAME_MS;
console.log(`pose to rendered camera, ${latencies.length} of ${steps.length} steps seen: ` +
            `median ${at(0.5).toFixed(1)} ms, p90 ${at(0.9).toFixed(1)} ms, p99 ${at(0.99).toFixed(1)} ms, ` +
            `min ${latencies[0].toFixed(1)} ms, max ${latencies[latencies.length - 1].toFixed(1)} ms`);
console.log(`within the hold-back plus one tick (${bound.toFixed(1)} ms): ` +
            `${latencies.filter((l) => l <= bound).length} of ${latencies.length}`);
