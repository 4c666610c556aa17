// A measurement, not a test (./quillow bench --phone runs it): the game's CPU
// time while a phone streams 1,000 P messages a second, against the same time
// with the phone connected and silent. The difference, per message, is what the
// server thread costs under Wine, the system's socket calls included.
import fs from "node:fs";
import { RawClient, frame, OP } from "./raw.mjs";
import { sleep, startSim } from "./sim.mjs";

const SECONDS = 5, RATE = 1000;

function cpuSeconds(statFile) {
  try {
    const text = fs.readFileSync(statFile, "latin1");
    const fields = text.slice(text.lastIndexOf(")") + 2).split(" ");
    return (Number(fields[11]) + Number(fields[12])) / 100;
  } catch { return 0; }
}

// CPU seconds of the game, of each of its threads and of the wineserver (which
// does part of every socket call's work under Wine).
function cpuNow(sim) {
  const threads = {};
  for (const tid of fs.readdirSync(`/proc/${sim.pid}/task`))
    threads[tid] = cpuSeconds(`/proc/${sim.pid}/task/${tid}/stat`);
  const server = process.env.WINESERVER_PID;
  return { game: cpuSeconds(`/proc/${sim.pid}/stat`), threads,
           wineserver: server ? cpuSeconds(`/proc/${server}/stat`) : 0 };
}

async function measure(sim, send) {
  const before = cpuNow(sim);
  const start = performance.now();
  let sent = 0;
  while (performance.now() - start < SECONDS * 1000) {
    const due = Math.floor((performance.now() - start) * RATE / 1000);
    while (send && sent < due) { await send(sent); sent++; }
    await sleep(1);
  }
  const after = cpuNow(sim);
  const threads = {};
  for (const tid of Object.keys(after.threads)) threads[tid] = after.threads[tid] - (before.threads[tid] ?? 0);
  return { game: after.game - before.game, wineserver: after.wineserver - before.wineserver, threads, sent };
}

const sim = await startSim();
const phone = new RawClient(sim.port);
await phone.handshake();
phone.socket.setNoDelay(true);
await sleep(1000);
const idle = await measure(sim, null);
const streaming = await measure(sim, (i) => phone.write(frame(OP.text,
  `P ${(1000 + i).toFixed(2)} ${(i * 0.0005).toFixed(4)} 1.4000 -0.2500 0.01234 -0.52345 0.00321 0.85201 1`)));
await phone.roundTrip();  // every message was read by the server
// The server thread is the one whose time grew the most while the phone streamed.
const grown = Object.keys(streaming.threads)
  .map((tid) => ({ tid, extra: streaming.threads[tid] - (idle.threads[tid] ?? 0) }))
  .sort((a, b) => b.extra - a.extra)[0];
const extra = streaming.game - idle.game + streaming.wineserver - idle.wineserver;
const us = (seconds) => (seconds / streaming.sent * 1e6).toFixed(1);
console.log(`over ${SECONDS} s: idle with the phone connected, the game ${idle.game.toFixed(2)} s of CPU, ` +
            `the wineserver ${idle.wineserver.toFixed(2)} s`);
console.log(`streaming ${streaming.sent} P messages: the game ${streaming.game.toFixed(2)} s, ` +
            `the wineserver ${streaming.wineserver.toFixed(2)} s`);
console.log(`per message: ${us(extra)} us in all (${(extra / SECONDS * 100).toFixed(1)} % of a core ` +
            `at ${RATE} a second); the server thread alone ${us(grown.extra)} us`);
phone.destroy();
await sim.stop();
