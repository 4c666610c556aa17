// The phone driving the game's camera, end to end: the page in Chromium on a
// stand-in WebXR streams a walking, turning phone into the plug-in in the sim;
// the view the game renders moves and turns with it, holds while HOLD is down,
// stays put on Recenter, and a take recorded with the page's button is saved
// as a sequence file that plays back along the recorded path.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { fakeXr, launchBrowser } from "./fake_xr.mjs";
import { sleep, startSim, VK, waitUntil } from "./sim.mjs";

let sim, browser, page;

before(async () => {
  sim = await startSim({ camera: true, settings: { Phone: { Scale: 2 } } });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  if (sim?.alive()) await sim.stop();
});

const stat = () => page.locator("#stat").textContent();
const waitStat = (check, what) => waitUntil(async () => check(await stat()), 5000, what);
const wrap = (a) => ((a % 360) + 540) % 360 - 180;
const flat = (a, b) => Math.hypot(b.x - a.x, b.y - a.y);

// The phone goes from one pose to another in `frames` XR frames, 16 ms
// apart on its own clock: z ahead (WebXR -Z), yaw turning left, in degrees.
async function walk(from, to, frames = 60) {
  await page.evaluate(async ({ from, to, frames }) => {
    for (let i = 1; i <= frames; i++) {
      const u = i / frames;
      const z = from.z + (to.z - from.z) * u, yaw = (from.yaw + (to.yaw - from.yaw) * u) * Math.PI / 360;
      window.__step(performance.now(), { p: { x: 0, y: 1.4, z }, q: { x: 0, y: Math.sin(yaw), z: 0, w: Math.cos(yaw) } });
      await new Promise((resolve) => setTimeout(resolve, 16));
    }
  }, { from, to, frames });
  await sleep(400);  // past the hold-back, and the game has drawn it
}

test("the phone drives the camera, HOLD holds, Recenter keeps the view and a take plays back", async () => {
  await sim.press(VK.F1, VK.RIGHT, VK.F1);  // Free Camera from the menu
  await waitUntil(() => sim.view()?.script, 10000, "the free camera");

  page = await browser.newPage();
  await page.addInitScript(fakeXr);
  await page.goto(`http://localhost:${sim.port}/`);
  await page.click("#start");
  await page.locator("#ui").waitFor({ state: "visible" });
  await waitStat((s) => s === "Live", "the camera up");

  // Half a metre ahead and 30 degrees to the left: twice as far in the game.
  await walk({ z: 0, yaw: 0 }, { z: 0, yaw: 0 }, 10);
  const c0 = sim.view();
  await walk({ z: 0, yaw: 0 }, { z: -0.5, yaw: 30 });
  const c1 = sim.view();
  assert.ok(Math.abs(flat(c0, c1) - 1.0) < 0.1, `moved ${flat(c0, c1)} m`);
  assert.ok(Math.abs(wrap(c1.yaw - c0.yaw - 30)) < 1.5, `turned ${c1.yaw - c0.yaw}`);
  assert.ok(Math.abs(c1.z - c0.z) < 0.02, "no climb");
  assert.ok(await page.locator("#dot.on").count(), "the page says the phone drives");
  await waitUntil(() => /phone: \d+ poses\/s, 100% tracked/.test(sim.log()), 5000, "the poses counted");

  // HOLD: the phone walks and turns on, the camera stays; released, it goes
  // on from the held view.
  const box = await page.locator("#hold").boundingBox();
  await page.mouse.move(box.x + 10, box.y + 10);
  await page.mouse.down();
  await waitStat((s) => s === "Holding: move freely, release to continue", "holding");
  await walk({ z: -0.5, yaw: 30 }, { z: -1.0, yaw: 60 });
  const c2 = sim.view();
  assert.ok(flat(c1, c2) < 0.01 && Math.abs(wrap(c2.yaw - c1.yaw)) < 0.1, "held");
  await page.mouse.up();
  await waitStat((s) => s === "Live", "released");
  await walk({ z: -1.0, yaw: 60 }, { z: -1.2, yaw: 70 }, 30);
  const c3 = sim.view();
  assert.ok(Math.abs(wrap(c3.yaw - c2.yaw - 10)) < 1.5, `turned ${c3.yaw - c2.yaw} after the hold`);
  assert.ok(Math.abs(flat(c2, c3) - 0.4) < 0.06, `moved ${flat(c2, c3)} m after the hold`);

  // Recenter: the plug-in says so and the view does not jump.
  await page.click("#cal");
  await waitStat((s) => s.endsWith("  ·  Recentered"), "the recentre message");
  await walk({ z: -1.2, yaw: 70 }, { z: -1.2, yaw: 70 }, 10);
  const c4 = sim.view();
  assert.ok(flat(c3, c4) < 0.01 && Math.abs(wrap(c4.yaw - c3.yaw)) < 0.1, "the view stayed");
  assert.match(sim.log(), /phone: Recentered/);

  // A take: REC on the page while the phone walks on, then stopped.
  await page.click("#rec");
  await waitStat((s) => s.startsWith("REC  0:0"), "recording");
  assert.ok(await page.locator("#rec.on").count(), "the record button shows the square");
  assert.ok(await page.locator("#stat.rec").count(), "the recording style");
  await walk({ z: -1.2, yaw: 70 }, { z: -2.2, yaw: 70 }, 90);
  const c5 = sim.view();
  await page.click("#rec");
  await waitStat((s) => /  ·  Saved Phone take 1: \d+\.\d s, \d+ keyframes$/.test(s), "the take saved");
  assert.ok(!(await page.locator("#rec.on").count()));
  const file = path.join(sim.folder, "Quillow_Sequences", "Phone take 1.json");
  const take = JSON.parse(fs.readFileSync(file, "utf8"));
  assert.equal(take.name, "Phone take 1");
  assert.ok(take.poses.length >= 30, `${take.poses.length} keyframes`);
  const first = take.poses[0], last = take.poses[take.poses.length - 1];
  assert.ok(Math.abs(flat(first, c4)) < 0.05, "the take starts where the camera was");
  assert.ok(Math.abs(flat(last, c5)) < 0.05, "and ends where it went");

  // The take plays back in Camera Sequence mode: the view goes the way it was recorded.
  await page.click("#exit");  // the phone lets go of the camera
  await sim.press(VK.F1, VK.RIGHT, VK.F1, VK.O, VK.P);
  await waitUntil(() => flat(sim.view(), last) < 0.05, 10000, "the playback to reach the take's end");
  const played = sim.views().filter((v) => v.script && flat(v, first) < 2.5 && flat(v, last) < 2.5);
  assert.ok(played.some((v) => flat(v, first) > 0.5 && flat(v, last) > 0.5), "on the way between");
  await page.close();
});
