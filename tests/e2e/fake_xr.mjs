// The browser side of the phone tests: Debian's Chromium driven by
// playwright-core, and a stand-in WebXR of our own that the tests step.
import { execFileSync } from "node:child_process";
import { chromium } from "playwright-core";

// WebXR as the page uses it: a session whose frames the test steps with
// __step(time, pose), and every message the page sends kept in __sent.
export function fakeXr() {
  window.__sent = [];
  const send = WebSocket.prototype.send;
  WebSocket.prototype.send = function (message) {
    window.__sent.push(String(message));
    return send.call(this, message);
  };
  class Session extends EventTarget {
    constructor() { super(); this.renderState = {}; this.callbacks = []; }
    updateRenderState(state) { Object.assign(this.renderState, state); }
    async requestReferenceSpace() { return (window.__space = new EventTarget()); }
    requestAnimationFrame(callback) { this.callbacks.push(callback); return this.callbacks.length; }
    async end() { this.dispatchEvent(new Event("end")); }
  }
  window.XRWebGLLayer = class { constructor() { this.framebuffer = null; } };
  Object.defineProperty(navigator, "xr", {
    configurable: true,
    value: {
      isSessionSupported: async (mode) => mode === "immersive-ar",
      requestSession: async () => (window.__session = new Session()),
    },
  });
  window.__step = (t, pose) => {
    const session = window.__session;
    const callbacks = session.callbacks;
    session.callbacks = [];
    const viewer = pose && { emulatedPosition: !!pose.emulated,
                             transform: { position: pose.p, orientation: pose.q } };
    for (const callback of callbacks) callback(t, { session, getViewerPose: () => viewer });
  };
}

function chromiumPath() {
  if (process.env.QUILLOW_CHROMIUM) return process.env.QUILLOW_CHROMIUM;
  return execFileSync("sh", ["-c", "command -v chromium || command -v chromium-browser"])
    .toString().trim();
}

export function launchBrowser() {
  return chromium.launch({
    executablePath: chromiumPath(),
    // Nothing but loopback is reachable here; Chromium's own traffic would only fail.
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
  });
}
