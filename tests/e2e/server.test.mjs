// The phone server in the plug-in, running in the sim, against the useful part
// of the Autobahn catalogue: every length form, pieces down to one byte, masked
// and unmasked frames, pings around fragments, reserved bits and opcodes,
// over-long frames, half requests, silent clients, replacement, close frames
// and a thousand connects and drops. After each the server still answers, and
// every frame it sent passes the checks of `ws` and of our raw client.
import assert from "node:assert/strict";
import fs from "node:fs";
import net from "node:net";
import { after, before, describe, test } from "node:test";
import WebSocket from "ws";
import { OP, RawClient, frame } from "./raw.mjs";
import { sleep, startSim, waitUntil } from "./sim.mjs";

const PAGE = fs.readFileSync(new URL("../../src/phone/page.html", import.meta.url));
let sim;
const opened = [];

before(async () => {
  sim = await startSim({ settings: { Phone: { Scale: 2.5, LevelHorizon: 1 } } });
});

after(async () => {
  for (const c of opened) c.destroy?.() ?? c.terminate?.();
  const problems = opened.flatMap((c) => c.problems ?? []);
  assert.deepEqual(problems, [], "frames a server must not send");
  assert.ok(sim.alive(), "the game is still running");
  await sim.stop();
});

async function raw() {
  const c = new RawClient(sim.port);
  opened.push(c);
  return c;
}

// A `ws` client: it fails on any frame a server must not send ("error").
function wsClient({ origin, host = "127.0.0.1" } = {}) {
  const socket = new WebSocket(`ws://${host}:${sim.port}/ws`, origin ? { origin } : {});
  const client = { socket, statuses: [], errors: [], closed: null };
  socket.on("message", (data, isBinary) => client.statuses.push(isBinary ? "binary" : data.toString()));
  // ws refuses, with a WS_ERR_ code, any frame a server must not send.
  socket.on("error", (e) => { if (String(e.code).startsWith("WS_ERR_")) client.errors.push(e.message); });
  socket.on("close", (code) => { client.closed = code; });
  client.opened = new Promise((resolve, reject) => {
    socket.once("open", resolve);
    socket.once("unexpected-response", (req, res) => reject(new Error(`HTTP ${res.statusCode}`)));
    socket.once("error", reject);
  });
  opened.push({ terminate: () => socket.terminate(), get problems() { return client.errors; } });
  return client;
}

// The server works for a normal phone: it connects and hears the status.
async function aPhoneStillConnects() {
  const phone = wsClient({ origin: `http://127.0.0.1:${sim.port}` });
  await phone.opened;
  await waitUntil(() => phone.statuses.length > 0, 3000, "a status message");
  phone.socket.close();
  return JSON.parse(phone.statuses[0]);
}

function request(text) {
  return new Promise((resolve) => {
    const chunks = [];
    const socket = net.connect(sim.port, "127.0.0.1", () => socket.write(text));
    socket.on("data", (d) => chunks.push(d));
    socket.on("error", () => {});
    socket.on("close", () => resolve(Buffer.concat(chunks)));
  });
}

describe("HTTP", () => {
  test("the page is served whole from its three paths, anything else is 404", async () => {
    for (const path of ["/", "/?from=phone", "/index.html"]) {
      const answer = await request(`GET ${path} HTTP/1.1\r\nHost: localhost:${sim.port}\r\n\r\n`);
      const head = answer.subarray(0, answer.indexOf("\r\n\r\n") + 4).toString();
      assert.equal(head, "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n" +
        `Content-Length: ${PAGE.length}\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n`, path);
      assert.ok(answer.subarray(head.length).equals(PAGE), `${path} gives page.html byte for byte`);
    }
    for (const path of ["/index.html?x=1", "/favicon.ico", "/ws"]) {
      const answer = await request(`GET ${path} HTTP/1.1\r\nHost: localhost:${sim.port}\r\n\r\n`);
      assert.equal(answer.toString(), "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", path);
    }
  });

  test("a page of another site cannot open the WebSocket, nor a name that resolves here", async () => {
    const fromSite = wsClient({ origin: "http://evil.example" });
    await assert.rejects(fromSite.opened, /HTTP 403/);
    const rebound = await request(`GET / HTTP/1.1\r\nHost: attacker.example:${sim.port}\r\n\r\n`);
    assert.match(rebound.toString(), /^HTTP\/1\.1 403 Forbidden\r\n/);
    const local = wsClient({ origin: `http://localhost:${sim.port}`, host: "localhost" });
    await local.opened;
    local.socket.close();
  });

  test("a head larger than 16 KiB is judged by what arrived", async () => {
    const answer = await request(`GET / HTTP/1.1\r\nHost: localhost:${sim.port}\r\nX-Padding: ` +
                                 "a".repeat(20000) + "\r\n\r\n");
    assert.match(answer.toString("latin1", 0, 20), /^HTTP\/1\.1 200 OK/);
  });
});

describe("WebSocket", () => {
  test("the status arrives at once, then five times a second, from the settings in use", async () => {
    const phone = wsClient({ origin: `http://127.0.0.1:${sim.port}` });
    await phone.opened;
    await waitUntil(() => phone.statuses.length >= 6, 3000, "six status messages");
    const status = JSON.parse(phone.statuses[0]);
    assert.deepEqual(Object.keys(status), ["cam", "drive", "rec", "recT", "fov", "scale", "hold",
                                           "lockRoll", "move", "msg"]);
    assert.deepEqual(status, { cam: 0, drive: 0, rec: 0, recT: 0, fov: 50, scale: 2.5, hold: 0,
                               lockRoll: 1, move: 0, msg: "" });
    phone.socket.close();
  });

  test("text frames of every length form, masked or not, in pieces down to one byte", async () => {
    const c = await raw();
    await c.handshake();
    const texts = ["", "C", "x".repeat(125), "y".repeat(126), "z".repeat(65535), "w".repeat(65536),
                   "v".repeat(200000)];
    for (const mask of [true, false])
      for (const t of texts) await c.write(frame(OP.text, t, { mask }));
    await c.write(frame(OP.text, "S 5", { lengthForm: 64 }));  // a short text in the long forms
    await c.write(frame(OP.text, "S 5", { lengthForm: 16 }));
    await c.roundTrip();
    for (const piece of [1, 2, 3, 7]) {
      const stream = Buffer.concat([frame(OP.text, "H 0"), frame(OP.text, "q".repeat(300)),
                                    frame(OP.ping, `piece ${piece}`)]);
      await c.writeInPieces(stream, piece, piece === 1 ? 2 : 1);
      assert.equal((await c.next(OP.pong)).payload.toString(), `piece ${piece}`);
    }
    assert.ok(!c.closed);
  });

  test("pings of 0 to 125 bytes are answered with their payload, also between fragments", async () => {
    const c = await raw();
    await c.handshake();
    for (let n = 0; n <= 125; n++) {
      const payload = Buffer.alloc(n, n & 0xff);
      await c.write(frame(OP.ping, payload, { mask: n % 2 === 0 }));
      assert.ok((await c.next(OP.pong)).payload.equals(payload), `a ${n}-byte ping`);
    }
    await c.write(frame(OP.text, "first ", { fin: false }));
    await c.write(frame(OP.ping, "between"));
    await c.write(frame(OP.continuation, "last"));
    assert.equal((await c.next(OP.pong)).payload.toString(), "between");
    await c.roundTrip();
  });

  test("reserved bits and opcodes are passed over and the client stays", async () => {
    const c = await raw();
    await c.handshake();
    for (const rsv of [1, 2, 4, 7]) await c.write(frame(OP.text, "rsv", { rsv }));
    for (const opcode of [2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15]) await c.write(frame(opcode, "odd"));
    await c.roundTrip();
  });

  test("a 1 MiB frame is taken; one byte more, a 2^63 length or a long ping drop the client", async () => {
    const c = await raw();
    await c.handshake();
    await c.write(frame(OP.text, Buffer.alloc(1048576, 0x41)));
    await c.roundTrip();
    const cases = [
      ["1 MiB and a byte", frame(OP.text, "", { length: 1048577 })],
      ["2^63 bytes", frame(OP.text, "", { length: 2n ** 63n, lengthForm: 64 })],
      ["2^64 - 1 bytes", frame(OP.text, "", { length: 2n ** 64n - 1n, lengthForm: 64 })],
      ["a 126-byte ping", frame(OP.ping, "p".repeat(126))],
    ];
    for (const [name, bytes] of cases) {
      const d = await raw();
      await d.handshake();
      await d.write(bytes);
      await d.waitClosed();
      assert.ok(d.closed, name);
    }
    await aPhoneStillConnects();
  });

  test("a close frame ends the connection without a close frame back", async () => {
    const phone = wsClient({ origin: `http://127.0.0.1:${sim.port}` });
    await phone.opened;
    phone.socket.close(1000);
    await waitUntil(() => phone.closed !== null, 3000, "the close");
    assert.equal(phone.closed, 1006, "the server closed the socket, it sent no close frame");
  });

  test("a second phone replaces the first at once", async () => {
    const first = wsClient({ origin: `http://127.0.0.1:${sim.port}` });
    await first.opened;
    await waitUntil(() => first.statuses.length > 0, 3000, "the first phone's status");
    const second = wsClient({ origin: `http://127.0.0.1:${sim.port}` });
    await second.opened;
    await waitUntil(() => first.closed !== null, 1000, "the first phone to be dropped");
    await waitUntil(() => second.statuses.length > 0, 1000, "the second phone's status");
    second.socket.close();
  });
});

describe("faults", () => {
  test("half a request, or none, is closed without an answer after 2 s", async () => {
    const cases = [
      ["nothing sent", ""],
      ["half a request", `GET /ws HTTP/1.1\r\nHost: localhost:${sim.port}\r\nSec-WebSocket-Key: abc\r\n`],
    ];
    for (const [name, text] of cases) {
      const c = await raw();
      await c.connect();
      const start = Date.now();
      if (text) await c.write(text);
      await c.waitClosed(6000);
      const took = Date.now() - start;
      assert.equal(c.bytes.length, 0, `${name}: no answer`);
      assert.ok(took > 1500 && took < 5000, `${name}: closed after ${took} ms`);
    }
    // A request that trickles in a byte at a time has 2 s in all, not 2 s a byte.
    const slow = await raw();
    await slow.connect();
    const start = Date.now();
    const text = `GET / HTTP/1.1\r\nHost: localhost:${sim.port}\r\n` + "X: y\r\n".repeat(100);
    for (let i = 0; i < text.length && !slow.closed; i++) {
      await slow.write(text[i]);
      await sleep(100);
    }
    assert.ok(slow.closed && Date.now() - start < 5000, "a slow request is cut off");
    await aPhoneStillConnects();
  });

  test("a client that stops reading is dropped instead of holding the server", async () => {
    const flood = await raw();
    await flood.handshake();
    flood.socket.pause();  // reads nothing more: the pongs pile up on the server's side
    const pings = Buffer.concat(Array.from({ length: 2000 }, () => frame(OP.ping, "f".repeat(125))));
    const end = Date.now() + 30000;
    while (!flood.closed && Date.now() < end) {
      if (flood.socket.writableLength < 1 << 20) flood.socket.write(pings);
      await sleep(5);
    }
    flood.socket.resume();
    await flood.waitClosed(10000);
    await aPhoneStillConnects();
  });

  test("a thousand connects and drops leak nothing and a phone connects afterwards", async () => {
    const filesBefore = sim.openFiles();
    // Each hangs up at once, silent, mid-request or just upgraded; the next
    // comes when the server has closed this one (the backlog is 4 deep).
    for (let i = 0; i < 1000; i++) {
      await new Promise((resolve) => {
        const s = net.connect(sim.port, "127.0.0.1", () => {
          if (i % 3 === 1) s.write("GET / HT");
          if (i % 3 === 2) s.write(`GET /ws HTTP/1.1\r\nHost: localhost:${sim.port}\r\nSec-WebSocket-Key: k\r\n\r\n`);
          s.end();
        });
        s.resume();
        s.on("error", resolve);
        s.on("close", resolve);
      });
    }
    const status = await aPhoneStillConnects();
    assert.equal(status.cam, 0);
    await sleep(500);
    const filesAfter = sim.openFiles();
    assert.ok(filesAfter - filesBefore < 20, `open files went from ${filesBefore} to ${filesAfter}`);
    assert.ok(sim.alive());
  });
});
