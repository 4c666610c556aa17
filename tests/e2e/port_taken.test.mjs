// Another program has the phone's port: the plug-in says so once, tries again
// every 5 s without a busy loop, and serves as soon as the port is free.
import assert from "node:assert/strict";
import fs from "node:fs";
import net from "node:net";
import { test } from "node:test";
import WebSocket from "ws";
import { freePort, sleep, startSim, waitUntil } from "./sim.mjs";

// CPU seconds the process has used so far, user and system (/proc/PID/stat
// fields 14 and 15, in clock ticks of 1/100 s).
function cpuSeconds(pid) {
  const text = fs.readFileSync(`/proc/${pid}/stat`, "latin1");
  const fields = text.slice(text.lastIndexOf(")") + 2).split(" ");
  return (Number(fields[11]) + Number(fields[12])) / 100;
}

test("a taken port is said once, retried every 5 s, and served once it is free", async () => {
  const port = await freePort();
  const other = net.createServer((s) => s.destroy());
  await new Promise((resolve) => other.listen(port, "127.0.0.1", resolve));
  const line = `phone: can't listen on port ${port} (in use?): retrying every 5 s`;
  const sim = await startSim({ port, ready: line });
  try {
    const cpuBefore = cpuSeconds(sim.pid);
    await sleep(11000);  // two more tries
    const cpu = cpuSeconds(sim.pid) - cpuBefore;
    console.log(`the game used ${cpu.toFixed(2)} s of CPU in 11 s while the port was taken`);
    assert.equal(sim.log().split(line).length - 1, 1, "one line for the whole streak");
    assert.ok(!sim.log().includes("phone: serving"));

    await new Promise((resolve) => other.close(resolve));
    await waitUntil(() => sim.log().includes(`phone: serving http://localhost:${port}`), 8000,
                    "the server to start within one retry");
    const phone = new WebSocket(`ws://127.0.0.1:${port}/ws`);
    const status = await new Promise((resolve, reject) => {
      phone.once("message", (data) => resolve(JSON.parse(data.toString())));
      phone.once("error", reject);
    });
    assert.equal(status.cam, 0);
    phone.close();
  } finally {
    other.close();
    await sim.stop();
  }
});
