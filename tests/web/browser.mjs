// Debian's Chromium, headless, driven through the DevTools protocol over a
// pipe (no port, no download), with the network shut off; and PNG decoding
// for its screenshots.
import { spawn } from 'child_process';
import fs from 'fs';
import os from 'os';
import path from 'path';
import zlib from 'zlib';

function findChromium() {
  for (const name of ['chromium', 'chromium-browser']) {
    for (const dir of (process.env.PATH || '').split(':')) {
      const file = path.join(dir, name);
      try {
        fs.accessSync(file, fs.constants.X_OK);
        return file;
      } catch {}
    }
  }
  throw new Error('no chromium on PATH (scripts/deps.sh installs it)');
}

export class Browser {
  // extraArgs: more switches for Chromium (such as --disable-webgl).
  static async launch(extraArgs = []) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'torvisk-chromium-'));
    const args = [
      '--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
      // Nothing resolves and nothing connects: a page that reached out would fail, and say so.
      '--host-resolver-rules=MAP * ~NOTFOUND', '--proxy-server=http://127.0.0.1:9', '--proxy-bypass-list=<-loopback>',
      '--remote-debugging-pipe', ...extraArgs, 'about:blank',
    ];
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    // A process group of its own, so that its helper processes go with it.
    const child = spawn(findChromium(), args, { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'], detached: true });
    let log = '';
    child.stderr.on('data', (d) => { log = (log + d).slice(-4000); });
    const b = new Browser(child, profile, () => log);
    await b.send('Target.setDiscoverTargets', { discover: true });
    return b;
  }

  constructor(child, profile, log) {
    this.child = child;
    this.profile = profile;
    this.log = log;
    this.nextId = 1;
    this.waiting = new Map();
    this.listeners = [];
    this.exited = new Promise((resolve) => child.on('exit', resolve));
    let pending = Buffer.alloc(0);
    child.stdio[4].on('data', (chunk) => {
      pending = Buffer.concat([pending, chunk]);
      let end;
      while ((end = pending.indexOf(0)) >= 0) {
        const message = JSON.parse(pending.subarray(0, end).toString('utf8'));
        pending = pending.subarray(end + 1);
        if (message.id && this.waiting.has(message.id)) {
          const { resolve, reject, method } = this.waiting.get(message.id);
          this.waiting.delete(message.id);
          if (message.error) reject(new Error(`${method}: ${message.error.message}`));
          else resolve(message.result);
        } else if (message.method) {
          for (const l of this.listeners) l(message);
        }
      }
    });
    child.on('exit', (code) => {
      for (const { reject, method } of this.waiting.values())
        reject(new Error(`chromium exited (${code}) during ${method}: ${this.log()}`));
      this.waiting.clear();
    });
  }

  send(method, params = {}, sessionId) {
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.waiting.set(id, { resolve, reject, method });
      this.child.stdio[3].write(JSON.stringify(message) + '\0');
    });
  }

  on(listener) {
    this.listeners.push(listener);
    return () => { this.listeners = this.listeners.filter((l) => l !== listener); };
  }

  async newPage(width, height) {
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    const page = new Page(this, sessionId, targetId);
    await page.start(width, height);
    return page;
  }

  async close() {
    try {
      await Promise.race([this.send('Browser.close'), this.exited]);
    } catch {}
    if (this.child.exitCode === null) this.child.kill('SIGKILL');
    await this.exited;
    try {
      process.kill(-this.child.pid, 'SIGKILL');
    } catch {}  // none left
    // A helper may still be letting go of its files in the profile.
    fs.rmSync(this.profile, { recursive: true, force: true, maxRetries: 20, retryDelay: 50 });
  }
}

export class Page {
  constructor(browser, sessionId, targetId) {
    this.browser = browser;
    this.sessionId = sessionId;
    this.targetId = targetId;
    this.errors = [];     // console errors and uncaught exceptions
    this.requests = [];   // every URL the page asked for
    this.events = [];
    this.off = browser.on((m) => {
      if (m.sessionId !== sessionId) return;
      const p = m.params;
      if (m.method === 'Runtime.consoleAPICalled' && (p.type === 'error' || p.type === 'assert'))
        this.errors.push(`console.${p.type}: ` + p.args.map((a) => a.value ?? a.description).join(' '));
      else if (m.method === 'Runtime.exceptionThrown')
        this.errors.push('exception: ' + (p.exceptionDetails.exception?.description || p.exceptionDetails.text));
      else if (m.method === 'Log.entryAdded' && p.entry.level === 'error')
        this.errors.push(`log: ${p.entry.text} ${p.entry.url || ''}`);
      else if (m.method === 'Network.requestWillBeSent')
        this.requests.push(p.request.url);
      this.events.push(m);
    });
  }

  send(method, params) { return this.browser.send(method, params, this.sessionId); }

  async start(width, height) {
    for (const domain of ['Page', 'Runtime', 'Log', 'Network']) await this.send(`${domain}.enable`);
    await this.send('Network.emulateNetworkConditions', { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
    await this.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile: false });
  }

  // Resolves with the first event of that method that passes test.
  next(method, test = () => true) {
    return new Promise((resolve) => {
      const off = this.browser.on((m) => {
        if (m.sessionId === this.sessionId && m.method === method && test(m.params)) {
          off();
          resolve(m.params);
        }
      });
    });
  }

  async open(url) {
    const loaded = this.next('Page.loadEventFired');
    const r = await this.send('Page.navigate', { url });
    if (r.errorText) throw new Error(`cannot open ${url}: ${r.errorText}`);
    await loaded;
  }

  async eval(expression) {
    const r = await this.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
    if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.exception?.description || r.exceptionDetails.text}`);
    return r.result.value;
  }

  async screenshot() {
    const { data } = await this.send('Page.captureScreenshot', { format: 'png' });
    return decodePng(Buffer.from(data, 'base64'));
  }

  async mouse(type, x, y, extra = {}) {
    await this.send('Input.dispatchMouseEvent', { type, x, y, button: 'left', ...extra });
  }

  async close() {
    this.off();
    await this.browser.send('Target.closeTarget', { targetId: this.targetId });
  }
}

// 8-bit RGB or RGBA, not interlaced: what Chromium writes. rgb holds three
// bytes a pixel; alpha one (255 for RGB).
export function decodePng(png) {
  let at = 8, width = 0, height = 0, channels = 0;
  const idat = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at), type = png.toString('latin1', at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error('PNG: not 8-bit or interlaced');
      channels = { 2: 3, 6: 4 }[body[9]];
      if (!channels) throw new Error(`PNG: colour type ${body[9]}`);
    } else if (type === 'IDAT') idat.push(body);
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels, out = Buffer.alloc(width * height * 3), alpha = Buffer.alloc(width * height, 255);
  let prev = Buffer.alloc(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? line[i - channels] : 0, b = prev[i], c = i >= channels ? prev[i - channels] : 0;
      let add = 0;
      if (filter === 1) add = a;
      else if (filter === 2) add = b;
      else if (filter === 3) add = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = (line[i] + add) & 255;
    }
    for (let x = 0; x < width; ++x) {
      line.copy(out, (y * width + x) * 3, x * channels, x * channels + 3);
      if (channels === 4) alpha[y * width + x] = line[x * 4 + 3];
    }
    prev = line;
  }
  return { width, height, rgb: out, alpha };
}

// Pixels of a screenshot's rectangle r by hue, whatever the shading: for
// each name of bands, the pixels whose hue lies in its [from, to] degrees
// (dark and grey pixels count for none). Clipped to the screenshot.
export function hueCounts(shot, r, bands) {
  const counts = Object.fromEntries(Object.keys(bands).map((k) => [k, 0]));
  for (let y = Math.max(0, r.y); y < Math.min(shot.height, r.y + r.h); ++y)
    for (let x = Math.max(0, r.x); x < Math.min(shot.width, r.x + r.w); ++x) {
      const i = (y * shot.width + x) * 3;
      const R = shot.rgb[i], G = shot.rgb[i + 1], B = shot.rgb[i + 2];
      const max = Math.max(R, G, B), min = Math.min(R, G, B);
      if (max < 60 || max - min < 50) continue;
      let hue = max === R ? (G - B) / (max - min) : max === G ? 2 + (B - R) / (max - min) : 4 + (R - G) / (max - min);
      hue = (hue * 60 + 360) % 360;
      for (const k in bands)
        if (hue >= bands[k][0] && hue <= bands[k][1]) {
          ++counts[k];
          break;
        }
    }
  return counts;
}

// The strands' pixels: helix 1 (green) and helix 2 (orange).
export function strandPixels(shot, r) {
  return hueCounts(shot, r, { helix1: [95, 145], helix2: [10, 32] });
}

// The share of r's pixels that differ between two screenshots by more than
// 24 in the sum of their channels.
export function changedShare(a, b, r) {
  let changed = 0;
  for (let y = r.y; y < r.y + r.h; ++y)
    for (let x = r.x; x < r.x + r.w; ++x) {
      const i = (y * a.width + x) * 3;
      if (Math.abs(a.rgb[i] - b.rgb[i]) + Math.abs(a.rgb[i + 1] - b.rgb[i + 1]) + Math.abs(a.rgb[i + 2] - b.rgb[i + 2]) > 24) ++changed;
    }
  return changed / (r.w * r.h);
}
