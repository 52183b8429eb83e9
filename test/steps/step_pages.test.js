// The step pages (docs/steps) in Debian's chromium, one browser for all pages.
//
//   node step_pages.test.js --pages DIR --rational-demo P --friend-demo P --input FILE
//                           --screenshots DIR [--chromium PATH]
//
// Each page is checked against the program's own output for its check, run
// here: `rational-demo CHECK` (testStream reads FILE), `friend-demo DEMONSTRATION`.
"use strict";
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const { pathToFileURL } = require("node:url");
const { after, before, describe, it } = require("node:test");
const { chromium } = require("playwright-core");

function option(name, fallback) {
  const index = process.argv.indexOf("--" + name);
  if (index === -1 && fallback === undefined) throw new Error("missing --" + name);
  return index === -1 ? fallback : process.argv[index + 1];
}

const pagesDir = option("pages");
const programs = { "rational-demo": option("rational-demo"), "friend-demo": option("friend-demo") };
const inputPath = option("input");
const screenshots = option("screenshots");
const executablePath = option("chromium", "/usr/bin/chromium");

// Every page, as [program, section, file].
const pages = Object.keys(programs).flatMap((program) =>
  fs
    .readdirSync(path.join(pagesDir, program))
    .filter((name) => name.endsWith(".html"))
    .sort()
    .map((name) => [program, name.slice(0, -".html".length), path.join(pagesDir, program, name)])
);

// The input file itself is the program's standard input: a pipe would break
// (EPIPE) when a check that reads nothing ends before the input is written.
function expectedOutput(program, section) {
  const input = fs.openSync(inputPath, "r");
  try {
    return execFileSync(programs[program], [section], { stdio: [input, "pipe", "pipe"] }).toString("utf8");
  } finally {
    fs.closeSync(input);
  }
}

// What a step shows, as the testing interface gives it; inside the page.
function shownInPage() {
  return {
    hash: location.hash,
    output: document.querySelector("[data-pane=output]").textContent,
    lines: Array.from(document.querySelectorAll("[data-pane=output] [data-line]"), (line) => line.dataset.line),
    current: (document.querySelector("[data-pane=source] [data-current]") || { textContent: null }).textContent,
    objects: Array.from(document.querySelectorAll("[data-pane=objects] [data-object]"), (object) => [
      object.dataset.object,
      JSON.parse(object.dataset.fields),
    ]),
  };
}
const shownSource = `(${shownInPage.toString()})()`;

function shown(page) {
  return page.evaluate(shownSource);
}

// Presses a key count times inside the page, as a keyboard would send it to the
// document, and returns what each press shows: a whole walk in one round trip.
// The first presses of every walk go through the browser's real keyboard.
async function walk(page, key, count) {
  const states = [];
  const real = Math.min(count, 3);
  for (let press = 0; press < real; press++) {
    await page.keyboard.press(key);
    states.push(await shown(page));
  }
  const rest = await page.evaluate(
    ([key, count, source]) => {
      const show = (0, eval)(`() => ${source}`); // eslint-disable-line no-eval
      const states = [];
      for (let press = 0; press < count; press++) {
        document.activeElement.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
        states.push(show());
      }
      return states;
    },
    [key, count - real, shownSource]
  );
  return states.concat(rest);
}

// The number of the last step, from the address that End leaves; back to step 0.
async function lastStep(page) {
  await page.keyboard.press("End");
  const last = Number((await page.evaluate(() => location.hash)).slice("#step=".length));
  await page.keyboard.press("Home");
  return last;
}

let browser;
before(async () => {
  browser = await chromium.launch({ executablePath });
});
after(async () => {
  await browser.close();
});

// Opens a page, failing the test on any script error or any request for
// something other than the page's own file.
async function open(file, hash) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  const problems = [];
  const own = pathToFileURL(file).href;
  page.on("pageerror", (error) => problems.push("script error: " + error.message));
  page.on("console", (message) => {
    if (message.type() === "error") problems.push("console error: " + message.text());
  });
  page.on("request", (request) => {
    if (request.url().split("#")[0] !== own) problems.push("request: " + request.url());
  });
  await page.goto(own + (hash || ""));
  return { page, problems };
}

for (const [program, section, file] of pages) {
  describe(`${program} ${section}`, () => {
    const expected = expectedOutput(program, section);
    const expectedLines = expected.split(/(?<=\n)/);
    let walked; // what each step shows, from step 0 to the last

    it("steps forward to exactly the program's output, each step's output a prefix of it", async () => {
      const { page, problems } = await open(file);
      const stepCount = await lastStep(page);
      walked = [await shown(page)].concat(await walk(page, "ArrowRight", stepCount + 1));
      assert.deepEqual(walked.pop(), walked[stepCount], "\u2192 at the last step stays there");
      walked.forEach((step, index) => {
        assert.equal(step.hash, `#step=${index}`);
        assert.ok(expected.startsWith(step.output), `step ${index} shows output that the program never wrote`);
        const numbers = expectedLines.slice(0, step.lines.length).map((_, line) => String(line + 1));
        assert.deepEqual(step.lines, numbers, `step ${index}: one data-line element per line, from 1`);
      });
      const last = walked[stepCount];
      assert.equal(last.output, expected);
      assert.deepEqual(last.objects, [], "an object is still alive after the last step");
      await page.keyboard.press("Home");
      await page.keyboard.press("End");
      assert.deepEqual(await shown(page), last, "End goes to the last step");
      await page.screenshot({ path: path.join(screenshots, `${program}-${section}.png`), fullPage: true });
      assert.deepEqual(problems, []);
      await page.close();
    });

    it("steps back through the same states: each \u2190 undoes a \u2192", async () => {
      const last = walked.length - 1;
      const { page, problems } = await open(file, `#step=${last}`);
      assert.deepEqual(await shown(page), walked[last]);
      const back = await walk(page, "ArrowLeft", last);
      back.forEach((step, index) => assert.deepEqual(step, walked[last - 1 - index], `step ${last - 1 - index}`));
      await page.keyboard.press("End");
      await page.keyboard.press("Home");
      assert.deepEqual(await shown(page), walked[0], "Home goes to step 0");
      assert.deepEqual(problems, []);
      await page.close();
    });

    it("keeps the step in the address, and opens an address at its step", async () => {
      const middle = Math.floor(walked.length / 2);
      const { page, problems } = await open(file, `#step=${middle}`);
      assert.deepEqual(await shown(page), walked[middle]);
      await page.locator("[data-action=forward]").click();
      assert.equal(await page.evaluate(() => location.hash), `#step=${middle + 1}`);
      await page.reload();
      assert.deepEqual(await shown(page), walked[middle + 1], "a reload keeps the step");
      await page.evaluate(() => {
        location.hash = "#step=0";
      });
      await page.waitForFunction(() => document.querySelector("[data-pane=output]").textContent === "");
      assert.deepEqual(problems, []);
      await page.close();
    });

    it("goes from a click on output line K to the step that ends it: lines 1 to K", async () => {
      const { page, problems } = await open(file);
      await page.keyboard.press("End");
      const clicked = async (line) => {
        await page.locator(`[data-pane=output] [data-line="${line}"]`).click();
        return (await shown(page)).output;
      };
      // A real click on the first and the last line, the others from inside the page.
      const outputs = { 1: await clicked(1) };
      await page.keyboard.press("End");
      outputs[expectedLines.length] = await clicked(expectedLines.length);
      await page.keyboard.press("End");
      Object.assign(
        outputs,
        await page.evaluate((lines) => {
          const outputs = {};
          for (let line = lines - 1; line >= 2; line--) {
            document.querySelector(`[data-pane=output] [data-line="${line}"]`).click();
            outputs[line] = document.querySelector("[data-pane=output]").textContent;
          }
          return outputs;
        }, expectedLines.length)
      );
      for (let line = 1; line <= expectedLines.length; line++) {
        assert.equal(outputs[line], expectedLines.slice(0, line).join(""), `after a click on line ${line}`);
      }
      assert.deepEqual(problems, []);
      await page.close();
    });
  });
}

describe("rational-demo testPlus", () => {
  const file = path.join(pagesDir, "rational-demo", "testPlus.html");

  it("shows all nine objects with their fields", async () => {
    const { page } = await open(file);
    const stepCount = await lastStep(page);
    const seen = new Map();
    for (const step of await walk(page, "ArrowRight", stepCount)) {
      for (const [number, fields] of step.objects) {
        if (!seen.has(number)) seen.set(number, fields);
      }
    }
    // Each as it was first seen: r1, r2, the copies that printRational takes, the sums.
    assert.deepEqual(Object.fromEntries(seen), {
      1: { nom: "1", denom: "5" },
      2: { nom: "3", denom: "7" },
      3: { nom: "1", denom: "5" },
      4: { nom: "3", denom: "7" },
      5: { nom: "22", denom: "35" },
      6: { nom: "4", denom: "9" },
      7: { nom: "22", denom: "35" },
      8: { nom: "338", denom: "315" },
      9: { nom: "22", denom: "35" },
    });
    await page.close();
  });

  it("asks in predict mode before a trace line, and scores a right and a wrong answer", async () => {
    const { page, problems } = await open(file);
    await page.locator("[data-action=predict]").click();
    const output = () => page.locator("[data-pane=output]").textContent();
    const choices = page.locator("[data-choice]:visible");
    const last = await lastStep(page);
    async function forwardToQuestion() {
      for (let press = 0; press < last && (await choices.count()) === 0; press++) {
        const before = await output();
        await page.keyboard.press("ArrowRight");
        if ((await choices.count()) > 0) assert.equal(await output(), before, "the question comes before the line");
      }
      assert.ok((await choices.count()) >= 2, "a question with at least two choices");
      const written = await output();
      await page.keyboard.press("ArrowRight");
      assert.equal(await output(), written, "nothing is written until a choice is made");
    }
    // The first trace line is r1's construction from two integers.
    await forwardToQuestion();
    await page.locator('[data-choice="constructor Rational(int, int)"]').click();
    assert.match(await output(), / constructor by parameters Rational : 1 \/ 5\n$/);
    assert.match(await page.locator("#verdict").textContent(), /^Right/);
    assert.equal(await page.locator("#score").textContent(), "Score: 1 of 1");
    // The next is r2's; then the copy of r1 that printRational takes: answer wrongly.
    await page.locator("[data-action=predict]").click();
    await page.locator("[data-action=predict]").click(); // off and on again: the score stays
    await forwardToQuestion();
    await page.locator('[data-choice="constructor Rational(int, int)"]').click();
    await forwardToQuestion();
    const wrong = (await choices.allTextContents()).find((choice) => choice !== "copy constructor of #1");
    await page.locator(`[data-choice="${wrong}"]`).click();
    assert.match(await page.locator("#verdict").textContent(), /^Not this time: it is copy constructor of #1/);
    assert.equal(await page.locator("#score").textContent(), "Score: 2 of 3");
    assert.match(await output(), / r1 = {2}copy constructor Rational from 1\/5\n$/);
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe("rational-demo testSetGet", () => {
  it("shows each field as the setters change it", async () => {
    const { page } = await open(path.join(pagesDir, "rational-demo", "testSetGet.html"));
    const values = { 1: [], 2: [] }; // r, then the heap value of pr: each value they show, in turn
    for (const step of await walk(page, "ArrowRight", await lastStep(page))) {
      for (const [number, fields] of step.objects) {
        const text = `${fields.nom}/${fields.denom}`;
        if (values[number][values[number].length - 1] !== text) values[number].push(text);
      }
    }
    // Default-built as 0/1, then setNom(1), then setDenom(3).
    assert.deepEqual(values, { 1: ["0/1", "1/1", "1/3"], 2: ["0/1", "1/1", "1/3"] });
    await page.close();
  });
});
