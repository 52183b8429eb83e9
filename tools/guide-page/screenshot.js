// Takes the README's picture of a step page, docs/step-page.png, in
// Debian's chromium: testPlus at the step where the constructor of the sum
// r1 + r2 writes its line, below the statement that called it (the step is
// found by what it shows, not by its number, which changes with the page).
//
//   NODE_PATH=<node_modules of this folder's lock file> node screenshot.js DOCS [--chromium PATH]
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const { pathToFileURL } = require("node:url");
const { chromium } = require("playwright-core");
const picture = require("./picture.js");

async function main(argv) {
  const chromiumAt = argv.indexOf("--chromium");
  const executablePath = chromiumAt === -1 ? "/usr/bin/chromium" : argv.splice(chromiumAt, 2)[1];
  const [docs] = argv;
  const browser = await chromium.launch({ executablePath });
  try {
    const page = await browser.newPage({ viewport: { width: 1200, height: 760 }, deviceScaleFactor: 1 });
    await page.emulateMedia({ colorScheme: "light" });
    await page.goto(pathToFileURL(path.join(docs, picture.PAGE)).href, { waitUntil: "load" });
    const step = await picture.pictureStep(page);
    if (!step) throw new Error(`no step of ${picture.PAGE} writes "${picture.BUILT}" as its object is built`);
    const png = await page.screenshot();
    fs.writeFileSync(path.join(docs, "step-page.png"), picture.withNote(png, picture.noteFor(docs, step)));
    process.stdout.write(`docs/step-page.png: step ${step}\n`);
  } finally {
    await browser.close();
  }
}

main(process.argv.slice(2)).catch((error) => {
  process.stderr.write(`${error.stack}\n`);
  process.exitCode = 1;
});
