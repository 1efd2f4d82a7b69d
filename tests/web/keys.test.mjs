// The keys and the speaker in the page: a refused key's message and click and
// a key that ends no pass with its tone, as Web Audio is asked for them; no
// sound before the first key; Caps, Num and Scroll Lock from the events'
// modifier state; the browser's own use of F1, F10 and Ctrl+S kept from it;
// pasted text typed; Ctrl+C copying a selection, and ending the program
// without one, as DOS does.
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, describe, it } from "node:test";

import {
  demoFolder, launch, nativeScreen, openPage, openThroughInput, pageScreen, pressAll,
  waitProgram,
} from "./support.mjs";

let browser, folder;
before(async () => {
  browser = await launch();
  folder = demoFolder();
});
after(() => browser && browser.close());

async function formPage(options) {
  const page = await openPage(browser, undefined, options);
  await openThroughInput(page, path.join(folder, "bvq.exe"));
  return page;
}

const audioLog = page => page.evaluate(() => window.audioLog);

describe("the speaker", () => {
  it("is silent until the first key, which the browser requires", async () => {
    const page = await openPage(browser, undefined, { spyAudio: true });
    await page.evaluate(() => {
      const Spied = window.AudioContext;
      window.contexts = 0;
      window.AudioContext = class extends Spied {
        constructor() {
          super();
          window.contexts++;
        }
      };
    });
    await openThroughInput(page, path.join(folder, "bvq.exe"));
    assert.equal(await page.evaluate(() => window.contexts), 0);
    await pressAll(page, [" "]);
    assert.equal(await page.evaluate(() => window.contexts), 1);
    await page.close();
  });

  it("clicks for a refused key, beside its message", async () => {
    const page = await formPage({ spyAudio: true });
    await pressAll(page, [" ", "Tab", "x"]);
    const screen = await pageScreen(page);
    assert.equal(screen.rows[24].trim(), "Digit only field.");
    assert.equal(nativeScreen(folder, [" ", "Tab", "x"]).clicks, 1, "the Linux build clicks too");
    const { tones, lineMoves } = await audioLog(page);
    assert.equal(tones.length, 0, "no tone");
    // 48 pulses, the line raised and dropped for each, about 1.93 ms apart.
    const rises = lineMoves.filter(m => m.v === 1).map(m => m.t);
    assert.equal(rises.length, 48);
    assert.equal(lineMoves.length, 96);
    const period = (rises[47] - rises[0]) / 47;
    assert.ok(Math.abs(period - 0.00193) < 0.0002, `a pulse every ${period * 1000} ms`);
    await page.close();
  });

  it("sounds the error tone for a key that ends no pass, at its pitch and length", async () => {
    const page = await formPage({ spyAudio: true });
    await pressAll(page, [" ", "F1"]);
    const want = nativeScreen(folder, [" ", "F1"]).tones;
    const { tones } = await audioLog(page);
    assert.deepEqual(tones.map(t => t.frequency), want);
    assert.deepEqual(want, [1000]);
    // Three units of the timer's 55 ms.
    const length = tones[0].stop - tones[0].start;
    assert.ok(Math.abs(length - 0.165) < 0.02, `${length} s`);
    await page.close();
  });
});

describe("the keys", () => {
  it("keep F1, F10 and Ctrl+S from the browser", async () => {
    const page = await formPage();
    await pressAll(page, [" "]);
    await page.evaluate(() => {
      window.prevented = [];
      window.addEventListener("keydown", e => window.prevented.push([e.key, e.defaultPrevented]));
    });
    await pressAll(page, ["F1", "Tab", "F3"]);
    await page.keyboard.down("Control");
    await page.keyboard.press("s");
    await page.keyboard.up("Control");
    await waitProgram(page);
    const prevented = await page.evaluate(() => window.prevented.filter(([k]) => k !== "Control"));
    assert.deepEqual(prevented, [["F1", true], ["Tab", true], ["F3", true], ["s", true]]);
    await page.close();
  });

  it("reach the PC from elsewhere on the page: all with nothing focused, F-keys from a button", async () => {
    const page = await formPage();
    await pressAll(page, [" "]);
    await page.evaluate(() => document.activeElement.blur());
    await pressAll(page, ["d"]);
    assert.equal((await pageScreen(page)).rows[5].slice(26, 27), "d");
    await page.focus("#open-file");
    await pressAll(page, ["Tab"]);
    assert.equal((await pageScreen(page)).cursor.row, 7, "Tab is the button's, not the PC's");
    await page.focus("#open-file");
    await pressAll(page, ["F10"]);
    assert.equal(await page.evaluate(() => window.bvqconfg.ended), true, "F10 saved");
    await page.close();
  });

  // A lock state comes with every key event: here with a key of its own.
  const locks = async (page, caps, num, scroll) => {
    await page.evaluate((caps, num, scroll) => {
      document.getElementById("screen").dispatchEvent(new KeyboardEvent("keyup", {
        key: "CapsLock", code: "CapsLock", bubbles: true, modifierCapsLock: caps,
        modifierNumLock: num, modifierScrollLock: scroll,
      }));
    }, caps, num, scroll);
    await waitProgram(page);
  };

  it("show Caps, Num and Scroll Lock as the events report them", async () => {
    const page = await formPage();
    await pressAll(page, [" "]);
    const cases = [
      [[true, false, false], 0x40, "CL"],
      [[false, true, false], 0x20, "   NL"],
      [[false, false, true], 0x10, "      SL"],
      [[true, true, true], 0x70, "CL NL SL"],
      [[false, false, false], 0x00, ""],
    ];
    const history = [" "];
    for (const [state, bits, shown] of cases) {
      await locks(page, ...state);
      const got = await pageScreen(page);
      history.push({ locks: bits });
      const want = nativeScreen(folder, history);
      assert.equal(got.rows[24].slice(72).trimEnd(), shown, `locks ${bits.toString(16)}`);
      assert.deepEqual(got.rows, want.rows);
      assert.deepEqual(got.attrs, want.attrs);
    }
    // With a key for the PC too: Caps Lock's state rides along.
    await page.evaluate(() => {
      document.getElementById("screen").dispatchEvent(new KeyboardEvent("keydown", {
        key: "d", code: "KeyD", bubbles: true, cancelable: true, modifierCapsLock: true,
      }));
    });
    await waitProgram(page);
    const got = await pageScreen(page);
    assert.equal(got.rows[24].slice(72).trimEnd(), "CL");
    assert.equal(got.rows[5].slice(26, 27), "d");
    await page.close();
  });

  it("type pasted text", async () => {
    const page = await formPage();
    await pressAll(page, [" "]);
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.setData("text/plain", "e42\r\n\u00e9");
      document.getElementById("screen").dispatchEvent(
        new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
    });
    await waitProgram(page);
    const want = nativeScreen(folder, [" ", "e42", "Enter", "\u00e9"]);
    const got = await pageScreen(page);
    assert.deepEqual(got.rows, want.rows);
    assert.deepEqual(got.cursor, want.pageCursor);
    await page.close();
  });

  it("copy a selection with Ctrl+C; without one, Ctrl+C ends the program", async () => {
    const page = await formPage();
    await pressAll(page, [" "]);
    await page.evaluate(() => {
      const row = document.querySelectorAll("#screen .row")[0];
      window.getSelection().selectAllChildren(row);
    });
    await pressAll(page, ["Ctrl+C"]);
    assert.equal(await page.evaluate(() => window.bvqconfg.ended), false, "still running");
    await page.evaluate(() => window.getSelection().removeAllRanges());
    await pressAll(page, ["Ctrl+C"]);
    assert.equal(await page.evaluate(() => window.bvqconfg.ended), true);
    assert.equal(await page.$eval("#exit", e => e.dataset.status), "130");
    assert.match(await page.$eval("#exit-what", e => e.textContent), /Ctrl\+C: nothing was written/);
    await page.close();
  });
});
