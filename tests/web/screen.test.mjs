// The page opened from disk: the copy notice and the form, row by row with
// their attributes and the cursor, equal the Linux build's screen after the
// same keys (the key sequences the tests under wine use, and the rest of the
// editing keys); the colours and the cursor as drawn; the screen's shape at
// two window sizes; no request leaves the page; its controls are accessible.
import assert from "node:assert/strict";
import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { after, before, describe, it } from "node:test";

import {
  demoFolder, launch, nativeScreen, openPage, openThroughInput, pageScreen, pressAll, rowsText,
  waitProgram,
} from "./support.mjs";

let browser, folder;
before(async () => {
  browser = await launch();
  folder = demoFolder();
});
after(() => browser && browser.close());

// The page on a fresh demo bvq.exe, after keys; its screen and the Linux build's.
async function both(keys) {
  const page = await openPage(browser);
  await openThroughInput(page, path.join(folder, "bvq.exe"));
  await pressAll(page, keys);
  const got = await pageScreen(page);
  await page.close();
  return { got, want: nativeScreen(folder, keys) };
}

function assertSame({ got, want }) {
  assert.deepEqual(got.rows, want.rows, "the page:\n" + rowsText(got) + "\nLinux:\n" + rowsText(want));
  assert.deepEqual(got.attrs, want.attrs, "the attribute bytes");
  assert.deepEqual(got.cursor, want.pageCursor, "the cursor");
}

// The key that passes the copy notice.
const NOTICE = " ";

describe("the screen equals the Linux build's", () => {
  it("at the copy notice", async () => assertSame(await both([])));
  it("on the form", async () => {
    const r = await both([NOTICE]);
    assert.match(r.got.rows[0], /B V Q C O N F G/);
    assertSame(r);
  });

  // As tests/e2e/wine_form_test.cpp has them.
  const cases = {
    "typing, Tab and Shift+Tab, arrows":
      ["d", "Tab", "2", "Tab", "Tab", "y", "Shift+Tab", "ArrowUp", "ArrowDown", "ArrowDown",
       "ArrowLeft", "5"],
    "a refused key's message, gone with the next key":
      ["Tab", "x", "ArrowRight", "Tab", "7", "!"],
    "Home, End, Del, Backspace and Ins in a text":
      ["Tab", "Tab", "Tab", "Tab", "End", "Backspace", "Backspace", "xy", "Home", "Delete",
       "Insert", "Q", "ArrowRight", "z", "Insert", "Ctrl+ArrowRight", "w"],
    "Ctrl+Home, Ctrl+End and characters beyond ASCII":
      ["Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Ctrl+End", "\u00c7\u2588\u00e9",
       "Ctrl+Home", "a"],
    "keys that end no pass: a tone, and editing goes on":
      ["Tab", "3", "F1", "PageDown", "Enter", "Ctrl+ArrowLeft", "4"],
    "characters code page 437 lacks are dropped":
      ["Tab", "Tab", "Tab", "Tab", "\u20ac\u{1f600}", "k"],
    // The editing keys those leave out.
    "PgUp, Ctrl+Left, Del at a field's end, Backspace after Shift+Tab":
      ["Tab", "Tab", "PageUp", "ArrowRight", "Ctrl+ArrowLeft", "End", "Delete", "Shift+Tab",
       "Shift+Tab", "Backspace", "Insert", "9"],
  };
  for (const [name, keys] of Object.entries(cases))
    it(name, async () => assertSame(await both([NOTICE, ...keys])));
});

describe("the screen as drawn", () => {
  let page;
  before(async () => {
    page = await openPage(browser);
    await openThroughInput(page, path.join(folder, "bvq.exe"));
    await pressAll(page, [NOTICE, "Tab", "x"]);
  });
  after(() => page.close());

  const style = (row, col) => page.evaluate((row, col) => {
    // The span that holds the cell: spans run along the row by their lengths.
    let at = 0;
    for (const span of document.querySelectorAll("#screen .row")[row - 1].children) {
      at += [...span.textContent].length;
      if (at >= col) {
        const s = getComputedStyle(span);
        return { color: s.color, background: s.backgroundColor };
      }
    }
    return null;
  }, row, col);

  it("in the CGA's colours", async () => {
    assert.equal((await style(1, 31)).color, "rgb(255, 255, 255)", "the title: bright white");
    assert.deepEqual(await style(8, 27),
                     { color: "rgb(0, 0, 0)", background: "rgb(170, 170, 170)" }, "a field");
    assert.deepEqual(await style(25, 1),
                     { color: "rgb(255, 85, 85)", background: "rgb(0, 0, 0)" }, "the message");
    assert.equal((await pageScreen(page)).rows[24].trim(), "Digit only field.");
  });

  it("with an underline cursor in overwrite and a block in insert", async () => {
    const height = () => page.evaluate(() => {
      const c = document.querySelector("#screen .cursor");
      return c.firstChild.getBoundingClientRect().height / c.getBoundingClientRect().height;
    });
    assert.ok(Math.abs((await height()) - 2 / 8) < 0.01, "scan lines 6 and 7 of 8");
    await pressAll(page, ["Insert"]);
    assert.equal((await pageScreen(page)).rows[24].slice(65, 71), "INSERT");
    assert.ok(Math.abs((await height()) - 1) < 0.01, "the whole cell");
  });

  it("with the blink bit blinking the text over a dark background", async () => {
    const blinking = await page.evaluate(() => {
      Screen.present(new Uint8Array(4000).map((_, i) => (i % 2 ? 0xce : 0x41)), 80, 0, 0, -1, 0,
                     false, 0, false);
      const span = document.querySelector("#screen .row span");
      const s = getComputedStyle(span);
      return { background: s.backgroundColor, animation: s.animationName };
    });
    assert.deepEqual(blinking, { background: "rgb(170, 0, 0)", animation: "text-blink" });
  });
});

describe("the page", () => {
  for (const [width, height] of [[1280, 900], [640, 600]]) {
    it(`keeps the screen at 4:3 inside a ${width} x ${height} window`, async () => {
      const page = await openPage(browser);
      await page.setViewport({ width, height });
      await openThroughInput(page, path.join(folder, "bvq.exe"));
      await pressAll(page, [NOTICE]);
      const box = await page.evaluate(() => {
        const s = document.getElementById("screen").getBoundingClientRect();
        const row = document.querySelector("#screen .row").getBoundingClientRect();
        return { w: s.width, h: s.height, right: s.right, bottom: s.bottom, rowW: row.width,
                 scrolls: document.documentElement.scrollHeight > innerHeight };
      });
      assert.ok(Math.abs(box.w / box.h - 4 / 3) < 0.01, `4:3, not ${box.w} x ${box.h}`);
      assert.ok(box.right <= width && box.bottom <= height, "inside the window");
      assert.ok(Math.abs(box.rowW - box.w) < 1, "80 columns across the screen");
      assert.equal(box.scrolls, false, "no scrolling needed");
      await page.close();
    });
  }

  it("lets the keyboard leave the screen with Ctrl+F6 while the program runs", async () => {
    const page = await openPage(browser);
    await openThroughInput(page, path.join(folder, "bvq.exe"));
    await pressAll(page, [NOTICE, "Tab"]);
    assert.equal(await page.evaluate(() => document.activeElement.id), "screen", "Tab stays");
    await page.keyboard.down("Control");
    await page.keyboard.press("F6");
    await page.keyboard.up("Control");
    assert.notEqual(await page.evaluate(() => document.activeElement.id), "screen");
    await page.close();
  });

  it("asks for nothing beyond itself", async () => {
    const page = await openPage(browser);
    await openThroughInput(page, path.join(folder, "bvq.exe"));
    await pressAll(page, [NOTICE, "d", "F10"]);
    const elsewhere = page.requests.filter(u => !u.startsWith("file://") && !u.startsWith("data:"));
    assert.deepEqual(elsewhere, []);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  it("passes an accessibility check", async () => {
    const require = createRequire(import.meta.url);
    const axe = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");
    const page = await openPage(browser);
    const check = async () => {
      await page.evaluate(axe);
      return page.evaluate(async () => {
        const r = await window.axe.run(document);
        return r.violations.map(v => `${v.id}: ${v.nodes.map(n => n.target).join(", ")}`);
      });
    };
    assert.deepEqual(await check(), [], "before a file is opened");
    await openThroughInput(page, path.join(folder, "bvq.exe"));
    await pressAll(page, [NOTICE, "Escape"]);
    await waitProgram(page);
    assert.deepEqual(await check(), [], "after the program ended");
    // The keyboard reaches every control, the screen among them, and leaves
    // the screen once the program has ended.
    await page.focus("#open-folder");
    const order = [];
    for (let i = 0; i < 4; i++) {
      await page.keyboard.press("Tab");
      order.push(await page.evaluate(() => document.activeElement.id));
    }
    assert.deepEqual(order.slice(0, 3), ["open-file", "restart", "screen"]);
    assert.notEqual(order[3], "screen");
    await page.close();
  });
});
