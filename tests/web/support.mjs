// What the web page's tests share: Debian's chromium driven by puppeteer-core,
// the page opened from disk or from a static server on the loopback address,
// bvq.exe handed to it through the file input or an origin-private folder,
// keys typed as a person types them, the screen read back from the page, and
// the Linux build's screen and bytes for the same keys to compare with.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../..");
export const PAGE = process.env.BVQ_WEB_PAGE || path.join(root, "build-web/bvqconfg.html");
const NATIVE = process.env.BVQ_NATIVE_BUILD || path.join(root, "build");
export const CHROMIUM = process.env.BVQ_CHROMIUM || "/usr/bin/chromium";

export function tempDir(prefix = "bvq-web-") {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// A folder holding a fresh demo bvq.exe (the project's own tool makes it).
export function demoFolder() {
  const dir = tempDir();
  execFileSync(path.join(NATIVE, "make_demo_target"), [path.join(dir, "bvq.exe")]);
  return dir;
}

export async function launch() {
  const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync"];
  // Chromium's sandbox cannot start as root.
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  return puppeteer.launch({
    executablePath: CHROMIUM, headless: true, args, userDataDir: tempDir("bvq-chromium-"),
    defaultViewport: { width: 1024, height: 768 },
  });
}

// Firefox, where it is installed: a browser without the folder picker.
export const FIREFOX = process.env.BVQ_FIREFOX || "/usr/lib/firefox-esr/firefox-esr";

export async function launchFirefox() {
  return puppeteer.launch({
    browser: "firefox", executablePath: FIREFOX, headless: true,
    userDataDir: tempDir("bvq-firefox-"), defaultViewport: { width: 1024, height: 768 },
  });
}

// bvq.exe dropped on the page, as a person drops it from a file manager.
export async function dropFile(page, file, name = "bvq.exe") {
  const b64 = fs.readFileSync(file).toString("base64");
  await page.evaluate((b64, name) => {
    const bytes = Uint8Array.from(atob(b64), c => c.charCodeAt(0));
    const data = new DataTransfer();
    data.items.add(new File([bytes], name));
    document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: data, bubbles: true,
                                                        cancelable: true }));
  }, b64, name);
  await waitProgram(page);
}

// What the page hands the browser to download, caught as it is offered.
export async function catchOffered(page) {
  await page.evaluate(() => {
    window.offered = [];
    const make = URL.createObjectURL;
    URL.createObjectURL = blob => {
      window.offered.push(blob);
      return make(blob);
    };
  });
  return async () => {
    await page.waitForFunction(() => window.offered.length > 0, { polling: 20 });
    const b64 = await page.evaluate(async () => {
      const bytes = new Uint8Array(await window.offered.shift().arrayBuffer());
      let s = "";
      for (const b of bytes) s += String.fromCharCode(b);
      return btoa(s);
    });
    return Buffer.from(b64, "base64");
  };
}

// A static server for the page on the loopback address, as any web server
// would serve it; the origin-private file system needs an origin.
export async function serve() {
  const server = http.createServer((req, res) => {
    if (req.url.split("?")[0] !== "/bvqconfg.html") {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "content-type": "text/html; charset=utf-8" });
    fs.createReadStream(PAGE).pipe(res);
  });
  await new Promise(resolve => server.listen(0, "127.0.0.1", resolve));
  const url = `http://127.0.0.1:${server.address().port}/bvqconfg.html`;
  return { url, close: () => new Promise(resolve => server.close(resolve)) };
}

// A page of the browser on bvqconfg.html; every request it makes is kept.
export async function openPage(browser, url = "file://" + PAGE, { spyAudio = false } = {}) {
  const page = await browser.newPage();
  page.requests = [];
  page.errors = [];
  page.on("request", r => page.requests.push(r.url()));
  page.on("pageerror", e => page.errors.push(e.message));
  if (spyAudio) await page.evaluateOnNewDocument(AUDIO_SPY);
  await page.goto(url);
  return page;
}

// Web Audio as the page uses it, recorded: each oscillator's frequency and
// start and stop times, each move of the speaker line.
const AUDIO_SPY = `(() => {
  const Real = window.AudioContext;
  window.audioLog = { tones: [], lineMoves: [] };
  window.AudioContext = class extends Real {
    createOscillator() {
      const osc = super.createOscillator();
      const tone = { frequency: null, start: null, stop: null };
      window.audioLog.tones.push(tone);
      const setAt = osc.frequency.setValueAtTime.bind(osc.frequency);
      osc.frequency.setValueAtTime = (v, t) => { tone.frequency = v; return setAt(v, t); };
      const start = osc.start.bind(osc), stop = osc.stop.bind(osc);
      osc.start = t => { tone.start = t; return start(t); };
      osc.stop = t => { tone.stop = t; return stop(t); };
      return osc;
    }
    createConstantSource() {
      const src = super.createConstantSource();
      const setAt = src.offset.setValueAtTime.bind(src.offset);
      src.offset.setValueAtTime = (v, t) => {
        window.audioLog.lineMoves.push({ v, t });
        return setAt(v, t);
      };
      return src;
    }
  };
})();`;

// --- the file ---------------------------------------------------------------------

// bvq.exe through "Open bvq.exe…", as a person picks it.
export async function openThroughInput(page, file) {
  const runs = await runsSoFar(page);
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.click("#open-file")]);
  await chooser.accept([file]);
  await waitNewRun(page, runs);
}

// bvq.exe in the origin-private file system, opened as the folder picker's
// folder would be.
export async function openThroughFolder(page, file) {
  const runs = await runsSoFar(page);
  const b64 = fs.readFileSync(file).toString("base64");
  await page.evaluate(async b64 => {
    const bytes = Uint8Array.from(atob(b64), c => c.charCodeAt(0));
    const dir = await navigator.storage.getDirectory();
    const fh = await dir.getFileHandle("bvq.exe", { create: true });
    const w = await fh.createWritable();
    await w.write(bytes);
    await w.close();
    window.bvqconfg.openFolder(dir);
  }, b64);
  await waitNewRun(page, runs);
}

// bvq.exe as the origin-private folder holds it now.
export async function folderFile(page) {
  const b64 = await page.evaluate(async () => {
    const dir = await navigator.storage.getDirectory();
    const file = await (await dir.getFileHandle("bvq.exe")).getFile();
    const bytes = new Uint8Array(await file.arrayBuffer());
    let s = "";
    for (const b of bytes) s += String.fromCharCode(b);
    return btoa(s);
  });
  return Buffer.from(b64, "base64");
}

// Downloads go to dir; the promise gives the path of the next one done.
export async function catchDownloads(browser, dir) {
  const session = await browser.target().createCDPSession();
  await session.send("Browser.setDownloadBehavior",
                     { behavior: "allow", downloadPath: dir, eventsEnabled: true });
  const named = new Map();
  let done = [];
  session.on("Browser.downloadWillBegin", e => named.set(e.guid, e.suggestedFilename));
  session.on("Browser.downloadProgress", e => {
    if (e.state === "completed") done.push(named.get(e.guid));
  });
  return {
    async next(timeout = 10000) {
      const until = Date.now() + timeout;
      while (!done.length) {
        if (Date.now() > until) throw new Error("no download");
        await new Promise(r => setTimeout(r, 50));
      }
      return path.join(dir, done.shift());
    },
    count: () => done.length,
  };
}

// The runs started so far, and the wait for one more: until the new run
// waits, a run the page replaces may still look as if it waited for keys.
export async function runsSoFar(page) {
  return page.evaluate(() => (window.bvqconfg ? window.bvqconfg.runs : 0));
}

export async function waitNewRun(page, runs, timeout = 10000) {
  await page.waitForFunction(n => window.bvqconfg && window.bvqconfg.runs > n,
                             { timeout, polling: 20 }, runs);
  await waitProgram(page, timeout);
}

// --- keys -------------------------------------------------------------------------

// A key as a person presses it: "Tab", "Shift+Tab", "Ctrl+End", "F10", or
// text, typed a character at a time.
export async function press(page, key) {
  const parts = key.length > 1 ? key.split("+") : [key];
  const name = parts.pop();
  if (parts.length === 0 && !KEY_NAMES.has(name)) {
    for (const ch of name) await typeCharacter(page, ch);
    return;
  }
  for (const m of parts) await page.keyboard.down(MODIFIERS[m]);
  await page.keyboard.press(name.length === 1 ? name.toLowerCase() : name);
  for (const m of parts.reverse()) await page.keyboard.up(MODIFIERS[m]);
}

const MODIFIERS = { Shift: "Shift", Ctrl: "Control", Alt: "Alt" };
const KEY_NAMES = new Set([
  "Tab", "Enter", "Escape", "Backspace", "Insert", "Delete", "Home", "End", "PageUp", "PageDown",
  "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight",
  ...Array.from({ length: 12 }, (_, i) => "F" + (i + 1)),
]);

// A character the keyboard's layout gives, as its keydown reports it.
async function typeCharacter(page, ch) {
  if (/^[\x20-\x7e]$/.test(ch)) {
    await page.keyboard.type(ch);
    return;
  }
  const session = page.cdp || (page.cdp = await page.createCDPSession());
  await session.send("Input.dispatchKeyEvent", { type: "keyDown", key: ch, text: ch,
                                                 unmodifiedText: ch });
  await session.send("Input.dispatchKeyEvent", { type: "keyUp", key: ch });
}

export async function pressAll(page, keys) {
  for (const k of keys) {
    await press(page, k);
    await waitProgram(page);
  }
}

// The PC codes the Linux build's host gives the same keys (the BIOS's).
const PC_CODES = {
  Tab: 0x09, "Shift+Tab": 0x10f, Enter: 0x0d, Escape: 0x1b, Backspace: 0x08,
  Insert: 0x152, Delete: 0x153, Home: 0x147, End: 0x14f, PageUp: 0x149, PageDown: 0x151,
  ArrowUp: 0x148, ArrowDown: 0x150, ArrowLeft: 0x14b, ArrowRight: 0x14d,
  "Ctrl+Home": 0x177, "Ctrl+End": 0x175, "Ctrl+ArrowLeft": 0x173, "Ctrl+ArrowRight": 0x174,
  F1: 0x13b, F10: 0x144, "Ctrl+S": 0x144, "Ctrl+C": 0x03,
};
const CP437 = { "\u00c7": 0x80, "\u00e9": 0x82, "\u2588": 0xdb };

// The Linux build's script for keys: PC codes in hex, and {locks: bits}
// tokens as lock states.
export function pcCodes(keys) {
  const codes = [];
  for (const k of keys) {
    if (typeof k === "object") {
      codes.push("locks=" + k.locks.toString(16));
      continue;
    }
    if (k in PC_CODES) {
      codes.push(PC_CODES[k].toString(16));
      continue;
    }
    for (const ch of k) {
      if (/^[\x20-\x7e]$/.test(ch)) codes.push(ch.charCodeAt(0).toString(16));
      else if (ch in CP437) codes.push(CP437[ch].toString(16));
      // any other character has no key on the PC
    }
  }
  return codes;
}

// --- the screen -------------------------------------------------------------------

// The program has drawn everything it will for the keys so far.
export async function waitProgram(page, timeout = 10000) {
  await page.waitForFunction(
    () => window.bvqconfg && (window.bvqconfg.waiting || window.bvqconfg.ended),
    { timeout, polling: 20 });
}

// The screen as the page shows it: each row's text, each cell's attribute
// byte, the cursor's cell and scan lines.
export async function pageScreen(page) {
  return page.evaluate(() => {
    const rows = [], attrs = [];
    for (const row of document.querySelectorAll("#screen .row")) {
      rows.push(row.textContent);
      let a = "";
      for (const span of row.children)
        a += span.dataset.attr.repeat([...span.textContent].length);
      attrs.push(a);
    }
    const c = document.querySelector("#screen .cursor");
    const cursor = c.hidden ? { hidden: true }
      : { hidden: false, row: +c.dataset.row, col: +c.dataset.col, start: +c.dataset.start,
          end: +c.dataset.end };
    return { rows, attrs, cursor };
  });
}

// The Linux build's screen after the same keys: the settings program on the
// scripted host, in a copy of the folder.
export function nativeScreen(folder, keys) {
  const copy = tempDir();
  fs.copyFileSync(path.join(folder, "bvq.exe"), path.join(copy, "bvq.exe"));
  const args = [copy, ...pcCodes(keys)];
  const out = execFileSync(path.join(NATIVE, "web_native_screen"), args, { encoding: "utf8" });
  const screen = JSON.parse(out);
  screen.file = fs.readFileSync(path.join(copy, "bvq.exe"));
  // The cursor as every host draws it: its scan lines, a block in insert mode.
  const c = screen.cursor;
  const block = (screen.shift & 0x80) !== 0 || (c.start & 0x1f) > (c.end & 0x1f);
  screen.pageCursor = c.hidden ? { hidden: true }
    : { hidden: false, row: c.row, col: c.col, start: block ? 0 : Math.min(c.start & 0x1f, 7),
        end: block ? 7 : Math.min(c.end & 0x1f, 7) };
  return screen;
}

// What the Linux program's --set writes for these values, on a copy.
export function nativeSet(folder, values) {
  const copy = tempDir();
  fs.copyFileSync(path.join(folder, "bvq.exe"), path.join(copy, "bvq.exe"));
  execFileSync(path.join(NATIVE, "bvqconfg"),
               ["-C", copy, "--set", ...Object.entries(values).map(([k, v]) => `${k}=${v}`)]);
  return fs.readFileSync(path.join(copy, "bvq.exe"));
}

export function rowsText(screen) {
  return screen.rows.map((r, i) => `${String(i + 1).padStart(2)}: ${r}`).join("\n");
}
