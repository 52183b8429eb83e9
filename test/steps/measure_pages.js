// Measures the step pages in Debian's chromium: each page's size, its first
// contentful paint, and the time a step takes (the page's own work for one
// press of → until layout is done, from step 0 to the last). A measurement,
// not a test: it prints figures and fails on nothing.
//
//   NODE_PATH=build/gcc-release/test/steps/npm/node_modules node test/steps/measure_pages.js docs/steps
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const { pathToFileURL } = require("node:url");
const { chromium } = require("playwright-core");

const pagesDir = process.argv[2] || "docs/steps";
const files = fs
  .readdirSync(pagesDir)
  .flatMap((program) => fs.readdirSync(path.join(pagesDir, program)).map((name) => path.join(pagesDir, program, name)))
  .filter((file) => file.endsWith(".html"))
  .sort();

(async () => {
  const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || "/usr/bin/chromium" });
  console.log("page                                      KB   steps  first paint ms  step ms (mean, max)");
  for (const file of files) {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.goto(pathToFileURL(path.resolve(file)).href);
    const paint = await page.evaluate(
      () =>
        new Promise((resolve) => {
          const found = () => performance.getEntriesByName("first-contentful-paint")[0];
          if (found()) resolve(found().startTime);
          else new PerformanceObserver(() => found() && resolve(found().startTime)).observe({ type: "paint" });
        })
    );
    const times = await page.evaluate(() => {
      const last = JSON.parse(document.getElementById("steps").textContent).steps.length;
      const times = [];
      for (let step = 0; step < last; step++) {
        const start = performance.now();
        document.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowRight", bubbles: true }));
        document.body.getBoundingClientRect(); // the layout the step causes
        times.push(performance.now() - start);
      }
      return times;
    });
    const mean = times.reduce((sum, time) => sum + time, 0) / times.length;
    const name = path.relative(pagesDir, file);
    const size = (fs.statSync(file).size / 1024).toFixed(1);
    console.log(
      `${name.padEnd(40)} ${size.padStart(5)} ${String(times.length).padStart(6)} ${paint.toFixed(0).padStart(15)} ` +
        `${mean.toFixed(2).padStart(9)}, ${Math.max(...times).toFixed(2)}`
    );
    await page.close();
  }
  await browser.close();
})();
