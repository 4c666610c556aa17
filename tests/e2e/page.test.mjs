// The phone page in Chromium (Debian's, driven by playwright-core), loaded from
// the plug-in in the sim: it connects, shows the status the plug-in sends,
// starts AR on a stand-in WebXR of our own, sends a P message per XR frame and
// the buttons' messages, and says so when the game goes away.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { fakeXr, launchBrowser } from "./fake_xr.mjs";
import { startSim, waitUntil } from "./sim.mjs";

let sim, browser;

before(async () => {
  sim = await startSim({ settings: { Phone: { Scale: 5, LevelHorizon: 1, MoveMode: 1 } } });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  if (sim?.alive()) await sim.stop();
});

const sent = (page) => page.evaluate(() => window.__sent.splice(0));

test("without WebXR the start button says how to open the page", async () => {
  const page = await browser.newPage();
  await page.addInitScript(() => { Object.defineProperty(navigator, "xr", { value: undefined }); });
  await page.goto(`http://localhost:${sim.port}/`);
  await page.click("#start");
  await waitUntil(async () => (await page.locator("#note").textContent()) !== "", 3000, "the note");
  assert.equal(await page.locator("#note").textContent(),
               `WebXR is not available. Open this page in Chrome as http://localhost:${sim.port} ` +
               "(through adb reverse) so Chrome treats it as secure.");
  assert.ok(await page.locator("#start").isEnabled());
  await page.close();
});

const TAKEN_OVER = "Another phone took over \u2014 tap to take it back";
const hconn = (page) => page.locator("#hconn").textContent();
const replacements = () => (sim.log().match(/phone: \S+ replaced \S+/g) || []).length;

test("two open pages do not fight: the one replaced waits for a tap to take it back", async () => {
  const a = await browser.newPage(), b = await browser.newPage();
  await a.goto(`http://localhost:${sim.port}/`);
  await waitUntil(async () => (await hconn(a)) === "Connected to Quillow", 5000, "page A connected");
  const before = replacements();
  await b.goto(`http://localhost:${sim.port}/`);
  await waitUntil(async () => (await hconn(b)) === "Connected to Quillow", 5000, "page B connected");
  await waitUntil(async () => (await hconn(a)) === TAKEN_OVER, 5000, "page A told it was replaced");
  // Three seconds later (three of the old reconnects) nothing has changed.
  await a.waitForTimeout(3000);
  assert.equal(await hconn(a), TAKEN_OVER);
  assert.equal(await hconn(b), "Connected to Quillow");
  assert.equal(replacements() - before, 1, "one replacement, no fight");
  assert.ok(!(await a.locator("#hdot.on").count()));

  // A tap on A takes the phone back; now B waits.
  await a.click("#conn");
  await waitUntil(async () => (await hconn(a)) === "Connected to Quillow", 5000, "page A back");
  await waitUntil(async () => (await hconn(b)) === TAKEN_OVER, 5000, "page B told it was replaced");
  await b.waitForTimeout(2000);
  assert.equal(await hconn(b), TAKEN_OVER);
  assert.equal(replacements() - before, 2);
  await a.close();
  await b.close();
});

test("a freshly loaded page connects at once, beside Chromium's own spare connections", async () => {
  for (let i = 0; i < 6; i++) {
    const context = await browser.newContext();  // nothing cached, sockets of its own
    const page = await context.newPage();
    const start = Date.now();
    await page.goto(`http://localhost:${sim.port}/`);
    await waitUntil(async () => (await hconn(page)) === "Connected to Quillow", 5000, "the page connected");
    const took = Date.now() - start;
    assert.ok(took < 1000, `load ${i + 1} connected after ${took} ms`);
    await context.close();
  }
});

test("the page connects, shows the plug-in's status, streams poses and sends its buttons", async () => {
  const page = await browser.newPage();
  await page.addInitScript(fakeXr);
  await page.goto(`http://localhost:${sim.port}/`);
  assert.equal(await page.title(), "Quillow");
  await page.waitForFunction(() => document.getElementById("hconn").textContent === "Connected to Quillow");
  assert.ok(await page.locator("#hdot.on").isVisible());

  await page.click("#start");
  await page.locator("#ui").waitFor({ state: "visible" });
  assert.ok(await page.locator("#home").isHidden());
  const stat = page.locator("#stat");
  await page.waitForFunction(() => document.getElementById("stat").textContent ===
                             "Turn on Free Camera or Camera Sequence in the game");
  // The status says scale 5, level horizon on and aim only (the settings in Quillow.ini).
  assert.equal(await page.locator("#move").textContent(), "Aim only");
  assert.ok(await page.locator("button.scale[data-v='5'].sel").count() === 1);
  assert.ok(await page.locator("button.scale").first().isHidden(), "no scale while aiming only");
  assert.ok(await page.locator("#level.sel").count() === 1);
  assert.equal(await page.locator("#fovv").textContent(), "50°");
  assert.ok(!(await page.locator("#dot.on").count()), "the phone does not drive yet");

  // One P message per XR frame with a pose, none without.
  await sent(page);
  const pose = { p: { x: 0.1, y: 1.25, z: -0.3 }, q: { x: 0.1, y: -0.2, z: 0, w: 0.97468 } };
  await page.evaluate((pose) => window.__step(1000.5, pose), pose);
  await page.evaluate((pose) => window.__step(1016.25, { ...pose, emulated: true }), pose);
  await page.evaluate(() => window.__step(1033, null));
  assert.deepEqual(await sent(page), [
    "P 1000.50 0.1000 1.2500 -0.3000 0.10000 -0.20000 0.00000 0.97468 1",
    "P 1016.25 0.1000 1.2500 -0.3000 0.10000 -0.20000 0.00000 0.97468 0",
  ]);
  // Tracking lost for more than half a second shows the warning.
  await page.evaluate(() => window.__step(1600, null));
  assert.match(await stat.textContent(), /  ·  AR tracking lost: aim the phone at the room/);
  await page.evaluate((pose) => window.__step(1616, pose), pose);
  assert.doesNotMatch(await stat.textContent(), /tracking lost/);

  await sent(page);
  await page.click("#level");
  await page.click("#move");
  await page.click("#rec");
  await page.click("#cal");
  await page.locator("#fov").fill("62.5");
  const box = await page.locator("#hold").boundingBox();
  await page.mouse.move(box.x + 10, box.y + 10);
  await page.mouse.down();
  assert.ok(await page.locator("#hold.held").count() === 1);
  await page.mouse.up();
  assert.deepEqual(await sent(page), ["L 0", "M 0", "R", "C", "F 62.5", "H 1", "H 0"]);
  assert.equal(await page.locator("#fovv").textContent(), "63°");
  await page.waitForTimeout(500);  // statuses with fov 50 come meanwhile
  assert.equal(await page.locator("#fov").inputValue(), "62.5", "a touched slider stays");

  await page.click("#exit");
  await page.locator("#home").waitFor({ state: "visible" });
  assert.deepEqual((await sent(page)).filter((m) => !m.startsWith("P")), ["Z"]);

  // The game goes away: the page says so, and keeps trying.
  await sim.stop();
  await page.waitForFunction(() => document.getElementById("hconn").textContent ===
                             "Not connected: is the game running with Quillow?", null, { timeout: 10000 });
  assert.ok(!(await page.locator("#hdot.on").count()));
  await page.close();
});
