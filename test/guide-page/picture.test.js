// The README's picture, docs/step-page.png, is current: taken from the committed testPlus
// step page as it is now, at the step that shows what its caption promises (the
// constructor of r1 + r2's result writing its line while its object is being built).
//   node picture.test.js --docs DOCS --chromium PATH [--tools TOOLS]
"use strict";
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { pathToFileURL } = require("node:url");
const { it } = require("node:test");
const { chromium } = require("playwright-core");

function option(name) {
  const index = process.argv.indexOf("--" + name);
  return index === -1 ? undefined : process.argv[index + 1];
}
const docs = option("docs");
const picture = require(path.join(option("tools"), "guide-page", "picture.js"));

it("was taken from the page as it is, at the step its caption describes", async () => {
  const browser = await chromium.launch({ executablePath: option("chromium") });
  try {
    const page = await browser.newPage({ viewport: { width: 1200, height: 760 } });
    await page.goto(pathToFileURL(path.join(docs, picture.PAGE)).href, { waitUntil: "load" });
    const step = await picture.pictureStep(page);
    assert.ok(step > 0, "no step shows the constructor of r1 + r2's result writing its line");
    const building = await page.evaluate(() =>
      JSON.parse(document.querySelector("[data-pane=objects] [data-building]").dataset.fields));
    assert.deepEqual(building, { nom: "22", denom: "35" });
    const note = picture.noteOf(fs.readFileSync(path.join(docs, "step-page.png")));
    assert.equal(note, picture.noteFor(docs, step),
                 "docs/step-page.png is older than its page: retake it (target step-page-picture)");
  } finally {
    await browser.close();
  }
});
