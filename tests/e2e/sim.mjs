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

// Starts the game; resolves once the log shows `ready` (by default the server
// serving). settings: { Section: { Key: value } } merged over [Phone] Port.
export async function startSim({ settings = {}, port, seconds = 240, ready } = {}) {
  const exe = process.env.QUILLOW_SIM;
  if (!exe) throw new Error("QUILLOW_SIM must name QuillowSim.exe");
  port ??= await freePort();
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "quillow-phone-"));
  const stopFile = path.join(folder, "stop");
  const ini = { ...settings, Phone: { Port: port, ...(settings.Phone || {}) } };
  writeIni(path.join(folder, "Quillow.ini"), ini);
  const out = fs.openSync(path.join(folder, "sim.out"), "w");
  const child = spawn(
    "wine",
    [exe, "--folder", windowsPath(folder) + "\\", "--seconds", String(seconds), "--stop-file",
     windowsPath(stopFile)],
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
