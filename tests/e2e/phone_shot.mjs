// The picture of the Phone Camera page while a phone drives the camera: the
// sim opens the page with the free camera on (--shot FILE --phone-page) while
// a node client streams the poses of a phone walking ahead and turning.
// Usage: node phone_shot.mjs FILE.png (./quillow shot FILE.png --phone-page).
import fs from "node:fs";
import path from "node:path";
import { RawClient, frame, OP } from "./raw.mjs";
import { sleep, startSim } from "./sim.mjs";

const file = path.resolve(process.argv[2]);
const windowsPath = (p) => "Z:" + p.replaceAll("/", "\\");
fs.rmSync(file, { force: true });
const sim = await startSim({ args: ["--shot", windowsPath(file), "--phone-page", "--frames", "420"] });
const phone = new RawClient(sim.port);
await phone.handshake();
phone.socket.setNoDelay(true);
const start = performance.now();
for (let i = 0; sim.alive() && !fs.existsSync(file); i++) {
  while (performance.now() < start + i * 1000 / 60) await sleep(1);
  const s = i / 60, yaw = 0.3 * Math.sin(s / 2) / 2;
  await phone.write(frame(OP.text, `P ${(1000 + s * 1000).toFixed(2)} 0.0000 1.4000 ${(-0.4 * s).toFixed(4)} ` +
                                   `0.00000 ${Math.sin(yaw).toFixed(5)} 0.00000 ${Math.cos(yaw).toFixed(5)} 1`));
}
phone.destroy();
await sim.stop();
if (!fs.existsSync(file)) { console.error("no picture was written"); process.exit(1); }
console.log(`picture: ${file}`);
