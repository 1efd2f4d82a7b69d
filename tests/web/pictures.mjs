// The project's pictures of the page: the form in headless chromium at two
// window sizes, written to docs/images/. Run by hand (make web-pictures), not
// by make test: a new picture is a change to look at before it is kept.
// Usage: node tests/web/pictures.mjs [NATIVE_BUILD]
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

if (process.argv[2]) process.env.BVQ_NATIVE_BUILD = path.resolve(process.argv[2]);
const support = await import("./support.mjs");

const here = path.dirname(fileURLToPath(import.meta.url));
const out = path.resolve(here, "../../docs/images");
fs.mkdirSync(out, { recursive: true });

const browser = await support.launch();
const folder = support.demoFolder();
for (const [name, width, height] of [["web-form-large", 1280, 960], ["web-form-small", 800, 600]]) {
  const page = await support.openPage(browser);
  await page.setViewport({ width, height });
  await support.openThroughInput(page, path.join(folder, "bvq.exe"));
  // The form with a field being edited, the cursor steady for the picture.
  await support.pressAll(page, [" ", "Tab", "Tab", "Tab", "Tab", "End", "Backspace"]);
  await page.addStyleTag({ content: ".cursor { animation: none !important; }" });
  const file = path.join(out, name + ".png");
  await page.screenshot({ path: file });
  console.log(`${file}: ${width} x ${height}`);
  await page.close();
}
await browser.close();
