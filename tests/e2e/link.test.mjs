// The phone link under real conditions, seen in the camera the game renders:
// a node client streams a walking phone at 60 poses a second into the plug-in
// in the sim while other sockets trickle in requests a byte a second, while
// the phone's clock jumps, and while it presses its record button over and over.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { OP, RawClient, frame } from "./raw.mjs";
import { sleep, startSim, VK, waitUntil } from "./sim.mjs";

const FRAME_MS = 1000 / 60;
const flat = (a, b) => Math.hypot(b.x - a.x, b.y - a.y);
let sim, phone, phoneMs = 1000, x = 0;
const opened = [];

before(async () => {
  sim = await startSim({ camera: true });
  await sim.press(VK.F1, VK.RIGHT, VK.F1);  // Free Camera from the menu
  await waitUntil(() => sim.view()?.script, 10000, "the free camera");
  phone = new RawClient(sim.port);
  opened.push(phone);
  await phone.handshake();
  phone.socket.setNoDelay(true);
});

after(async () => {
  for (const c of opened) c.destroy();
  assert.ok(sim.alive(), "the game is still running");
  await sim.stop();
});

const pose = (t, px) =>
  frame(OP.text, `P ${t.toFixed(2)} ${px.toFixed(4)} 1.4000 0.0000 0.00000 0.00000 0.00000 1.00000 1`);

// The phone walks `metres` along its x at 1 m/s, one pose per 60 Hz frame in
// real time; `each` runs between frames. Resolves once the camera has settled.
async function walk(metres, each = () => {}) {
  const frames = Math.round(Math.abs(metres) * 60);
  const start = performance.now();
  for (let i = 1; i <= frames; i++) {
    while (performance.now() < start + i * FRAME_MS) await sleep(1);
    phoneMs += FRAME_MS;
    x += metres / frames;
    await phone.write(pose(phoneMs, x));
    each(i);
  }
  // Standing still past the hold-back: the last step shows.
  for (let i = 0; i < 30; i++) {
    await sleep(FRAME_MS);
    phoneMs += FRAME_MS;
    await phone.write(pose(phoneMs, x));
  }
  await sleep(200);
}

// The camera's path over the views rendered since `from` (a view's ms).
function pathSince(fromMs) {
  const views = sim.views().filter((v) => v.ms >= fromMs);
  let length = 0;
  for (let i = 1; i < views.length; i++) length += flat(views[i - 1], views[i]);
  return { length, moved: flat(views[0], views[views.length - 1]) };
}

test("a streaming phone beside sockets that send a byte a second: the camera walks the whole way", async () => {
  await walk(0.2);  // the phone drives the camera
  assert.ok(sim.view().script);
  // Slow requests, each a byte a second, started apart: each would have held
  // the server for 2 s, and the camera with it.
  let trickling = true;
  const slow = [];
  for (let i = 0; i < 6; i++) {
    const c = new RawClient(sim.port);
    opened.push(c);
    await c.connect();
    slow.push(c);
    (async () => {
      const text = `GET / HTTP/1.1\r\nHost: localhost:${sim.port}\r\n` + "X: y\r\n".repeat(20);
      for (let at = 0; trickling && !c.closed && at < text.length; at++) {
        await c.write(text[at]);
        await sleep(1000);
      }
    })();
    await sleep(300);
  }
  const startMs = Date.now();
  await walk(3);
  trickling = false;
  const { length, moved } = pathSince(startMs);
  assert.ok(Math.abs(moved - 3) < 0.15, `the camera moved ${moved.toFixed(3)} m of the 3 m walked`);
  assert.ok(Math.abs(length - 3) < 0.15, `its path was ${length.toFixed(3)} m long`);
  for (const c of slow) c.destroy();
});

test("one pose from the far future does not block the poses after it", async () => {
  await walk(0.1);
  for (const t of ["1e300", (phoneMs + 5000).toFixed(2)]) {
    await phone.write(frame(OP.text, `P ${t} ${x.toFixed(4)} 1.4000 0.0000 0.00000 0.00000 0.00000 1.00000 1`));
    const startMs = Date.now();
    await walk(1);
    const { moved } = pathSince(startMs);
    assert.ok(Math.abs(moved - 1) < 0.05, `after t = ${t} the camera moved ${moved.toFixed(3)} m of 1 m`);
  }
});

test("the record button pressed every 40 ms starts a take at most every 2 s", async () => {
  const folder = path.join(sim.folder, "Quillow_Sequences");
  const takes = () => (fs.existsSync(folder) ? fs.readdirSync(folder) : []).filter((f) => f.startsWith("Phone take"));
  const before = takes().length;
  const end = Date.now() + 7000;
  let presses = 0;
  while (Date.now() < end) {
    await phone.write(frame(OP.text, "R"));
    presses++;
    await sleep(40);
  }
  // An odd count leaves one recording: stop it (after the 2 s it is a stop).
  await sleep(500);
  const status = () => JSON.parse(phone.frames.filter((f) => f.opcode === OP.text).pop().payload);
  if (status().rec) await phone.write(frame(OP.text, "R"));
  await waitUntil(() => !status().rec, 3000, "no take recording");
  const saved = takes().length - before;
  assert.ok(presses > 100, `${presses} presses`);
  assert.ok(saved >= 1 && saved <= 5, `${saved} take files in 7 s`);
  const lines = sim.log().split("\n").filter((l) => l.includes("phone: Too soon for another take"));
  assert.ok(lines.length <= 10, `${lines.length} lines of "Too soon"`);
});
