// The step pages (docs/steps) in Debian's chromium: one browser, the pages in parallel.
//
//   node step_pages.test.js --pages DIR --rational-demo P --friend-demo P --input FILE
//                           --screenshots DIR [--chromium PATH]
//                           [--python P --tools tools/annotate --fixture test/steps]
//
// Each page is checked against the program's own output for its check, run
// here: `rational-demo CHECK` (testStream reads FILE), `friend-demo DEMONSTRATION`;
// and with axe-core for accessibility. With --python, the pages of the
// hand-made events document test/steps/fixture.events.json are made too, and
// show what the keys that the committed pages' runs lack yet (frames, call and
// return, source_fields, why) change.
"use strict";
const assert = require("node:assert/strict");
const { execFile, execFileSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const { pathToFileURL } = require("node:url");
const { after, before, describe, it } = require("node:test");
const { chromium } = require("playwright-core");
const { learnerPages } = require("./learner_pages.js");
const { pointeesAndInput } = require("./pointees_input.js");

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
const python = option("python", "");
const axeSource = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");
const desktop = { width: 1280, height: 800 };
const phone = { width: 390, height: 844 };

// Every page, as [program, section, file].
const pages = Object.keys(programs).flatMap((program) =>
  fs
    .readdirSync(path.join(pagesDir, program))
    .filter((name) => name.endsWith(".html"))
    .sort()
    .map((name) => [program, name.slice(0, -".html".length), path.join(pagesDir, program, name)])
);
const fileOf = (program, section) => path.join(pagesDir, program, section + ".html");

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
  const root = document.documentElement;
  const current = document.querySelector("[data-pane=source] [data-current]");
  return {
    step: root.dataset.step,
    steps: root.dataset.steps,
    kind: root.dataset.kind,
    output: document.querySelector("[data-pane=output]").textContent,
    marked: Array.from(document.querySelectorAll("[data-pane=output] mark"), (mark) => mark.textContent).join(""),
    lines: Array.from(document.querySelectorAll("[data-pane=output] [data-line]"), (line) => line.dataset.line),
    current: current ? current.textContent : null,
    currentMarked: current ? current.getAttribute("aria-current") : null,
    objects: Array.from(document.querySelectorAll("[data-pane=objects] [data-object]"), (object) => [
      object.dataset.object,
      JSON.parse(object.dataset.fields),
    ]),
    dying: Array.from(document.querySelectorAll("[data-pane=objects] [data-dying]"), (object) => object.dataset.dying),
    why: ((why) => (why.hidden ? "" : why.textContent))(document.getElementById("why")),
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
  const real = Math.min(count, 2);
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

// Inside the page: sets the address to #step=N unless N is null, then waits by the page's
// own timers (five seconds at most) until it shows step `shows`, with that step's address
// (which the page writes once stepping pauses); returns what it shows. One round trip.
async function settleInPage([step, shows, source]) {
  const show = (0, eval)(`() => ${source}`); // eslint-disable-line no-eval
  if (step !== null) location.hash = "#step=" + step;
  const ready = () =>
    document.documentElement.dataset.step === String(shows) && location.hash === "#step=" + shows;
  for (const start = Date.now(); !ready(); await new Promise((resolve) => setTimeout(resolve, 0))) {
    if (Date.now() - start > 5000) throw new Error(`no step ${shows} at ${location.hash}, after #step=${step}`);
  }
  return show();
}

// Opens step N through the address, as a reader's link would, and returns what the page
// shows once it shows step `shows` (N itself unless given).
const goTo = (page, step, shows = step) => page.evaluate(settleInPage, [step, shows, shownSource]);

// What the page shows once it shows step N, at its address.
const addressed = (page, step) => page.evaluate(settleInPage, [null, step, shownSource]);

// Reloads the page once the browser holds what the page last wrote in its history entry
// (its address, after the score it keeps there): the page writes it at once, but the
// browser learns it later, and a reload that it began before would load the entry as it
// was (seen under load: the address of two answers before, and no score). The browser's
// own list of the tab's entries tells, polled for five seconds at most.
async function reloadOnceKept(page) {
  const { step } = await shown(page);
  await addressed(page, Number(step));
  const written = await page.evaluate(() => location.href);
  const session = await page.context().newCDPSession(page);
  try {
    for (const start = Date.now(); ; await new Promise((resolve) => setTimeout(resolve, 10))) {
      const { currentIndex, entries } = await session.send("Page.getNavigationHistory");
      if (entries[currentIndex].url === written) break;
      if (Date.now() - start > 5000) throw new Error(`the browser's entry is ${entries[currentIndex].url}, not ${written}`);
    }
  } finally {
    await session.detach();
  }
  await page.reload();
}

// A reader's click on the first element that matches: the browser's own mouse events at
// the element's centre, once it is scrolled into view, failing if another element covers
// that point. One round trip and the mouse's, where a locator's click takes many.
async function click(page, selector) {
  const point = await page.evaluate((selector) => {
    const target = document.querySelector(selector);
    if (!target) return `no ${selector}`;
    target.scrollIntoView({ block: "nearest", inline: "nearest" });
    const box = target.getBoundingClientRect();
    const [x, y] = [box.left + box.width / 2, box.top + box.height / 2];
    const hit = document.elementFromPoint(x, y);
    return target.contains(hit) ? [x, y] : `${selector} is under ${hit ? hit.outerHTML.slice(0, 80) : "nothing"}`;
  }, selector);
  if (typeof point === "string") throw new Error(point);
  await page.mouse.click(point[0], point[1]);
}

// Presses a key inside the page, as a keyboard would send it to the document: for the
// tests whose subject is not the key itself.
function dispatchKey(page, key) {
  return page.evaluate((key) => {
    document.activeElement.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
  }, key);
}

// One browser, and one context for each viewport. Its tabs are kept and taken again
// by the next test that opens a page: a new tab costs the browser some four times what
// loading a page in a kept one does. A tab comes back as a new one would: its session's
// storage (the score) emptied, the context's colours, the mouse off the page's controls.
// A context has six tabs at most, and a test that opens a page waits for one to be free:
// more than keep two cores busy each cost a renderer process and made the run no faster.
// A tab that a failed test kept is not waited for: after five seconds with none given
// back, a new one is opened.
const tabsPerContext = 6;
const stalled = 5000;
let browser;
const contexts = new Map();
before(async () => {
  // Scrolling by the keyboard at once, not animated: what a key scrolled shows when it returns.
  browser = await chromium.launch({ executablePath, args: ["--disable-smooth-scrolling"] });
});
after(async () => {
  await browser.close();
});
function contextFor(viewport) {
  const key = JSON.stringify(viewport);
  if (!contexts.has(key)) {
    contexts.set(key, { context: browser.newContext({ viewport }), free: [], tabs: 0, waiting: [] });
  }
  return contexts.get(key);
}

async function takeTab(kept) {
  if (kept.free.length > 0) return kept.free.pop();
  if (kept.tabs >= tabsPerContext) {
    const given = await new Promise((resolve) => {
      const waiter = { resolve, timer: setTimeout(() => resolve(null), stalled) };
      kept.waiting.push(waiter);
    });
    if (given) return given;
  }
  kept.tabs++;
  return newTab(await kept.context);
}

function giveBack(kept, page) {
  for (const waiter of kept.waiting) clearTimeout(waiter.timer);
  const next = kept.waiting.shift();
  if (next) {
    // Those still waiting wait afresh: a tab was given back.
    for (const waiter of kept.waiting) waiter.timer = setTimeout(() => waiter.resolve(null), stalled);
    next.resolve(page);
  } else {
    kept.free.push(page);
  }
}

// A tab whose script errors and requests are checked: each open() gives it the
// page's own file, the one request allowed.
async function newTab(context) {
  const page = await context.newPage();
  page.on("pageerror", (error) => page.problems.push("script error: " + error.message));
  page.on("console", (message) => {
    if (message.type() === "error") page.problems.push("console error: " + message.text());
  });
  page.on("request", (request) => {
    if (request.url().split("#")[0] !== page.own) page.problems.push("request: " + request.url());
  });
  return page;
}

// Opens a page in a free tab, failing the test (at page.done()) on any script error
// or any request for something other than the page's own file.
async function open(file, hash = "", viewport = desktop) {
  const kept = contextFor(viewport);
  const page = await takeTab(kept);
  const own = pathToFileURL(file).href;
  // An address that differs in its fragment alone would keep the document there: load it again.
  const sameDocument = hash !== "" && page.url().split("#")[0] === own;
  page.own = own;
  page.problems = [];
  await page.goto(own + hash);
  if (sameDocument) await page.reload();
  page.done = async () => {
    const problems = page.problems;
    const emulated = await page.evaluate(() => {
      sessionStorage.clear();
      return matchMedia("(prefers-color-scheme: dark), (forced-colors: active)").matches;
    });
    if (emulated) await page.emulateMedia({ colorScheme: "light", forcedColors: "none" });
    await page.mouse.move(0, 0);
    giveBack(kept, page);
    assert.deepEqual(problems, []);
  };
  return page;
}

// axe-core's violations on the page as it is, as "rule: target" lines.
async function violations(page) {
  if (!(await page.evaluate(() => "axe" in window))) await page.addScriptTag({ content: axeSource });
  // Violations alone: the rules run are the same, only the passes are not gathered.
  const found = await page.evaluate(
    async () => (await window.axe.run(document, { resultTypes: ["violations"] })).violations
  );
  return found.flatMap((violation) => violation.nodes.map((node) => `${violation.id}: ${node.target.join(" ")}`));
}

// What each page showed at each step, from step 0, by section: the walks of "every page".
const walks = {};

// The pages that axe-core checks (one template, so a few cover it: both programs,
// the largest page, the heap value, the input), and those checked in the dark style too.
// (axe-core takes some 0.7 s of a core for each page, more than all else on it.)
const axeChecked = new Set(["testPlus", "testEqual", "testSetGet", "testStream", "friendGlobalFunction"]);
const darkToo = new Set(["testPlus", "friendGlobalFunction"]);

// The four groups below run side by side: the pages, the reading and the keys, the
// pointers and the input, the fixture; then "what the pages show", from the walks of
// the first. Many tests are ready at once, and as many run as there are tabs (open()):
// on two cores the browser's work bounds them, the walks of the pages' own steps the
// most of it, then page loads and round trips, which these tests keep few.
describe("step pages", { concurrency: 4 }, () => {
  describe("every page", { concurrency: 8 }, () => {
    for (const [program, section, file] of pages) {
      // One browser page for each, through all of its tests, in order.
      describe(`${program} ${section}`, { concurrency: 1 }, () => {
        const expected = expectedOutput(program, section);
        const expectedLines = expected.split(/(?<=\n)/);
        let page;
        let walked; // what each step shows, from step 0 to the last, kept for the tests below too
        before(async () => {
          page = await open(file);
        });
        after(async () => {
          await page.done();
        });

        it("steps forward to exactly the program's output, each step writing only what it wrote", async () => {
          const first = await shown(page);
          const stepCount = Number(first.steps);
          walked = [first].concat(await walk(page, "ArrowRight", stepCount + 1));
          assert.deepEqual(walked.pop(), walked[stepCount], "\u2192 at the last step stays there");
          walks[section] = walked;
          walked.forEach((step, index) => {
            assert.deepEqual([step.step, step.steps], [String(index), String(stepCount)], `step ${index}: data-step`);
            assert.ok(expected.startsWith(step.output), `step ${index} shows output that the program never wrote`);
            const numbers = expectedLines.slice(0, step.lines.length).map((_, line) => String(line + 1));
            assert.deepEqual(step.lines, numbers, `step ${index}: one data-line element per line, from 1`);
            if (step.current !== null) assert.equal(step.currentMarked, "step", `step ${index}: aria-current`);
            if (index === 0) return;
            // Only a write writes, and the text marked is what it wrote: no line shows before it is written.
            const added = step.output.slice(walked[index - 1].output.length);
            assert.ok(step.output.startsWith(walked[index - 1].output), `step ${index} takes output back`);
            if (step.kind === "write") assert.ok(added.length > 0, `step ${index}, a write, writes nothing`);
            else assert.equal(added, "", `step ${index}, a ${step.kind}, writes`);
            assert.equal(step.marked, added, `step ${index}: the marked text`);
          });
          const last = walked[stepCount];
          assert.equal(last.output, expected);
          assert.deepEqual(last.objects, [], "an object is still alive after the last step");
          await page.keyboard.press("Home");
          await page.keyboard.press("End");
          assert.deepEqual(await addressed(page, stepCount), last, "End goes to the last step, and its address");
          await page.screenshot({ path: path.join(screenshots, `${program}-${section}.png`) });
        });

        it("steps back through the same states, and clamps the address and \u2190 at either end", async () => {
          const last = walked.length - 1;
          await goTo(page, 0);
          const past = await goTo(page, last + 1000, last);
          assert.deepEqual(past, walked[last], "#step past the last step shows the last step");
          const back = await walk(page, "ArrowLeft", last + 1);
          assert.deepEqual(back.pop(), walked[0], "\u2190 at step 0 stays there");
          back.forEach((step, index) => assert.deepEqual(step, walked[last - 1 - index], `step ${last - 1 - index}`));
          assert.deepEqual(await goTo(page, Math.min(3, last)), walked[Math.min(3, last)]);
          await page.reload();
          assert.deepEqual(await shown(page), walked[Math.min(3, last)], "a reload keeps the step");
        });

        it("goes from a click on output line K to the step that ends it, keeping the focus in the output", async () => {
          await dispatchKey(page, "End");
          await click(page, '[data-pane=output] [data-line="1"]');
          const clicked = await page.evaluate(() => [
            document.querySelector("[data-pane=output]").textContent,
            document.activeElement.closest("[data-pane]").dataset.pane,
          ]);
          assert.deepEqual(clicked, [expectedLines[0], "output"]);
          // The other lines by the page's own clicks, from the last step.
          const outputs = await page.evaluate((lines) => {
            document.activeElement.dispatchEvent(new KeyboardEvent("keydown", { key: "End", bubbles: true }));
            const outputs = {};
            for (let line = lines; line >= 2; line--) {
              document.querySelector(`[data-pane=output] [data-line="${line}"]`).click();
              outputs[line] = document.querySelector("[data-pane=output]").textContent;
            }
            return outputs;
          }, expectedLines.length);
          for (let line = 2; line <= expectedLines.length; line++) {
            assert.equal(outputs[line], expectedLines.slice(0, line).join(""), `after a click on line ${line}`);
          }
        });

        it("has no accessibility violations at its middle step", { skip: !axeChecked.has(section) }, async () => {
          await goTo(page, Math.floor(walked.length / 2));
          assert.deepEqual(await violations(page), []);
          if (darkToo.has(section)) {
            await page.emulateMedia({ colorScheme: "dark" });
            assert.deepEqual(await violations(page), [], "dark");
          }
        });
      });
    }
  });

  describe("reading, keys and predict mode", { concurrency: 5 }, () => {
    it("goes from Enter on a focused output line to the step that ends it, the focus staying on the line", async () => {
      const page = await open(fileOf("rational-demo", "testPlus"));
      const lines = expectedOutput("rational-demo", "testPlus").split(/(?<=\n)/);
      await dispatchKey(page, "End");
      await page.focus("[data-pane=output]");
      await page.keyboard.press("Enter"); // to the line last written
      for (let press = 0; press < 3; press++) await page.keyboard.press("ArrowUp");
      await page.keyboard.press("ArrowDown");
      await page.keyboard.press("Enter");
      const wanted = String(lines.length - 2);
      const after = await page.evaluate(() => [
        document.activeElement.dataset.line,
        document.querySelector("[data-pane=output]").textContent,
      ]);
      assert.deepEqual(after, [wanted, lines.slice(0, lines.length - 2).join("")]);
      // And again from there, with Space; Escape gives the focus back to the pane.
      await page.keyboard.press("ArrowUp");
      await page.keyboard.press(" ");
      const again = await page.evaluate(() => [
        document.activeElement.dataset.line,
        document.querySelector("[data-pane=output]").textContent,
      ]);
      assert.deepEqual(again, [String(lines.length - 3), lines.slice(0, lines.length - 3).join("")]);
      await page.keyboard.press("Escape");
      assert.equal(await page.evaluate(() => document.activeElement.dataset.pane), "output");
      await page.done();
    });

    it("goes to any step by its slider, whose own keys move it one step, and tells the line about to run", async () => {
      const page = await open(fileOf("rational-demo", "testPlus"));
      const slid = await page.evaluate(() => {
        const slider = document.querySelector("[data-action=slider]");
        slider.value = "40";
        slider.dispatchEvent(new Event("input", { bubbles: true }));
        return [document.documentElement.dataset.step, slider.max, document.documentElement.dataset.steps];
      });
      assert.deepEqual(slid, ["40", slid[2], slid[2]]);
      await page.focus("[data-action=slider]");
      await page.keyboard.press("ArrowRight");
      const stepped = await page.evaluate(() => [
        document.documentElement.dataset.step,
        document.querySelector("[data-action=slider]").value,
      ]);
      assert.deepEqual(stepped, ["41", "41"], "one step by the slider's ArrowRight, not two");
      // Each step's innermost frame says whether its line is about to run, runs, or has run.
      const states = await page.evaluate(() => {
        const last = Number(document.documentElement.dataset.steps);
        const seen = {};
        for (let step = 1; step <= last; step++) {
          const newURL = location.href.split("#")[0] + "#step=" + step;
          window.dispatchEvent(new HashChangeEvent("hashchange", { newURL }));
          const frames = document.querySelectorAll("[data-pane=source] .frame .where");
          const state = frames[frames.length - 1].textContent.split(", ").pop();
          const kind = document.documentElement.dataset.kind;
          seen[kind] = Array.from(new Set([...(seen[kind] || []), state]));
        }
        return seen;
      });
      assert.deepEqual(states.statement, ["about to run"]);
      assert.deepEqual(states.return, ["just run"]);
      assert.deepEqual(states.write, ["running"]);
      await page.done();
    });

    it("in the dark style shows the chart on the dark ground, its text light", async () => {
      const page = await open(fileOf("rational-demo", "testPlus"));
      await page.emulateMedia({ colorScheme: "dark" });
      const colours = await page.evaluate(() => {
        const pane = document.querySelector("[data-pane=chart]");
        const ground = pane.querySelector("svg > rect");
        const text = pane.querySelector("svg text[xml\\:space]") || pane.querySelector("svg text");
        const light = (colour) => {
          const [r, g, b] = colour.match(/\d+/g).map(Number);
          return (r + g + b) / 3;
        };
        return {
          pane: light(getComputedStyle(pane).backgroundColor),
          ground: light(getComputedStyle(ground).fill),
          text: light(getComputedStyle(text).fill),
        };
      });
      assert.ok(colours.pane < 80 && colours.ground < 80, `a white block: ${JSON.stringify(colours)}`);
      assert.ok(colours.text > 170, `dark text on the dark ground: ${JSON.stringify(colours)}`);
      await goTo(page, 40);
      await page.screenshot({ path: path.join(screenshots, "dark-rational-demo-testPlus.png"), fullPage: true });
      await page.done();
    });

    it("names a parameter's kind parameter, though it was first the local of the function that made it", async () => {
      // printRational(r++): operator++(int)'s local `before` is returned into printRational's parameter r.
      const page = await open(fileOf("rational-demo", "testPlusPlus"));
      const kinds = await page.evaluate(() => {
        const data = JSON.parse(document.getElementById("steps").textContent);
        return Object.entries(data.objects)
          .filter(([, described]) => /^(unnamed )?parameter /.test(described.names[described.names.length - 1] || ""))
          .map(([number, described]) => {
            const newURL = location.href.split("#")[0] + "#step=" + described.birth;
            window.dispatchEvent(new HashChangeEvent("hashchange", { newURL }));
            const item = document.querySelector(`[data-pane=objects] [data-object="${number}"]`);
            return [described.names.join(", then "), item.querySelector(".kind").textContent];
          });
      });
      assert.deepEqual(kinds, [
        ["parameter r of printRational", "parameter"],
        ["before in Rational::operator++(int), then parameter r of printRational", "parameter"],
      ]);
      await page.done();
    });

    it("wraps long lines, and at 1280\u00d7800 has the live objects beside the output, above the fold", async () => {
      const page = await open(fileOf("rational-demo", "testPlus"));
      const boxes = await page.evaluate(() => {
        document.activeElement.dispatchEvent(new KeyboardEvent("keydown", { key: "End", bubbles: true }));
        return Object.fromEntries(
          ["source", "output", "objects"].map((name) => {
            const pane = document.querySelector(`[data-pane=${name}]`);
            const box = pane.closest(".pane").getBoundingClientRect();
            const wide = pane.scrollWidth - pane.clientWidth;
            return [name, { top: box.top, left: box.left, bottom: box.bottom, wide }];
          })
        );
      });
      assert.ok(boxes.objects.left > boxes.output.left && Math.abs(boxes.objects.top - boxes.output.top) < 2, boxes);
      assert.ok(boxes.objects.bottom <= desktop.height && boxes.source.bottom <= desktop.height, boxes);
      assert.deepEqual([boxes.source.wide, boxes.output.wide], [0, 0], "a line runs past its pane");
      await page.done();
    });

    it("on a 390\u00d7844 phone shows the current line, the marked output and the changed object", async () => {
      for (const [program, section] of [["rational-demo", "testPlus"], ["friend-demo", "friendGlobalFunction"]]) {
        const page = await open(fileOf(program, section), "", phone);
        // Every step, pressed inside the page: where the three things stand on the screen.
        const seen = await page.evaluate(() => {
          const inView = (target) => {
            if (!target) return true;
            const box = target.getBoundingClientRect();
            const pane = target.closest("[data-pane]").getBoundingClientRect();
            const top = Math.max(box.top, pane.top);
            const bottom = Math.min(box.bottom, pane.bottom);
            return bottom - top >= Math.min(12, box.height) && bottom <= innerHeight && top >= 0;
          };
          const seen = [];
          const last = Number(document.documentElement.dataset.steps);
          for (let step = 1; step <= last; step++) {
            document.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowRight", bubbles: true }));
            seen.push({
              step: document.documentElement.dataset.step,
              current: inView(document.querySelector("[data-current]")),
              marked: inView(document.querySelector("[data-pane=output] mark")),
              changed: inView(document.querySelector("[data-pane=objects] .touched")),
              wide: document.documentElement.scrollWidth - innerWidth,
            });
          }
          return seen;
        });
        seen.forEach((state, index) => {
          const step = String(index + 1);
          assert.deepEqual(state, { step, current: true, marked: true, changed: true, wide: 0 }, section);
        });
        await goTo(page, Math.floor(seen.length / 2));
        await page.screenshot({ path: path.join(screenshots, `phone-${program}-${section}.png`) });
        await page.done();
      }
    });

    it("keeps the focus on an object after a click on it, and scrolls a focused pane with the arrows", async () => {
      const page = await open(fileOf("rational-demo", "testPlus"), "#step=40");
      const name = '[data-pane=objects] [data-object="1"] [data-go]';
      const birth = await page.evaluate((name) => document.querySelector(name).dataset.go, name);
      await click(page, name);
      const focused = await page.evaluate(() => [
        document.activeElement.dataset.key,
        document.documentElement.dataset.step,
      ]);
      assert.deepEqual(focused, ["object:1", birth], "the focus stays on #1 after going to its birth");
      // From the last step, the output focused and scrolled to its end.
      const scrolled = await page.evaluate(() => {
        document.activeElement.dispatchEvent(new KeyboardEvent("keydown", { key: "End", bubbles: true }));
        const pane = document.querySelector("[data-pane=output]");
        pane.focus();
        pane.scrollTop = pane.scrollHeight;
        return pane.scrollTop;
      });
      assert.ok(scrolled > 0, "the output does not scroll at all");
      await page.keyboard.press("ArrowUp");
      await page.keyboard.press("ArrowLeft");
      // The browser's scrolling may be smooth: it has a moment (three seconds) to move.
      const [moved, stepped] = await page.evaluate(async (scrolled) => {
        const pane = document.querySelector("[data-pane=output]");
        for (const start = Date.now(); pane.scrollTop >= scrolled && Date.now() - start < 3000; ) {
          await new Promise((resolve) => setTimeout(resolve, 10));
        }
        const root = document.documentElement;
        return [pane.scrollTop < scrolled, root.dataset.step !== root.dataset.steps];
      }, scrolled);
      assert.ok(moved, "ArrowUp did not scroll the focused output");
      assert.equal(stepped, false, "an arrow in a focused pane stepped");
      await page.done();
    });

    it("gives the output one tab stop, and marks the current line in forced colours too", async () => {
      const page = await open(fileOf("rational-demo", "testPlus"));
      const stops = await page.evaluate(() => {
        document.activeElement.dispatchEvent(new KeyboardEvent("keydown", { key: "End", bubbles: true }));
        const output = document.querySelectorAll("[data-pane=output], [data-pane=output] *");
        return Array.from(output).filter((element) => element.tabIndex >= 0).length;
      });
      assert.equal(stops, 1);
      await page.emulateMedia({ forcedColors: "active" });
      await goTo(page, 3);
      const marker = await page.evaluate(() => getComputedStyle(document.querySelector("[data-current]")).outlineStyle);
      assert.equal(marker, "solid");
      await page.done();
    });

    it("predict mode: fair choices, none chosen for the reader, the chart veiled, focus on Next", async () => {
      const page = await open(fileOf("rational-demo", "testPlus"));
      await click(page, "[data-action=predict]");
      // Inside the page: steps on to the next question and returns what the page shows
      // before it and with it (null after the last step). With answer, it then chooses the
      // first choice and goes on by the control that has the focus (Next), as clicks would,
      // and returns what the answer and Next showed too. With all, it does so to the end.
      function questionsInPage([source, answer, all]) {
        const show = (0, eval)(`() => ${source}`); // eslint-disable-line no-eval
        const root = document.documentElement;
        const open = () => document.querySelectorAll("#choices [data-choice]").length > 0;
        const answered = () => ({
          verdict: document.getElementById("verdict").textContent,
          score: document.getElementById("score").textContent,
          focus: document.activeElement.dataset.action,
          predicting: document.querySelector("[data-action=predict]").getAttribute("aria-pressed"),
        });
        const question = () => {
          let before = show();
          while (!open() && root.dataset.step !== root.dataset.steps) {
            before = show();
            document.activeElement.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowRight", bubbles: true }));
          }
          if (!open()) return null;
          // The definition of what writes the next line, and whether the step shown is
          // inside a call of it (not the end of an earlier one): the source pane shows it then.
          const data = JSON.parse(document.getElementById("steps").textContent);
          const step = Number(root.dataset.step);
          const writer = data.steps.slice(step).find((later) => later.kind === "write" && later.at > later.start);
          const definition = writer.frames[writer.frames.length - 1].function;
          const shownStep = step === 0 ? { kind: "start", frames: [] } : data.steps[step - 1];
          const ended = ["born", "dies", "assigned", "return"].includes(shownStep.kind);
          const state = {
            before,
            writerShown: !ended && shownStep.frames.some((frame) => frame.function === definition),
            output: document.querySelector("[data-pane=output]").textContent,
            choices: Array.from(document.querySelectorAll("[data-choice]"), (choice) => choice.dataset.choice),
            focusedChoice: document.activeElement.matches("[data-choice]"),
            // The chart's rows that show, by their numbers (the grey text at each row's start).
            shownRows: Array.from(document.querySelectorAll('[data-pane=chart] text[fill="#666"]')).filter(
              (text) => text.getAttribute("visibility") !== "hidden"
            ).length,
            veiled: Number(document.querySelector("[data-pane=chart] .veil").getAttribute("height")) > 0,
            // The heads of the chart's columns that show: one per object.
            shownHeads: Array.from(document.querySelectorAll('[data-pane=chart] text[transform*="rotate(-90)"]')).filter(
              (text) => text.getAttribute("visibility") !== "hidden"
            ).length,
          };
          if (answer) {
            document.querySelector("[data-choice]").click();
            state.answered = answered();
            document.activeElement.click();
            state.afterNext = answered();
          }
          return state;
        };
        if (!all) return question();
        const states = [];
        for (let state = question(); state !== null; state = question()) states.push(state);
        return states;
      }
      const scoreShown = () => document.getElementById("score").textContent;
      const answered = () =>
        page.evaluate(() => ({
          verdict: document.getElementById("verdict").textContent,
          score: document.getElementById("score").textContent,
          focus: document.activeElement.dataset.action,
          predicting: document.querySelector("[data-action=predict]").getAttribute("aria-pressed"),
        }));
      let asked = 0;
      let right = 0;
      // Objects are numbered as they are born: the highest number seen is how many were.
      let born = 0;
      const checkQuestion = (state) => {
        asked++;
        const before = state.before;
        const which = `question ${asked}`;
        born = Math.max(born, ...before.objects.map(([number]) => Number(number)), ...before.dying.map(Number));
        assert.ok(state.shownHeads <= born, `${which}: the chart names ${state.shownHeads} objects, ${born} born`);
        assert.equal(state.output, before.output, `${which}: the question comes before the line`);
        assert.equal(state.writerShown, false, `${which}: the source pane shows the member that writes`);
        assert.ok(state.choices.length >= 2, `${which}: a question with at least two choices`);
        assert.equal(state.focusedChoice, false, `${which}: a choice has the focus before the reader chose`);
        const alive = new Set(before.objects.map(([number]) => number));
        for (const choice of state.choices) {
          for (const [, number] of choice.matchAll(/#(\d+)/g)) {
            assert.ok(alive.has(number), `${which}: ${choice}: #${number} is not alive`);
          }
        }
        const wholeLines = before.output.split("\n").length - 1;
        assert.equal(state.shownRows, wholeLines, `${which}: the chart shows lines not yet written`);
        assert.ok(state.veiled, `${which}: the chart's bars below the written lines show`);
      };
      const checkAnswer = (after) => {
        if (after.verdict.startsWith("Right")) right++;
        else assert.match(after.verdict, /^Not this time: it is /);
        assert.equal(after.focus, "next", `question ${asked}: the focus after an answer`);
        assert.equal(after.score, `Score: ${right} of ${asked}`);
      };
      // The first three one by one, by real clicks and keys the first two times; the third
      // answer survives a reload and going back.
      for (let state; asked < 3 && (state = await page.evaluate(questionsInPage, [shownSource, false, false])); ) {
        checkQuestion(state);
        if (asked === 1) assert.deepEqual(await violations(page), [], "with a question open");
        // Choose the first choice: right or wrong, the verdict says which.
        if (asked <= 2) await click(page, "[data-choice]");
        else await page.evaluate(() => document.querySelector("[data-choice]").click());
        checkAnswer(await answered());
        if (asked === 1) assert.deepEqual(await violations(page), [], "with an answer shown");
        if (asked === 3) {
          await reloadOnceKept(page);
          await click(page, "[data-action=predict]");
          assert.equal(await page.evaluate(scoreShown), `Score: ${right} of ${asked}`, "after a reload");
          await page.keyboard.press("Home");
          assert.equal(await page.evaluate(scoreShown), `Score: ${right} of ${asked}`, "after going back");
        } else {
          // Enter on Next goes on, and keeps predict mode on; the focus stays on a control once
          // the browser has drawn the page again (it moves the focus off what is hidden then).
          await page.keyboard.press("Enter");
          await page.evaluate(() => new Promise((drawn) => requestAnimationFrame(() => requestAnimationFrame(drawn))));
          const next = await page.evaluate(() => [
            document.activeElement === document.body,
            document.querySelector("[data-action=predict]").getAttribute("aria-pressed"),
          ]);
          assert.deepEqual(next, [false, "true"], "after Next: on the body, predicting");
        }
      }
      // The rest in one round trip, each checked as the first were.
      for (const state of await page.evaluate(questionsInPage, [shownSource, true, true])) {
        checkQuestion(state);
        checkAnswer(state.answered);
        assert.equal(state.afterNext.predicting, "true", `question ${asked}: Next turned predict mode off`);
      }
      assert.ok(asked >= 18, `asked ${asked} times`);
      await page.done();
    });
  });

  describe("pointers, references and the input", { concurrency: 4 }, () =>
    pointeesAndInput({ open, fileOf, violations, viewports: { desktop, phone } })
  );

  learnerPages({ open, violations, python, tools: python ? option("tools") : "" });

  // The fixture's pages, made here by the generator from the hand-made document; the
  // other groups' tabs go on meanwhile (a synchronous run would hold up every one of them).
  async function fixturePages() {
    const directory = fs.mkdtempSync(path.join(require("node:os").tmpdir(), "step-pages-"));
    const script = [
      "import json, sys",
      "sys.path.insert(0, sys.argv[1])",
      "from report import pages",
      "with open(sys.argv[2] + '/fixture.events.json', encoding='utf-8') as events: document = json.load(events)",
      "with open(sys.argv[2] + '/fixture.output', 'rb') as output: written = output.read()",
      "pages.write_pages(document, written, sys.argv[3], 'rational-demo')",
    ].join("\n");
    await new Promise((resolve, reject) =>
      execFile(python, ["-B", "-c", script, option("tools"), option("fixture"), directory], (error) =>
        error ? reject(error) : resolve()
      )
    );
    return directory;
  }

  describe("the fixture's keys", { skip: python ? false : "no --python" }, () => {
    let directory;
    let states;
    before(async () => {
      directory = await fixturePages();
      const page = await open(path.join(directory, "testSet.html"));
      const first = await shown(page);
      states = [first].concat(await walk(page, "ArrowRight", Number(first.steps)));
      states.forEach((state, index) => (state.index = index));
      await page.done();
    });
    after(() => fs.rmSync(directory, { recursive: true, force: true }));
    const objects = (state) => Object.fromEntries(state.objects);
    const rational = (nom, denom) => ({ nom: String(nom), denom: String(denom) });

    it("refreshes the fields at the return of a member that writes nothing, and shows its frame", async () => {
      const returned = states.find((state) => state.kind === "return");
      assert.deepEqual(objects(returned), { 1: rational(3, 5) }, "setNom(3) has returned");
      assert.deepEqual(objects(states[returned.index - 1]), { 1: rational(1, 5) }, "before it returns");
      const page = await open(path.join(directory, "testSet.html"), `#step=${returned.index}`);
      const frames = await page.evaluate(() =>
        Array.from(document.querySelectorAll("[data-pane=source] h3"), (frame) => frame.textContent)
      );
      assert.deepEqual(frames.map((frame) => frame.split(" ")[0]), ["testSet", "Rational::setNom(int)"]);
      await page.done();
    });

    it("shows the object being built from its constructor's first step, and its source emptied by the move", () => {
      const moveLine = states.findIndex((state) => state.output.endsWith(" move constructor Rational from 3/5\n"));
      const born = states.findIndex((state) => state.kind === "born" && state.index > moveLine);
      assert.deepEqual(objects(states[moveLine])["2"], rational(3, 5), "s is shown while its constructor writes");
      // Its constructor first calls r.setNom(0), which writes nothing.
      assert.equal(states[moveLine - 1].kind, "return");
      assert.deepEqual(objects(states[moveLine - 1]), { 1: rational(0, 5), 2: rational(3, 5) }, "from its first step");
      assert.equal(objects(states[moveLine - 2])["2"], undefined, "s is shown before its constructor began");
      assert.deepEqual(objects(states[born]), { 1: rational(0, 1), 2: rational(3, 5) }, "r is emptied by the move");
    });

    it("shows the assigned object's fields at the assignment, and the dying one struck out at its death", async () => {
      const assigned = states.find((state) => state.kind === "assigned");
      assert.deepEqual(objects(assigned), { 1: rational(0, 1), 2: rational(0, 1) });
      assert.deepEqual(
        states.filter((state) => state.kind === "dies").map((state) => state.dying),
        [["2"], ["1"]]
      );
    });

    it("shows a step's why beside the status line, and in the answer of a question", async () => {
      const page = await open(path.join(directory, "testSet.html"));
      const born = states.find((state) => state.kind === "born" && state.objects.length === 2);
      // The why's text, and whether it shows (a box, not hidden), at step N.
      const whyAt = async (step) => {
        await goTo(page, step);
        return page.evaluate(() => {
          const why = document.getElementById("why");
          const box = why.getBoundingClientRect();
          return [why.textContent, box.width > 0 && box.height > 0 && getComputedStyle(why).visibility !== "hidden"];
        });
      };
      const why = "Why: std::move(r) is an rvalue: the move constructor is chosen";
      assert.deepEqual(await whyAt(born.index), [why, true]);
      assert.equal((await whyAt(born.index - 2))[1], false, "a step without a why shows none");
      await page.done();
      const plus = await open(path.join(directory, "testPlus.html"));
      await click(plus, "[data-action=predict]");
      const assignment = await plus.evaluate(() =>
        JSON.parse(document.getElementById("steps").textContent).steps.findIndex((step) => step.ask && step.ask.why)
      );
      await goTo(plus, assignment);
      await plus.keyboard.press("ArrowRight");
      await click(plus, "[data-choice]");
      const verdict = await plus.evaluate(() => document.getElementById("verdict").textContent);
      assert.match(verdict, /Why: r2 already exists: = assigns to it/);
      await plus.done();
    });
  });
});

describe("what the pages show", { concurrency: 4 }, () => {
  it("testPlus: all nine objects with their fields", () => {
    const seen = new Map();
    for (const step of walks.testPlus) {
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
  });

  it("testPlus: the compiler's reasons beside the steps: why each addition was chosen", () => {
    const whys = walks.testPlus.map((step) => step.why).filter((why) => why);
    // r1 + r2: two non-const lvalues, so the friend's Rational& beats the member's const Rational&.
    assert.ok(whys.some((why) => /^Why: operator\+ chosen: the friend Rational operator\+\(Rational&, Rational&\);.*the member Rational operator\+\(const Rational&\) \(viable, but a worse match: .*\[over\.ics\.rank\]\/3\.2\.6/.test(why)), whys.join("\n"));
    // (r1 + r2) + r3: a temporary on the left, which the friend's Rational& cannot take.
    assert.ok(whys.some((why) => /^Why: operator\+ chosen: the member .*the friend Rational operator\+\(Rational&, Rational&\) \(not viable: expects an lvalue for 1st argument\)/.test(why)), whys.join("\n"));
  });

  it("testPlus: a return marks the statement that returned, not the function's first line", () => {
    const returns = walks.testPlus.filter((step) => step.kind === "return");
    assert.ok(returns.length >= 10, `${returns.length} returns`);
    // operator+(Rational&, Rational&) returns from its `return Rational(...)`, every time.
    const plus = returns.filter((step) => step.current && step.current.includes("rLeft.denom, rRight.denom"));
    assert.equal(plus.length, 3, "operator+'s three returns");
    for (const step of returns) {
      assert.doesNotMatch(step.current || "", /^\S.*\(.*\) \{\n$/, `step ${step.step} marks a function's head`);
      assert.doesNotMatch(step.current || "", /std::cout << " FRIEND/, `step ${step.step} marks operator+'s first line`);
    }
  });

  it("testPlus: a label is shown alone until the line it begins goes on", () => {
    const outputs = walks.testPlus.map((step) => step.output);
    const label = outputs.findIndex((output) => output.endsWith(" r1 = "));
    assert.ok(label > 0, "no step ends at the label");
    assert.match(outputs.slice(label).find((output) => output !== outputs[label]), / r1 = {2}copy constructor .*\n$/);
  });

  it("testEqual: the assignment's step shows the assigned object's new fields", () => {
    const assigned = walks.testEqual.find((step) => step.kind === "assigned");
    // " this = rRight = 1 / 5 = 3 / 7": r1 (#1) takes r2's 3/7.
    assert.match(assigned.output, / this = rRight = 1 \/ 5 = 3 \/ 7\n$/);
    assert.deepEqual(new Map(assigned.objects).get("1"), { nom: "3", denom: "7" });
  });

  it("testStream: operator>> and operator<< write each fraction as its object shows it", () => {
    // With 1 2 3 4: r1 (#1) reads 1 / 2, the heap value (#2) 3 / 4; each write of a fraction
    // comes from a friend with no statement stops, and the object shows what it writes.
    const fraction = / (-?\d+) \/ (-?\d+)\n$/;
    const fractions = walks.testStream.filter((step) => fraction.test(" " + step.marked));
    assert.ok(fractions.length >= 4, `${fractions.length} steps`);
    for (const step of fractions) {
      const [, nom, denom] = fraction.exec(" " + step.marked);
      const shownAs = step.objects.filter(([, fields]) => fields.nom === nom && fields.denom === denom);
      assert.ok(shownAs.length > 0, `step ${step.step}: ${JSON.stringify(step.marked)} but ${JSON.stringify(step.objects)}`);
    }
    const read = walks.testStream.find((step) => step.marked === "1 / 2\n");
    assert.deepEqual(new Map(read.objects).get("1"), { nom: "1", denom: "2" });
  });

  it("testSetGet: each field as the setters change it, and a dying object struck out at its death", () => {
    const values = { 1: [], 2: [] }; // r, then the heap value of pr: each value they show, in turn
    const states = walks.testSetGet;
    for (const step of states) {
      for (const [number, fields] of step.objects) {
        const text = `${fields.nom}/${fields.denom}`;
        if (values[number][values[number].length - 1] !== text) values[number].push(text);
      }
    }
    // Default-built as 0/1, then setNom(1), then setDenom(3).
    assert.deepEqual(values, { 1: ["0/1", "1/1", "1/3"], 2: ["0/1", "1/1", "1/3"] });
    const deaths = states.filter((step) => step.kind === "dies");
    assert.deepEqual(
      deaths.map((step) => step.dying),
      [["2"], ["1"]]
    );
  });

});

