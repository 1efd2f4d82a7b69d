// The page opened from disk in Firefox, a browser without the folder picker:
// the form equals the Linux build's screen after the same keys, and F10 offers
// the bytes the Linux build writes as the download. Skipped where Firefox is
// not installed.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";

import {
  FIREFOX, PAGE, catchOffered, demoFolder, dropFile, launchFirefox, nativeScreen, nativeSet,
  pageScreen, pressAll, rowsText,
} from "./support.mjs";

const missing = fs.existsSync(FIREFOX) ? false : `no Firefox at ${FIREFOX}`;

describe("in Firefox", { skip: missing }, () => {
  let browser, folder;
  before(async () => {
    browser = await launchFirefox();
    folder = demoFolder();
  });
  after(() => browser && browser.close());

  it("edits and saves bvq.exe as the Linux build does", async () => {
    const page = await browser.newPage();
    await page.goto("file://" + PAGE);
    assert.equal(await page.$eval("#open-folder", b => b.hidden), true, "no folder picker");
    const offered = await catchOffered(page);
    await dropFile(page, path.join(folder, "bvq.exe"));
    const keys = [" ", "e", "Ctrl+End", "42", "Tab", "Shift+Tab", "Tab", "Tab", "y",
                  "Ctrl+End", "Guest"];
    await pressAll(page, keys);
    const got = await pageScreen(page), want = nativeScreen(folder, keys);
    assert.deepEqual(got.rows, want.rows, rowsText(got));
    assert.deepEqual(got.attrs, want.attrs);
    assert.deepEqual(got.cursor, want.pageCursor);
    await pressAll(page, ["F10"]);
    const values = {
      drive: "E", label_spacing: "42", lines_per_page: "66", auto_label: "Y",
      security_level_0: "Guest".padEnd(27), security_level_1: "Staff".padEnd(27),
      security_level_2: "Manager".padEnd(27), security_level_3: "Owner".padEnd(27),
      catalog_filename: "CATALOG".padEnd(8),
    };
    assert.ok((await offered()).equals(nativeSet(folder, values)));
    assert.match(await page.$eval("#exit-what", e => e.textContent), /^Saved as a download/);
    await page.close();
  });
});
