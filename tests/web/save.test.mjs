// The save in the page: F10 and Ctrl+S give the bytes the Linux build writes,
// through "Open bvq.exe…" and its download on a page opened from disk, and
// through a folder handle (the origin-private file system standing in for
// the folder picker) on a page from a web server; a file changed behind the
// page gets the conflict screen; a lock another page holds, the wait and its
// message; Esc and an unchanged form write nothing; a file that cannot be
// used ends with the program's message; the exit told as what it was, and a
// new start; the ways in: a dropped file, a browser without the folder picker,
// a folder remembered for the next visit, a new file while a run goes on.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";

import {
  PAGE, catchDownloads, demoFolder, dropFile, folderFile, launch, nativeScreen, nativeSet, openPage,
  openThroughFolder, openThroughInput, pageScreen, pressAll, serve, tempDir, waitProgram,
} from "./support.mjs";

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

// As the tests under wine edit the form: a full field moves on by itself.
const EDITS = [" ", "e", "Ctrl+End", "42", "Tab", "Tab", "y", "Ctrl+End", "Guest"];
// The values the form then holds, each text as the form writes it: to the
// end of its field.
const VALUES = {
  drive: "E", label_spacing: "42", lines_per_page: "66", auto_label: "Y",
  security_level_0: "Guest".padEnd(27), security_level_1: "Staff".padEnd(27),
  security_level_2: "Manager".padEnd(27), security_level_3: "Owner".padEnd(27),
  catalog_filename: "CATALOG".padEnd(8),
};

const exit = page => page.evaluate(() => ({
  status: document.getElementById("exit").dataset.status,
  saved: document.getElementById("exit").dataset.saved,
  what: document.getElementById("exit-what").textContent,
  message: document.getElementById("exit-message").textContent,
}));

describe("F10 and Ctrl+S write what the Linux build writes", () => {
  const expected = () => {
    const bytes = nativeSet(folder, VALUES);
    // The Linux build's form, on the scripted host, writes the same.
    assert.ok(nativeScreen(folder, [...EDITS, "F10"]).file.equals(bytes));
    assert.ok(!bytes.equals(fs.readFileSync(path.join(folder, "bvq.exe"))));
    return bytes;
  };

  for (const save of ["F10", "Ctrl+S"]) {
    it(`${save}: through the file input, as a download`, async () => {
      const downloads = await catchDownloads(browser, tempDir());
      const page = await openPage(browser);
      await openThroughInput(page, path.join(folder, "bvq.exe"));
      await pressAll(page, [...EDITS, save]);
      const file = await downloads.next();
      assert.equal(path.basename(file), "bvq.exe", "under its own name");
      assert.ok(fs.readFileSync(file).equals(expected()), "the bytes");
      const e = await exit(page);
      assert.deepEqual([e.status, e.saved], ["0", "download"]);
      assert.match(e.what, /replace it with the downloaded file/);
      assert.match(await page.$eval("#save-help", h => h.textContent), /downloads the changed file/);

      // A new start goes on from the file as it was saved.
      await page.click("#restart");
      await waitProgram(page);
      await pressAll(page, [" "]);
      assert.equal((await pageScreen(page)).rows[5].slice(26, 27), "E");
      await page.close();
    });

    it(`${save}: through a folder handle, in place`, async () => {
      const page = await openPage(browser, server.url);
      await openThroughFolder(page, path.join(folder, "bvq.exe"));
      await pressAll(page, [...EDITS, save]);
      assert.ok((await folderFile(page)).equals(expected()));
      const e = await exit(page);
      assert.deepEqual([e.status, e.saved], ["0", "folder"]);
      assert.match(e.what, /^Saved: bvq.exe/);
      await page.close();
    });
  }
});

// Changes bvq.exe in the page's private folder, as another program would.
async function changeBehind(page, offset, bytes) {
  await page.evaluate(async (offset, bytes) => {
    const dir = await navigator.storage.getDirectory();
    const fh = await dir.getFileHandle("bvq.exe");
    const w = await fh.createWritable({ keepExistingData: true });
    await w.write({ type: "write", position: offset, data: new Uint8Array(bytes) });
    await w.close();
  }, offset, bytes);
}

describe("the folder's file", () => {
  it("changed behind the page gets the conflict screen; F10 there writes over it", async () => {
    const page = await openPage(browser, server.url);
    await openThroughFolder(page, path.join(folder, "bvq.exe"));
    await pressAll(page, EDITS);
    // The catalog file name, 0xDC99: "CATALOG" becomes "DATALOG".
    await changeBehind(page, 0xdc99, [0x44]);
    await pressAll(page, ["F10"]);
    let screen = await pageScreen(page);
    assert.equal(screen.rows[0].trimEnd(), "bvq.exe was changed by another program since it was read.");
    assert.match(screen.rows[2], /^F10 writes these settings over it/);
    const changed = await folderFile(page);
    assert.equal(changed[0xdc99], 0x44, "nothing written yet");

    // Any other key goes back to the form; F10 at the screen writes over the change.
    await pressAll(page, [" "]);
    screen = await pageScreen(page);
    assert.match(screen.rows[0], /B V Q C O N F G/);
    await pressAll(page, ["F10", "F10"]);
    const changedFolder = tempDir();
    fs.writeFileSync(path.join(changedFolder, "bvq.exe"), changed);
    assert.ok((await folderFile(page)).equals(nativeSet(changedFolder, VALUES)));
    assert.equal((await exit(page)).saved, "folder");
    await page.close();
  });

  it("locked by another page: the wait, then nothing written", async () => {
    const page = await openPage(browser, server.url);
    await openThroughFolder(page, path.join(folder, "bvq.exe"));
    await pressAll(page, [" ", "d"]);
    const other = await openPage(browser, server.url);
    await other.evaluate(() => new Promise(held => {
      navigator.locks.request("bvqconfg /bvq.exe", () => {
        held();
        return new Promise(() => {});
      });
    }));
    await pressAll(page, ["F10"]);
    const screen = await pageScreen(page);
    assert.equal(screen.rows[0].trimEnd(), "bvq.exe is in use by another program; nothing was written.");
    assert.ok((await folderFile(page)).equals(fs.readFileSync(path.join(folder, "bvq.exe"))));
    await other.close();
    await pressAll(page, [" ", "F10"]);
    assert.equal((await exit(page)).saved, "folder", "saved once the other page let go");
    assert.equal((await folderFile(page))[0xbeb0], "D".charCodeAt(0));
    await page.close();
  });

  it("is left as it was by Esc, and by a save of the values it holds", async () => {
    // A file the form saved once holds what F10 would write again.
    const saved = tempDir();
    fs.writeFileSync(path.join(saved, "bvq.exe"), nativeSet(folder, VALUES));
    for (const [keys, from] of [[[" ", "d", "255", "Escape"], folder], [[" ", "F10"], saved]]) {
      const page = await openPage(browser, server.url);
      await openThroughFolder(page, path.join(from, "bvq.exe"));
      const before = await page.evaluate(async () => {
        const dir = await navigator.storage.getDirectory();
        return (await (await dir.getFileHandle("bvq.exe")).getFile()).lastModified;
      });
      await new Promise(r => setTimeout(r, 20));
      await pressAll(page, keys);
      const e = await exit(page);
      assert.deepEqual([e.status, e.saved, e.what], ["0", "", "Ended: nothing was written."]);
      assert.ok((await folderFile(page)).equals(fs.readFileSync(path.join(from, "bvq.exe"))));
      const now = await page.evaluate(async () => {
        const dir = await navigator.storage.getDirectory();
        return (await (await dir.getFileHandle("bvq.exe")).getFile()).lastModified;
      });
      assert.equal(now, before, "not even its time changed");
      await page.close();
    }
  });

  it("with a journal the program left there: seen at the start, never removed, no save past it", async () => {
    const page = await openPage(browser, server.url);
    await page.evaluate(async () => {
      const dir = await navigator.storage.getDirectory();
      const w = await (await dir.getFileHandle("bvq.exe-journal", { create: true })).createWritable();
      await w.write(new Uint8Array([1, 2, 3]));
      await w.close();
    });
    await openThroughFolder(page, path.join(folder, "bvq.exe"));
    const rows = (await pageScreen(page)).rows;
    assert.match(rows[5], /^bvq.exe-journal could not be used, and was left as it is:/);
    assert.match(rows[6], /^Permission denied by the browser\./);
    // The page can neither apply nor remove it: the save writes nothing past it.
    await pressAll(page, [" ", "d", "F10"]);
    let screen = await pageScreen(page);
    assert.equal(screen.rows[0].trimEnd(), "bvq.exe-journal is in the way; nothing was written.");
    assert.ok((await folderFile(page)).equals(fs.readFileSync(path.join(folder, "bvq.exe"))));
    await pressAll(page, [" "]);
    screen = await pageScreen(page);
    assert.match(screen.rows[0], /B V Q C O N F G/);
    assert.equal(screen.rows[5].slice(26, 27), "d", "the edit kept");
    await pressAll(page, ["Escape"]);
    await exit(page);
    assert.ok((await folderFile(page)).equals(fs.readFileSync(path.join(folder, "bvq.exe"))));
    const kept = await page.evaluate(async () => {
      const dir = await navigator.storage.getDirectory();
      const file = await (await dir.getFileHandle("bvq.exe-journal")).getFile();
      await dir.removeEntry("bvq.exe-journal");
      return file.size;
    });
    assert.equal(kept, 3, "the journal as it was");
    await page.close();
  });

  it("missing, or too short, ends with the program's message", async () => {
    const short = tempDir();
    fs.writeFileSync(path.join(short, "bvq.exe"), Buffer.alloc(1000));
    // The load reads what there is; the save refuses to lengthen the file.
    const cases = [
      ["no bvq.exe", null, [" "], /was not found on your/, /bvq.exe: No such file or directory/],
      // Its zero bytes are refused by the check until they are filled in.
      ["too short", path.join(short, "bvq.exe"), [" ", "Tab", "100", "Tab", "n", "F10"],
       /too short to hold/,
       /too short to hold\nthese settings; nothing was written/],
    ];
    for (const [name, file, keys, onScreen, said] of cases) {
      const page = await openPage(browser, server.url);
      if (file) {
        await openThroughFolder(page, file);
      } else {
        await page.evaluate(async () => {
          const dir = await navigator.storage.getDirectory();
          await dir.removeEntry("bvq.exe").catch(() => {});
          window.bvqconfg.openFolder(dir);
        });
        await waitProgram(page);
      }
      await pressAll(page, keys);
      const e = await exit(page);
      assert.equal(e.status, "1", name);
      assert.match(e.message, said, name);
      assert.match((await pageScreen(page)).rows.join("\n"), onScreen, name);
      await page.close();
    }
  });
});

describe("the ways in", () => {
  it("a dropped file, saved as a download", async () => {
    const downloads = await catchDownloads(browser, tempDir());
    const page = await openPage(browser);
    await dropFile(page, path.join(folder, "bvq.exe"));
    await pressAll(page, [...EDITS, "F10"]);
    assert.ok(fs.readFileSync(await downloads.next()).equals(nativeSet(folder, VALUES)));
    await page.close();
  });

  it("a browser without the folder picker: the file input alone, and the download said", async () => {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(() => { delete window.showDirectoryPicker; });
    await page.goto("file://" + PAGE);
    assert.equal(await page.$eval("#open-folder", b => b.hidden), true);
    assert.match(await page.$eval("#save-help", h => h.textContent), /saves it back as a download/);
    const downloads = await catchDownloads(browser, tempDir());
    await openThroughInput(page, path.join(folder, "bvq.exe"));
    await pressAll(page, [...EDITS, "Ctrl+S"]);
    assert.ok(fs.readFileSync(await downloads.next()).equals(nativeSet(folder, VALUES)));
    await page.close();
  });

  it("a folder picked once is offered again on the next visit", async () => {
    const page = await openPage(browser, server.url);
    await page.evaluate(async b64 => {
      const bytes = Uint8Array.from(atob(b64), c => c.charCodeAt(0));
      const root = await navigator.storage.getDirectory();
      const dir = await root.getDirectoryHandle("catalog", { create: true });
      const w = await (await dir.getFileHandle("bvq.exe", { create: true })).createWritable();
      await w.write(bytes);
      await w.close();
      await window.bvqconfg.openFolder(dir);
    }, fs.readFileSync(path.join(folder, "bvq.exe")).toString("base64"));
    await waitProgram(page);
    await page.close();

    const again = await openPage(browser, server.url);
    await again.waitForFunction(() => !document.getElementById("reopen").hidden);
    assert.equal(await again.$eval("#reopen", b => b.textContent), "Open catalog again");
    await again.click("#reopen");
    await waitProgram(again);
    await pressAll(again, [" "]);
    assert.match((await pageScreen(again)).rows[0], /B V Q C O N F G/);
    assert.match(await again.$eval("#save-help", h => h.textContent), /in the folder catalog/);
    await again.close();
  });

  it("a new file while the program runs starts afresh, the old run left for good", async () => {
    const page = await openPage(browser);
    page.on("dialog", d => d.accept());
    await openThroughInput(page, path.join(folder, "bvq.exe"));
    await pressAll(page, [" ", "d"]);
    await openThroughInput(page, path.join(folder, "bvq.exe"));
    await pressAll(page, [" ", "Tab", "7"]);
    const want = nativeScreen(folder, [" ", "Tab", "7"]);
    const got = await pageScreen(page);
    assert.deepEqual(got.rows, want.rows);
    assert.deepEqual(got.cursor, want.pageCursor);
    await page.close();
  });
});
