// A disk image in the page: a floppy image made by mkfs.fat and mtools with
// BVQ.EXE in a folder, opened through "Open bvq.exe…" (saved back as a download
// of the whole image) and through a folder handle (saved in place); the page
// offers the image's root, the program says what is not there, and the folder
// typed into the field takes it to BVQ.EXE; what the save leaves in the image
// is what the Linux build leaves, as mcopy reads it back, the file system clean.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";

import {
  catchDownloads, demoFolder, launch, nativeSet, openPage, pageScreen, pressAll, runsSoFar, serve,
  tempDir, waitNewRun,
} from "./support.mjs";

const TOOLS = ["mkfs.fat", "mmd", "mcopy", "fsck.fat"];
const tool = name =>
  ["/usr/sbin", "/sbin", "/usr/bin", "/bin"].map(d => path.join(d, name)).find(p => fs.existsSync(p));
const missing = TOOLS.filter(t => !tool(t));
const ENV = { ...process.env, MTOOLS_SKIP_CHECK: "1" };
const run = (name, args) => execFileSync(tool(name), args, { env: ENV, stdio: ["ignore", "pipe", "pipe"] });

// The form's edits, and the values they leave, as the other save tests have them.
const EDITS = [" ", "e", "Ctrl+End", "42", "Tab", "Tab", "y", "Ctrl+End", "Guest"];
const VALUES = {
  drive: "E", label_spacing: "42", lines_per_page: "66", auto_label: "Y",
  security_level_0: "Guest".padEnd(27), security_level_1: "Staff".padEnd(27),
  security_level_2: "Manager".padEnd(27), security_level_3: "Owner".padEnd(27),
  catalog_filename: "CATALOG".padEnd(8),
};

// fd.img: a 1.44 MB floppy with the demo bvq.exe as \GAMES\BVQ.EXE.
function floppy(folder) {
  const dir = tempDir();
  const image = path.join(dir, "fd.img");
  fs.writeFileSync(image, Buffer.alloc(0));
  fs.truncateSync(image, 1440 * 1024);
  run("mkfs.fat", ["-F", "12", "-n", "BVQTEST", image]);
  run("mmd", ["-i", image, "::/GAMES"]);
  run("mcopy", ["-i", image, path.join(folder, "bvq.exe"), "::/GAMES/BVQ.EXE"]);
  return image;
}

// BVQ.EXE as mcopy reads it out of an image, and whether fsck.fat finds it clean.
function inside(imageBytes) {
  const dir = tempDir();
  const image = path.join(dir, "back.img");
  fs.writeFileSync(image, imageBytes);
  run("fsck.fat", ["-n", image]);
  return run("mcopy", ["-n", "-i", image, "::/GAMES/BVQ.EXE", "-"]);
}

const exit = page => page.evaluate(() => ({
  status: document.getElementById("exit").dataset.status,
  saved: document.getElementById("exit").dataset.saved,
  what: document.getElementById("exit-what").textContent,
  message: document.getElementById("exit-message").textContent,
}));

// The field for the image, as the page offers it, then typed into as a person does.
async function typeInside(page, text) {
  await page.waitForFunction(() => !document.getElementById("inside").hidden, { polling: 20 });
  await page.click("#inside-field", { clickCount: 3 });
  await page.keyboard.type(text);
  const runs = await runsSoFar(page);
  await page.keyboard.press("Enter");
  await waitNewRun(page, runs);
}

let browser, folder, server;
before(async () => {
  browser = await launch();
  folder = demoFolder();
  server = await serve();
});
after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
});

describe("a disk image", { skip: missing.length ? `not installed: ${missing.join(", ")}` : false }, () => {
  it("opened: its root offered, the folder typed, the image saved as a download", async () => {
    const image = floppy(folder);
    const downloads = await catchDownloads(browser, tempDir());
    const page = await openPage(browser);
    const [chooser] = await Promise.all([page.waitForFileChooser(), page.click("#open-file")]);
    await chooser.accept([image]);
    await waitNewRun(page, 0);
    assert.equal(await page.$eval("#inside-field", f => f.value), "fd.img::\\", "its root offered");
    // BVQ.EXE is not in the root: the program says so and writes nothing.
    await pressAll(page, [" "]);
    let e = await exit(page);
    assert.equal(e.status, "1");
    assert.match(e.message, /fd\.img::\\BVQ\.EXE: there is no BVQ\.EXE in \\/);

    await typeInside(page, "fd.img::\\games");
    assert.match(await page.$eval("#save-help", h => h.textContent),
                 /downloads the changed disk image as fd\.img/);
    await pressAll(page, EDITS);
    assert.match((await pageScreen(page)).rows[0], /B V Q C O N F G/);
    await pressAll(page, ["F10"]);
    const file = await downloads.next();
    assert.equal(path.basename(file), "fd.img", "under the image's own name");
    const saved = fs.readFileSync(file);
    assert.equal(saved.length, fs.statSync(image).size, "the whole image, its size unchanged");
    assert.ok(inside(saved).equals(nativeSet(folder, VALUES)), "the bytes the Linux build writes");
    // Nothing else of it changed: the settings' bytes and the entry's date.
    const before = fs.readFileSync(image);
    let differing = 0;
    for (let i = 0; i < saved.length; i++) differing += saved[i] !== before[i];
    assert.ok(differing <= 126 + 5, `${differing} bytes changed`);
    e = await exit(page);
    assert.deepEqual([e.status, e.saved], ["0", "download"]);
    assert.match(e.what, /The old disk image is unchanged/);

    // A new start goes on from the image as it was saved.
    const runs = await runsSoFar(page);
    await page.click("#restart");
    await waitNewRun(page, runs);
    await pressAll(page, [" "]);
    assert.equal((await pageScreen(page)).rows[5].slice(26, 27), "E");
    await page.close();
  });

  it("in a folder: offered, saved in place through the folder's writable", async () => {
    const image = floppy(folder);
    const page = await openPage(browser, server.url);
    await page.evaluate(async b64 => {
      const bytes = Uint8Array.from(atob(b64), c => c.charCodeAt(0));
      const root = await navigator.storage.getDirectory();
      const dir = await root.getDirectoryHandle("emulator", { create: true });
      const w = await (await dir.getFileHandle("fd.img", { create: true })).createWritable();
      await w.write(bytes);
      await w.close();
      window.bvqconfg.openFolder(dir);
    }, fs.readFileSync(image).toString("base64"));
    await waitNewRun(page, 0);
    assert.equal(await page.$eval("#inside-field", f => f.value), "fd.img::\\",
                 "a folder without bvq.exe offers its image");
    await pressAll(page, [" "]);
    assert.match((await exit(page)).message, /there is no BVQ\.EXE in \\/);
    await typeInside(page, "fd.img::/GAMES");
    await pressAll(page, [...EDITS, "F10"]);
    const e = await exit(page);
    assert.deepEqual([e.status, e.saved], ["0", "folder"]);
    assert.match(e.what, /^Saved: BVQ\.EXE inside fd\.img in the folder emulator/);
    const b64 = await page.evaluate(async () => {
      const root = await navigator.storage.getDirectory();
      const dir = await root.getDirectoryHandle("emulator");
      const bytes = new Uint8Array(await (await (await dir.getFileHandle("fd.img")).getFile()).arrayBuffer());
      let s = "";
      for (const b of bytes) s += String.fromCharCode(b);
      return btoa(s);
    });
    assert.ok(inside(Buffer.from(b64, "base64")).equals(nativeSet(folder, VALUES)));
    await page.close();
  });
});
