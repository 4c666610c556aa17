// A WebSocket client on a bare TCP socket, for what the `ws` package will not
// send: frames of any length form, mask or bits, in pieces of any size, and
// half requests. It checks every frame the server sends as RFC 6455 asks of a
// server: FIN set, no reserved bits, no mask, control frames of 125 bytes or
// less, the shortest length form.
import crypto from "node:crypto";
import net from "node:net";
import { sleep, waitUntil } from "./sim.mjs";

export const OP = { continuation: 0, text: 1, binary: 2, close: 8, ping: 9, pong: 10 };

// A client frame. lengthForm 7, 16 or 64 forces that form; length lies about
// the payload's size in the header (for over-long frames no one sends whole).
export function frame(opcode, payload = "", { mask = true, fin = true, rsv = 0, lengthForm,
                                              length } = {}) {
  const body = Buffer.isBuffer(payload) ? payload : Buffer.from(payload);
  const n = length ?? body.length;
  const form = lengthForm ?? (n <= 125 ? 7 : n <= 65535 ? 16 : 64);
  const head = [((fin ? 0x80 : 0) | (rsv << 4) | opcode) & 0xff];
  const maskBit = mask ? 0x80 : 0;
  if (form === 7) head.push(maskBit | n);
  else if (form === 16) head.push(maskBit | 126, (n >> 8) & 0xff, n & 0xff);
  else {
    head.push(maskBit | 127);
    const big = BigInt(n);
    for (let i = 7; i >= 0; i--) head.push(Number((big >> BigInt(8 * i)) & 0xffn));
  }
  if (!mask) return Buffer.concat([Buffer.from(head), body]);
  const key = crypto.randomBytes(4);
  const masked = Buffer.alloc(body.length);
  for (let i = 0; i < body.length; i++) masked[i] = body[i] ^ key[i % 4];
  return Buffer.concat([Buffer.from(head), key, masked]);
}

export class RawClient {
  constructor(port) {
    this.port = port;
    this.bytes = Buffer.alloc(0);
    this.closed = false;
    this.frames = [];
    this.problems = [];  // frames a server must not send
  }

  connect() {
    return new Promise((resolve, reject) => {
      this.socket = net.connect(this.port, "127.0.0.1", resolve);
      this.socket.once("error", (e) => { if (!this.socket.connecting) return; reject(e); });
      this.socket.on("error", () => {});
      this.socket.on("data", (d) => { this.bytes = Buffer.concat([this.bytes, d]); this.parse(); });
      this.socket.on("close", () => { this.closed = true; });
    });
  }

  write(data) {
    return new Promise((resolve) => this.socket.write(data, () => resolve()));
  }

  // Sends data in pieces of the given size, a little apart so they arrive apart.
  async writeInPieces(data, piece, gapMs = 1) {
    for (let at = 0; at < data.length; at += piece) {
      await this.write(data.subarray(at, at + piece));
      if (gapMs) await sleep(gapMs);
    }
  }

  // The upgrade, answered with 101 and the right accept key.
  async handshake({ host = `127.0.0.1:${this.port}`, origin } = {}) {
    await this.connect();
    const key = crypto.randomBytes(16).toString("base64");
    let request = `GET /ws HTTP/1.1\r\nHost: ${host}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n` +
      `Sec-WebSocket-Key: ${key}\r\nSec-WebSocket-Version: 13\r\n`;
    if (origin) request += `Origin: ${origin}\r\n`;
    this.upgrading = true;
    await this.write(request + "\r\n");
    const head = await this.readHead();
    const accept = crypto.createHash("sha1").update(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11")
      .digest("base64");
    if (!head.startsWith("HTTP/1.1 101 ") || !head.includes(`\r\nSec-WebSocket-Accept: ${accept}\r\n`))
      throw new Error("not upgraded: " + JSON.stringify(head));
    return head;
  }

  async readHead(ms = 5000) {
    await waitUntil(() => this.bytes.indexOf("\r\n\r\n") >= 0 || this.closed, ms, "an HTTP answer");
    const end = this.bytes.indexOf("\r\n\r\n");
    if (end < 0) return "";
    const head = this.bytes.subarray(0, end + 4).toString("latin1");
    this.bytes = this.bytes.subarray(end + 4);
    this.upgrading = false;
    this.parse();
    return head;
  }

  parse() {
    if (this.upgrading) return;
    for (;;) {
      const b = this.bytes;
      if (b.length < 2) return;
      const fin = b[0] & 0x80, rsv = b[0] & 0x70, opcode = b[0] & 0x0f;
      let n = b[1] & 0x7f, header = 2;
      if (n === 126) { if (b.length < 4) return; n = b.readUInt16BE(2); header = 4; }
      else if (n === 127) { if (b.length < 10) return; n = Number(b.readBigUInt64BE(2)); header = 10; }
      if (b.length < header + n) return;
      const payload = b.subarray(header, header + n);
      if (!fin || rsv || b[1] & 0x80) this.problems.push(`bits ${b[0].toString(16)} ${b[1].toString(16)}`);
      if (opcode >= 8 && n > 125) this.problems.push(`a control frame of ${n} bytes`);
      if ((header === 4 && n <= 125) || header === 10) this.problems.push(`length form ${header} for ${n}`);
      if (![OP.text, OP.close, OP.pong].includes(opcode)) this.problems.push(`opcode ${opcode}`);
      this.frames.push({ opcode, payload: Buffer.from(payload) });
      this.bytes = b.subarray(header + n);
    }
  }

  // The next frame of the opcode (others before it are kept), or throws.
  async next(opcode, ms = 3000) {
    const found = await waitUntil(() => this.frames.find((f) => f.opcode === opcode) || this.closed,
                                  ms, `a frame of opcode ${opcode}`);
    if (found === true) {
      const late = this.frames.find((f) => f.opcode === opcode);
      if (!late) throw new Error(`closed before a frame of opcode ${opcode} came`);
      this.frames.splice(this.frames.indexOf(late), 1);
      return late;
    }
    this.frames.splice(this.frames.indexOf(found), 1);
    return found;
  }

  // A ping answered with its own payload: everything sent before it was read.
  async roundTrip(payload = "rt-" + Math.random()) {
    await this.write(frame(OP.ping, payload));
    const pong = await this.next(OP.pong);
    if (pong.payload.toString() !== payload) throw new Error(`pong ${pong.payload} for ${payload}`);
  }

  async waitClosed(ms = 3000) {
    await waitUntil(() => this.closed, ms, "the server to close the connection");
  }

  destroy() { this.socket?.destroy(); }
}
