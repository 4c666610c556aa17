// The simulated game with the real plug-in, for the phone tests: a fresh
// plug-in folder and a port of its own per game (other checkouts may run the
// sandbox on 8790 meanwhile), run in real time under Wine until stopped.
// QUILLOW_SIM names QuillowSim.exe; ctest sets it.
import { spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A port nobody listens on now (the game binds it a moment later).
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

const windowsPath = (p) => "Z:" + p.replaceAll("/", "\\");

function writeIni(file, sections) {
  let text = "";
  for (const [section, keys] of Object.entries(sections)) {
    text += `[${section}]\r\n`;
    for (const [key, value] of Object.entries(keys)) text += `${key}=${value}\r\n`;
  }
  fs.writeFileSync(file, text);
}

// Polls until check() is truthy; returns its value, or throws after ms.
export async function waitUntil(check, ms, what) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out after ${ms} ms waiting for ${what}`);
    await sleep(2);
  }
}

// Virtual-key codes the tests press in the game.
export const VK = { F1: 112, LEFT: 37, UP: 38, RIGHT: 39, DOWN: 40, RETURN: 13, BACK: 8, P: 80, O: 79 };

// One line of the game's camera log: the wall-clock time (Unix ms) and the view it rendered.
function cameraLine(line) {
  const [ms, x, y, z, pitch, roll, yaw, fov, script] = line.split(" ").map(Number);
  return { ms, x, y, z, pitch, roll, yaw, fov, script: script === 1 };
}

// Starts the game; resolves once the log shows `ready` (by default the server
// serving). settings: { Section: { Key: value } } merged over [Phone] Port.
// With camera: true the game takes keys from sim.press and logs its view for
// sim.views; args are more of the game's options.
export async function startSim({ settings = {}, port, seconds = 240, ready, camera = false,
                                 args = [] } = {}) {
  const exe = process.env.QUILLOW_SIM;
  if (!exe) throw new Error("QUILLOW_SIM must name QuillowSim.exe");
  port ??= await freePort();
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "quillow-phone-"));
  const stopFile = path.join(folder, "stop");
  const ini = { ...settings, Phone: { Port: port, ...(settings.Phone || {}) } };
  writeIni(path.join(folder, "Quillow.ini"), ini);
  const out = fs.openSync(path.join(folder, "sim.out"), "w");
  const keyFile = path.join(folder, "keys"), cameraLog = path.join(folder, "camera.log");
  const extra = camera ? ["--key-file", windowsPath(keyFile), "--camera-log", windowsPath(cameraLog)] : [];
  // setarch -R: no address-space randomisation, which now and then keeps Wine
  // from mapping its shared user data; setarch becomes wine, so the pid is wine's.
  const child = spawn(
    "setarch",
    [os.machine(), "-R", "wine", exe, "--folder", windowsPath(folder) + "\\", "--seconds",
     String(seconds), "--stop-file", windowsPath(stopFile), ...extra, ...args],
    { stdio: ["ignore", out, out] },
  );
  fs.closeSync(out);
  let exited = false;
  const exit = new Promise((resolve) => child.on("exit", (code) => { exited = true; resolve(code); }));
  const log = () => {
    try { return fs.readFileSync(path.join(folder, "Quillow.log"), "latin1"); } catch { return ""; }
  };
  const sim = {
    port, folder, pid: child.pid, log,
    alive: () => !exited,
    // Presses the keys one after another (10 frames apart); resolves once the
    // game has taken them in.
    async press(...keys) {
      fs.writeFileSync(keyFile + ".new", keys.join(" "));
      fs.renameSync(keyFile + ".new", keyFile);
      await waitUntil(() => !fs.existsSync(keyFile), 5000, "the game to take the keys");
      await sleep(keys.length * 10 * 17 + 100);
    },
    // Every view the game rendered so far, in frame order.
    views() {
      let text = "";
      try { text = fs.readFileSync(cameraLog, "latin1"); } catch { return []; }
      return text.split(/\r?\n/).filter((l) => l.endsWith(" 0") || l.endsWith(" 1")).map(cameraLine);
    },
    view() { const v = this.views(); return v[v.length - 1]; },
    // Open file descriptors of the game's process: a leaked socket keeps one.
    openFiles: () => fs.readdirSync(`/proc/${child.pid}/fd`).length,
    async stop() {
      fs.writeFileSync(stopFile, "");
      const timer = setTimeout(() => { if (!exited) child.kill("SIGKILL"); }, 20000);
      const code = await exit;
      clearTimeout(timer);
      fs.rmSync(folder, { recursive: true, force: true });
      return code;
    },
  };
  const readyText = ready ?? `phone: serving http://localhost:${port}`;
  try {
    await waitUntil(() => exited || log().includes(readyText), 90000, `"${readyText}" in the log`);
    if (exited) throw new Error("the game ended: " + fs.readFileSync(path.join(folder, "sim.out"), "latin1"));
  } catch (e) {
    await sim.stop().catch(() => {});
    throw e;
  }
  return sim;
}
