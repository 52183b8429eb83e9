// The guide's page (docs/reading-the-transcript.html) in Debian's chromium.
//
//   node guide_page.test.js --page FILE --steps DIR --screenshots DIR [--chromium PATH]
//
// The page asks for nothing beyond the charts beside it, shows every chart,
// links every step page, and each of its links lands on a file or a section
// that is there; each step page's "Read this section in the guide" lands on
// the section of its own check; axe-core finds nothing to report.
"use strict";
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { pathToFileURL, fileURLToPath } = require("node:url");
const { after, before, describe, it } = require("node:test");
const { chromium } = require("playwright-core");

function option(name, fallback) {
  const index = process.argv.indexOf("--" + name);
  if (index === -1 && fallback === undefined) throw new Error("missing --" + name);
  return index === -1 ? fallback : process.argv[index + 1];
}

const pagePath = path.resolve(option("page"));
const stepsDir = path.resolve(option("steps"));
const screenshots = option("screenshots");
const executablePath = option("chromium", "/usr/bin/chromium");
const docsDir = path.dirname(pagePath);

// Every step page, as [program, section, file].
const stepPages = fs.readdirSync(stepsDir).flatMap((program) =>
  fs
    .readdirSync(path.join(stepsDir, program))
    .filter((name) => name.endsWith(".html"))
    .sort()
    .map((name) => [program, name.slice(0, -".html".length), path.join(stepsDir, program, name)])
);

describe("the guide's page", () => {
  let browser;
  let page;
  const requests = [];

  before(async () => {
    browser = await chromium.launch({ executablePath, args: ["--allow-file-access-from-files"] });
    page = await browser.newPage({ viewport: { width: 1100, height: 900 } });
    page.on("request", (request) => requests.push(request.url()));
    await page.goto(pathToFileURL(pagePath).href, { waitUntil: "load" });
  });

  after(async () => {
    if (browser) await browser.close();
  });

  it("asks for nothing but itself and the files beside it", () => {
    assert.ok(requests.length > 1, "no request for the charts");
    for (const url of requests) {
      assert.match(url, /^file:/, `a request beyond the files: ${url}`);
      const file = fileURLToPath(url);
      assert.ok(file === pagePath || file.startsWith(path.join(docsDir, "charts") + path.sep), `asks for ${file}`);
    }
  });

  it("shows every chart it names, each loaded", async () => {
    const images = await page.$$eval("img", (all) =>
      all.map((img) => ({ src: img.getAttribute("src"), loaded: img.complete && img.naturalWidth > 0, alt: img.alt }))
    );
    const charts = images.filter((image) => image.src.startsWith("charts/"));
    assert.ok(charts.length >= stepPages.length - 1, `only ${charts.length} charts shown`);
    for (const image of images) {
      assert.ok(image.loaded, `${image.src} is not shown`);
      assert.notEqual(image.alt, "", `${image.src} has no text for a reader who cannot see it`);
    }
  });

  it("links every step page, and each of its links lands on a file or a section that is there", async () => {
    const links = await page.$$eval("a[href]", (all) => all.map((a) => a.getAttribute("href")));
    const ids = new Set(await page.$$eval("[id]", (all) => all.map((element) => element.id)));
    for (const href of links) {
      if (/^[a-z]+:/.test(href)) continue;
      const [file, fragment] = href.split("#");
      if (file === "") {
        assert.ok(ids.has(decodeURIComponent(fragment)), `#${fragment} is no section of the page`);
      } else {
        assert.ok(fs.existsSync(path.join(docsDir, decodeURIComponent(file))), `links to ${file}, which is not there`);
      }
    }
    for (const [program, section] of stepPages) {
      assert.ok(links.includes(`steps/${program}/${section}.html`), `no link to the step page of ${section}`);
    }
  });

  it("is where each step page's guide link lands, on the section of its own check", async () => {
    const checked = [];
    for (const [program, section, file] of stepPages) {
      const text = fs.readFileSync(file, "utf8");
      const link = text.match(/"guide":"([^"]*)"/);
      assert.ok(link, `${program}/${section}: no guide link`);
      const [target, fragment] = link[1].split("#");
      assert.equal(path.resolve(path.dirname(file), target), pagePath, `${program}/${section} links to ${target}`);
      const heading = await page.$eval(`[id="${fragment}"]`, (element) => element.textContent).catch(() => null);
      assert.ok(heading !== null, `${program}/${section}: #${fragment} is no section of the page`);
      assert.ok(heading.includes(section), `${program}/${section} lands on "${heading}"`);
      checked.push(section);
    }
    assert.equal(checked.length, stepPages.length);
  });

  it("has nothing axe-core reports", async () => {
    await page.addScriptTag({ path: require.resolve("axe-core/axe.min.js") });
    // Violations alone: the rules run are the same, only the passes are not gathered.
    const results = await page.evaluate(() => window.axe.run(document, { resultTypes: ["violations"] }));
    const found = results.violations.map((v) => `${v.id}: ${v.help} (${v.nodes.length}: ${v.nodes[0].target})`);
    assert.deepEqual(found, []);
  });

  it("can be looked at", async () => {
    await page.screenshot({ path: path.join(screenshots, "guide-top.png") });
    const testPlus = fs.readFileSync(path.join(stepsDir, "rational-demo", "testPlus.html"), "utf8");
    await page.goto(pathToFileURL(pagePath).href + "#" + testPlus.match(/"guide":"[^"#]*#([^"]*)"/)[1]);
    await page.screenshot({ path: path.join(screenshots, "guide-testPlus.png") });
    await page.emulateMedia({ colorScheme: "dark" });
    await page.screenshot({ path: path.join(screenshots, "guide-testPlus-dark.png") });
  });
});
