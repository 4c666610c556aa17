// The phone server in the plug-in, running in the sim, against the useful part
// of the Autobahn catalogue: every length form, pieces down to one byte, masked
// and unmasked frames, pings around fragments, reserved bits and opcodes,
// over-long frames, half requests, silent clients, replacement, close frames
// and a thousand connects and drops. After each the server still answers, and
// every frame it sent passes the checks of `ws` and of our raw client.
import assert from "node:assert/strict";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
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

function request(text, host = "127.0.0.1") {
  return new Promise((resolve) => {
    const chunks = [];
    const socket = net.connect(sim.port, host, () => socket.write(text));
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

  test("HEAD gets the headers alone, other methods 405", async () => {
    const head = await request(`HEAD / HTTP/1.1\r\nHost: localhost:${sim.port}\r\n\r\n`);
    assert.equal(head.toString(), "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n" +
      `Content-Length: ${PAGE.length}\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n`);
    for (const method of ["POST", "PUT", "DELETE", "OPTIONS"]) {
      const answer = await request(`${method} / HTTP/1.1\r\nHost: localhost:${sim.port}\r\nContent-Length: 0\r\n\r\n`);
      assert.equal(answer.toString(), "HTTP/1.1 405 Method Not Allowed\r\nAllow: GET, HEAD\r\n" +
        "Content-Length: 0\r\nConnection: close\r\n\r\n", method);
    }
  });

  test("200 page loads at once are all answered with the whole page", async () => {
    const start = Date.now();
    const answers = await Promise.all(Array.from({ length: 200 }, () =>
      request(`GET / HTTP/1.1\r\nHost: localhost:${sim.port}\r\n\r\n`)));
    const whole = answers.filter((a) => a.length > PAGE.length && a.subarray(a.length - PAGE.length).equals(PAGE));
    assert.equal(whole.length, 200, `${whole.length} of 200 whole pages`);
    assert.ok(Date.now() - start < 20000, `took ${Date.now() - start} ms`);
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

  test("a close frame is answered with a close echoing its code, then the socket closes", async () => {
    const phone = wsClient({ origin: `http://127.0.0.1:${sim.port}` });
    await phone.opened;
    phone.socket.close(1000);
    await waitUntil(() => phone.closed !== null, 3000, "the close");
    assert.equal(phone.closed, 1000, "ws heard our close frame, not an abnormal closure");
    // Every code a client may send comes back as it was; a bad one is a protocol error.
    const cases = [
      ["1000", Buffer.from([0x03, 0xe8]), Buffer.from([0x03, 0xe8])],
      ["1001 with a reason", Buffer.from([0x03, 0xe9, 0x62, 0x79, 0x65]), Buffer.from([0x03, 0xe9])],
      ["4321", Buffer.from([0x10, 0xe1]), Buffer.from([0x10, 0xe1])],
      ["no code", Buffer.alloc(0), Buffer.alloc(0)],
      ["1005, which no one may send", Buffer.from([0x03, 0xed]), Buffer.from([0x03, 0xea])],
    ];
    for (const [name, payload, echoed] of cases) {
      const c = await raw();
      await c.handshake();
      await c.write(frame(OP.close, payload));
      const close = await c.next(OP.close);
      assert.ok(close.payload.equals(echoed), `${name}: ${close.payload.toString("hex")}`);
      await c.waitClosed();
    }
  });

  test("a text that is not UTF-8 fails the connection with 1007", async () => {
    for (const bytes of [[0x43, 0x20, 0xff], [0xc0, 0xaf], [0xed, 0xa0, 0x80]]) {
      const c = await raw();
      await c.handshake();
      await c.write(frame(OP.text, Buffer.from(bytes)));
      const close = await c.next(OP.close);
      assert.equal(close.payload.readUInt16BE(0), 1007, Buffer.from(bytes).toString("hex"));
      await c.waitClosed();
    }
    await aPhoneStillConnects();
  });

  test("a message in fragments is one message, with pings between them", async () => {
    const c = await raw();
    await c.handshake();
    const scaleOf = async (value) => {
      await waitUntil(() => c.frames.some((f) => f.opcode === OP.text &&
                                              JSON.parse(f.payload).scale === value), 3000,
                      `the status to say scale ${value}`);
    };
    // "S 7.5" in two frames, then in three with a ping between.
    await c.write(Buffer.concat([frame(OP.text, "S ", { fin: false }), frame(OP.continuation, "7.5")]));
    await scaleOf(7.5);
    await c.write(frame(OP.text, "S", { fin: false }));
    await c.write(frame(OP.continuation, " 3", { fin: false }));
    await c.roundTrip("between fragments");
    await c.write(frame(OP.continuation, ".5"));
    await scaleOf(3.5);
    await c.write(frame(OP.text, "S 2.5"));
    await scaleOf(2.5);
    // A continuation with no message before it is a protocol error.
    await c.write(frame(OP.continuation, "stray"));
    assert.equal((await c.next(OP.close)).payload.readUInt16BE(0), 1002);
    await c.waitClosed();
  });

  test("frames sent in the handshake's own packet are the start of the stream", async () => {
    const c = await raw();
    await c.connect();
    const key = "dGhlIHNhbXBsZSBub25jZQ==";
    c.upgrading = true;
    await c.write(Buffer.concat([
      Buffer.from(`GET /ws HTTP/1.1\r\nHost: 127.0.0.1:${sim.port}\r\nUpgrade: websocket\r\n` +
                  `Connection: Upgrade\r\nSec-WebSocket-Key: ${key}\r\nSec-WebSocket-Version: 13\r\n\r\n`),
      frame(OP.text, "S 6"), frame(OP.ping, "in the handshake"),
    ]));
    assert.match(await c.readHead(), /^HTTP\/1\.1 101 /);
    assert.equal((await c.next(OP.pong)).payload.toString(), "in the handshake");
    await waitUntil(() => c.frames.some((f) => f.opcode === OP.text && JSON.parse(f.payload).scale === 6),
                    3000, "the status to say scale 6");
    await c.write(frame(OP.text, "S 2.5"));
    await c.roundTrip();
  });

  test("a second phone replaces the first at once, which is told so and logged", async () => {
    const first = wsClient({ origin: `http://127.0.0.1:${sim.port}` });
    await first.opened;
    await waitUntil(() => first.statuses.length > 0, 3000, "the first phone's status");
    const second = wsClient({ origin: `http://127.0.0.1:${sim.port}` });
    await second.opened;
    await waitUntil(() => first.closed !== null, 1000, "the first phone to be dropped");
    assert.equal(first.closed, 4001, "replaced by another phone");
    await waitUntil(() => second.statuses.length > 0, 1000, "the second phone's status");
    second.socket.close();
    await waitUntil(() => second.closed !== null, 3000, "the second phone's close");
    const log = sim.log();
    assert.match(log, /phone: connected from 127\.0\.0\.1\r?\n/);
    assert.match(log, /phone: 127\.0\.0\.1 replaced 127\.0\.0\.1\r?\n/);
    assert.match(log, /phone: 127\.0\.0\.1 left \(it closed\)/);
  });

  test("localhost is served on ::1 as well as on 127.0.0.1, under the same Host rules", async () => {
    const over6 = new WebSocket(`ws://[::1]:${sim.port}/ws`, { origin: `http://[::1]:${sim.port}` });
    await new Promise((resolve, reject) => { over6.once("open", resolve); over6.once("error", reject); });
    over6.close();
    const page = await request(`GET / HTTP/1.1\r\nHost: localhost:${sim.port}\r\n\r\n`, "::1");
    assert.match(page.toString("latin1", 0, 20), /^HTTP\/1\.1 200 OK/);
    const rebound = await request(`GET / HTTP/1.1\r\nHost: attacker.example:${sim.port}\r\n\r\n`, "::1");
    assert.match(rebound.toString(), /^HTTP\/1\.1 403 Forbidden\r\n/);
    const fromSite = new WebSocket(`ws://[::1]:${sim.port}/ws`, { origin: "http://evil.example" });
    await assert.rejects(new Promise((resolve, reject) => {
      fromSite.once("open", resolve);
      fromSite.once("unexpected-response", (req, res) => reject(new Error(`HTTP ${res.statusCode}`)));
      fromSite.once("error", reject);
    }), /HTTP 403/);
    // And by name, whichever address the resolver gives first.
    const byName = new WebSocket(`ws://localhost:${sim.port}/ws`, { origin: `http://localhost:${sim.port}` });
    await new Promise((resolve, reject) => { byName.once("open", resolve); byName.once("error", reject); });
    byName.close();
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

  test("sockets that send a byte a second never hold up the phone's socket", async () => {
    const phone = await raw();
    await phone.handshake();
    // Slow requests, each a byte a second, started a little apart, and one
    // that sends nothing: each would have held the server for 2 s.
    const slow = [];
    let sending = true;
    for (let i = 0; i < 8; i++) {
      const c = await raw();
      await c.connect();
      slow.push(c);
      if (i > 0) (async () => {
        const text = `GET / HTTP/1.1\r\nHost: localhost:${sim.port}\r\n` + "X: y\r\n".repeat(10);
        for (let at = 0; sending && !c.closed && at < text.length; at++) {
          await c.write(text[at]);
          await sleep(1000);
        }
      })();
      await sleep(120);
    }
    // The phone's pings over 5 s: each answered within a few select waits.
    const waits = [];
    const end = Date.now() + 5000;
    while (Date.now() < end) {
      const sent = Date.now();
      await phone.roundTrip();
      waits.push(Date.now() - sent);
      await sleep(16);
    }
    sending = false;
    waits.sort((a, b) => a - b);
    const worst = waits[waits.length - 1];
    assert.ok(waits.length > 100, `${waits.length} round trips`);
    assert.ok(worst < 250, `the slowest round trip took ${worst} ms (median ${waits[waits.length >> 1]} ms)`);
    for (const c of slow) c.destroy();
  });

  test("a phone that sends the same message over and over fills neither log nor screen", async () => {
    const c = await raw();
    await c.handshake();
    // The log as UTF-8: the count's sign is not ASCII.
    const log = () => fs.readFileSync(path.join(sim.folder, "Quillow.log"), "utf8");
    const linesBefore = log().split("\n").length;
    const end = Date.now() + 3000;
    let sent = 0;
    while (Date.now() < end) {
      await c.write(Buffer.concat(Array.from({ length: 10 }, () => frame(OP.text, "C"))));
      sent += 10;
      await sleep(5);
    }
    await c.roundTrip();
    await sleep(2600);  // the folded count is written once the repeats stop
    const lines = log().split("\n").slice(linesBefore - 1);
    const recentred = lines.filter((l) => l.includes("phone: Recentered"));
    assert.ok(sent > 1000, `${sent} sent`);
    assert.ok(recentred.length <= 4, recentred.join("\n"));
    const counted = recentred.map((l) => /\(\u00d7(\d+)\)/.exec(l)).filter(Boolean).map((m) => Number(m[1]));
    // Every one the game took is in a count (a full control queue drops some).
    assert.ok(counted.length >= 1 && counted.reduce((a, b) => a + b, 0) > 100, recentred.join("\n"));
    const status = JSON.parse(c.frames.filter((f) => f.opcode === OP.text).pop().payload);
    assert.match(status.msg, /^Recentered \(\u00d7\d+\)$/);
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
    // comes when the server has closed this one.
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

test("over Wi-Fi, the page asked for by the PC's name says which address to open", async () => {
  const wifi = await startSim({ settings: { Phone: { AllowNetwork: 1 } } });
  try {
    assert.match(wifi.log(), new RegExp(`phone: serving http://localhost:${wifi.port} \\(and on the local network\\)`));
    const answer = await new Promise((resolve) => {
      const chunks = [];
      const socket = net.connect(wifi.port, "127.0.0.1", () =>
        socket.write(`GET / HTTP/1.1\r\nHost: gamepc:${wifi.port}\r\n\r\n`));
      socket.on("data", (d) => chunks.push(d));
      socket.on("error", () => {});
      socket.on("close", () => resolve(Buffer.concat(chunks).toString("utf8")));
    });
    const [head, body] = answer.split("\r\n\r\n");
    assert.match(head, /^HTTP\/1\.1 403 Forbidden\r\nContent-Type: text\/html; charset=utf-8\r\n/);
    assert.match(head, new RegExp(`Content-Length: ${Buffer.byteLength(body)}\r\n`));
    const line = /<body[^>]*>(.*)<\/body>/.exec(body)?.[1] ?? "";
    assert.match(line, /^Quillow: open this page by the PC's IP address, not its name/);
    // The addresses are this machine's own, each with the port.
    const mine = Object.values(os.networkInterfaces()).flat()
      .filter((a) => a.family === "IPv4" && !a.internal).map((a) => a.address);
    const named = [...line.matchAll(/http:\/\/([\d.]+):(\d+)/g)];
    for (const [, address, port] of named) {
      assert.equal(Number(port), wifi.port);
      assert.ok(mine.includes(address), `${address} is not one of ${mine}`);
    }
    if (mine.length) assert.ok(named.length > 0, line);
    // By its address the page is served, on both families.
    for (const [host, connectTo] of [[`127.0.0.1:${wifi.port}`, "127.0.0.1"], [`[::1]:${wifi.port}`, "::1"]]) {
      const page = await new Promise((resolve) => {
        const chunks = [];
        const socket = net.connect(wifi.port, connectTo, () =>
          socket.write(`GET / HTTP/1.1\r\nHost: ${host}\r\n\r\n`));
        socket.on("data", (d) => chunks.push(d));
        socket.on("error", () => {});
        socket.on("close", () => resolve(Buffer.concat(chunks).toString("latin1", 0, 15)));
      });
      assert.equal(page, "HTTP/1.1 200 OK", host);
    }
  } finally {
    await wifi.stop();
  }
});
