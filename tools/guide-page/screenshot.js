// Takes the README's picture of a step page, docs/step-page.png, in
// Debian's chromium: testPlus at the step where the constructor of the sum
// r1 + r2 writes its line, below the statement that called it.
//
//   NODE_PATH=<node_modules of this folder's lock file> node screenshot.js DOCS [STEP] [--chromium PATH]
"use strict";
const path = require("node:path");
const { pathToFileURL } = require("node:url");
const { chromium } = require("playwright-core");

async function main(argv) {
  const chromiumAt = argv.indexOf("--chromium");
  const executablePath = chromiumAt === -1 ? "/usr/bin/chromium" : argv.splice(chromiumAt, 2)[1];
  const [docs, step = "31"] = argv;
  const browser = await chromium.launch({ executablePath });
  try {
    const page = await browser.newPage({ viewport: { width: 1200, height: 760 }, deviceScaleFactor: 1 });
    await page.emulateMedia({ colorScheme: "light" });
    const url = pathToFileURL(path.join(docs, "steps", "rational-demo", "testPlus.html")).href;
    await page.goto(`${url}#step=${step}`, { waitUntil: "load" });
    await page.screenshot({ path: path.join(docs, "step-page.png") });
  } finally {
    await browser.close();
  }
}

main(process.argv.slice(2)).catch((error) => {
  process.stderr.write(`${error.stack}\n`);
  process.exitCode = 1;
});
