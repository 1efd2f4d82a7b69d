// make bench: the web page's figures beside the terminal host's. The page's
// size, and its key to screen latency in headless Chromium: from the keydown
// reaching the page to the screen's text changed, and to the next frame drawn,
// for typed characters and movement keys as the table's terminal figures use
// them. The terminal host's latency comes from the table's own rows, read from
// its output (the file named first). Figures only: nothing passes or fails.
// Usage: node bench/web_page.mjs TABLE_OUTPUT NATIVE_BUILD
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";

const [tableFile, nativeBuild] = process.argv.slice(2);
process.env.BVQ_NATIVE_BUILD = path.resolve(nativeBuild || "build-release");
const support = await import("../tests/web/support.mjs");

const TYPED = 200, MOVES = 50;

function percentile(values, p) {
  const v = [...values].sort((a, b) => a - b);
  return v.length ? v[Math.min(v.length - 1, Math.floor((p / 100) * v.length))] : NaN;
}

async function measure() {
  const browser = await support.launch();
  const page = await support.openPage(browser);
  await support.openThroughInput(page, path.join(support.demoFolder(), "bvq.exe"));
  await support.pressAll(page, [" "]);
  await page.evaluate(() => {
    window.latency = [];
    const screen = document.getElementById("screen");
    let key = null;
    // First among the listeners: the moment the page has the key.
    window.addEventListener("keydown", () => { key = performance.now(); }, true);
    new MutationObserver(() => {
      if (key === null) return;
      const t0 = key, drawn = performance.now();
      key = null;
      requestAnimationFrame(() => window.latency.push([drawn - t0, performance.now() - t0]));
    }).observe(screen, { childList: true, subtree: true, characterData: true, attributes: true });
  });
  // Overwrite mode in the four security levels in turn, then movement keys.
  let typed = 0;
  for (let chunk = 0; typed < TYPED; chunk++) {
    const level = chunk % 4;
    await support.pressAll(page, ["Ctrl+Home", ...Array(4 + level).fill("Tab")]);
    for (let k = 0; k < 27 && typed < TYPED; k++, typed++)
      await support.pressAll(page, [String.fromCharCode(97 + ((chunk + k) % 26))]);
  }
  for (let i = 0; i < MOVES; i++) await support.pressAll(page, ["Tab", "ArrowDown", "Home"]);
  await new Promise(r => setTimeout(r, 100));
  const latency = await page.evaluate(() => window.latency);
  await browser.close();
  return latency;
}

function terminalRow(table, which) {
  const line = table.split("\n").find(l => l.startsWith(`| Key to screen latency, ${which}`));
  return line ? line.split("|")[2].trim() : "—";
}

const html = fs.readFileSync(support.PAGE);
const gz = zlib.gzipSync(html, { level: 9 }).length;
const table = tableFile && fs.existsSync(tableFile) ? fs.readFileSync(tableFile, "utf8") : "";
let latency;
try {
  latency = await measure();
} catch (err) {
  console.log(`\nThe web page: ${(html.length / 1024).toFixed(0)} KiB; its latency could not ` +
              `be measured (${err.message}).`);
  process.exit(0);
}
const ms = v => (Number.isFinite(v) ? v.toFixed(2) + " ms" : "—");
const dom = latency.map(l => l[0]), frame = latency.map(l => l[1]);
console.log(`
The web page, build-web/bvqconfg.html: ${(html.length / 1024).toFixed(0)} KiB in one file ` +
            `(${(gz / 1024).toFixed(0)} KiB gzipped), the WebAssembly inside it.

| Key to screen latency, ${latency.length} keys | terminal host (pseudo-terminal) | ` +
            `page: text changed (headless Chromium) | page: next frame drawn |
|---|---:|---:|---:|
| p50 | ${terminalRow(table, "p50")} | ${ms(percentile(dom, 50))} | ${ms(percentile(frame, 50))} |
| p99 | ${terminalRow(table, "p99")} | ${ms(percentile(dom, 99))} | ${ms(percentile(frame, 99))} |`);
