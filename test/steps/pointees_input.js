// The step pages' pointers and references, and the standard input with what each step
// has read: every step of the pages that show them, against the page's own data, on a
// desktop and on a phone, with axe-core. Run by step_pages.test.js, in its browser:
// pointeesAndInput(pages) declares the tests, pages being its open(), fileOf(),
// violations() and viewports.
"use strict";
const assert = require("node:assert/strict");
const { after, before, describe, it } = require("node:test");

// Every step at once, inside the page: what its data says, and what the panes show.
function everyStep() {
  const data = JSON.parse(document.getElementById("steps").textContent);
  const result = [];
  let pointers = [];
  for (let step = 0; step <= data.steps.length; step++) {
    if (step > 0 && data.steps[step - 1].pointers) pointers = data.steps[step - 1].pointers;
    const newURL = location.href.split("#")[0] + "#step=" + step;
    window.dispatchEvent(new HashChangeEvent("hashchange", { newURL }));
    const input = document.querySelector("[data-pane=input]");
    result.push({
      step: Number(document.documentElement.dataset.step),
      pointers,
      read: step === 0 ? data.read_before : data.steps[step - 1].read,
      readBefore: step <= 1 ? data.read_before : data.steps[step - 2].read,
      live: Array.from(document.querySelectorAll("[data-pane=objects] [data-object], [data-pane=objects] [data-dying]"),
        (item) => item.dataset.object || item.dataset.dying),
      shownPointers: Array.from(document.querySelectorAll("[data-pane=objects] li.pointer"), (item) => [
        item.dataset.pointer,
        item.textContent,
      ]),
      inputHidden: input.parentElement.hidden,
      inputText: input.textContent,
      readText: Array.from(input.querySelectorAll(".read"), (part) => part.textContent).join(""),
      markedText: Array.from(input.querySelectorAll("mark"), (part) => part.textContent).join(""),
      told: document.getElementById("input-read").textContent,
    });
  }
  return { data, result };
}

// Each step's pointers as shown, against the page's data: kinds gives each pointer's kind
// by its name. Returns how many pointers the steps showed in all.
function checkPointers({ data, result }, kinds) {
  let seen = 0;
  for (const state of result) {
    assert.equal(state.shownPointers.length, state.pointers.length, `step ${state.step}`);
    state.pointers.forEach(({ name, kind, target, caller }, index) => {
      const [shownName, text] = state.shownPointers[index];
      assert.equal(shownName, name);
      assert.equal(kind, kinds[name], `${name}'s kind`);
      const described = target === null ? null : data.objects[target];
      const expected =
        target === null
          ? name + " \u2192 no live object "
          : name + " \u2192 #" + target + " " + (described.names.join(", then ") || described.role) +
            (state.live.includes(String(target)) ? "" : ", no longer alive") + " ";
      assert.equal(text, expected + kind + (caller ? " in " + caller : ""), `step ${state.step}`);
      seen += 1;
    });
  }
  return seen;
}

// Goes to the first step that shows both a pointer and some input read, then checks it with
// axe-core, and that neither the input nor a pointer runs past the window's right edge.
async function checkAccessibleAndNarrow(page, { result }, violations) {
  const both = result.find((state) => state.shownPointers.length > 0 && state.read > 0).step;
  await page.evaluate((step) => {
    const newURL = location.href.split("#")[0] + "#step=" + step;
    window.dispatchEvent(new HashChangeEvent("hashchange", { newURL }));
  }, both);
  assert.deepEqual(await violations(page), []);
  const wide = await page.evaluate(() =>
    Array.from(document.querySelectorAll("[data-pane=input], li.pointer"))
      .filter((box) => box.getBoundingClientRect().right > window.innerWidth)
      .map((box) => box.outerHTML.slice(0, 60))
  );
  assert.deepEqual(wide, []);
}

// A page opened once, and every step of it walked once, for the tests of one describe,
// which run in turn on it.
function onePage(open, file, viewport) {
  const kept = {};
  before(async () => {
    kept.page = await open(file, "", viewport);
    kept.steps = await kept.page.evaluate(everyStep);
  });
  after(async () => {
    await kept.page.done();
  });
  return kept;
}

const testStreamKinds = { pr1: "pointer", pr: "reference to pointer" };

function pointeesAndInput({ open, fileOf, violations, viewports }) {
  describe("testStream, on a desktop", { concurrency: 1 }, () => {
    const kept = onePage(open, fileOf("rational-demo", "testStream"), viewports.desktop);

    it("testStream: each step shows each pointer with the object it points at", () => {
      assert.ok(checkPointers(kept.steps, testStreamKinds) > 0, "some step shows a pointer");
    });

    it("a pointer at an object that died says so; one in a caller's frame names the caller", () => {
      const texts = kept.steps.result.flatMap((state) => state.shownPointers.map(([, text]) => text));
      assert.ok(texts.includes("pr1 \u2192 #2 heap value of pr1 pointer in testStream"), texts.join("\n"));
      const throughReference = (text) =>
        text.startsWith("pr \u2192 #2 heap value of pr1") && text.endsWith("reference to pointer");
      assert.ok(texts.some(throughReference), "release's reference to pr1 points where pr1 does");
      assert.ok(texts.includes("pr1 \u2192 no live object pointer"), "once released, pr1 points to no live object");
    });

    it("testStream shows its input, what is read so far underlined and what the step read marked", async () => {
      const { data, result } = kept.steps;
      assert.equal(data.input, "1 2 3 4\n");
      const reads = new Set();
      for (const state of result) {
        assert.equal(state.inputHidden, false);
        assert.equal(state.inputText, data.input);
        assert.equal(state.readText, data.input.slice(0, state.read), `step ${state.step}`);
        assert.equal(state.markedText, data.input.slice(Math.min(state.readBefore, state.read), state.read));
        assert.ok(state.told.startsWith(`Read so far: ${state.read} of 8 characters`), state.told);
        reads.add(state.read);
      }
      // nom and denom of each fraction, each read at a step of its own.
      assert.deepEqual([...reads].sort(), [0, 1, 3, 5, 7]);
      // Going back shows the earlier step again, not the marks of the last one shown.
      const back = await kept.page.evaluate(() => {
        window.dispatchEvent(new HashChangeEvent("hashchange", { newURL: location.href.split("#")[0] + "#step=1" }));
        return document.querySelector("[data-pane=input]").querySelectorAll(".read")[0].textContent;
      });
      assert.equal(back, "");
    });

    it("testStream with a pointer and the input, on a desktop: no axe-core violation, nothing too wide", async () => {
      await checkAccessibleAndNarrow(kept.page, kept.steps, violations);
    });
  });

  describe("testAdress", { concurrency: 1 }, () => {
    const kept = onePage(open, fileOf("rational-demo", "testAdress"), viewports.desktop);

    it("testAdress: each step shows each pointer with the object it points at", () => {
      assert.ok(checkPointers(kept.steps, { pr: "pointer" }) > 0, "some step shows a pointer");
    });

    it("a page whose section reads nothing shows no input", () => {
      assert.deepEqual(
        kept.steps.result.filter((state) => !state.inputHidden).map((state) => state.step),
        [],
        "steps that show an input"
      );
    });
  });

  it("friendGlobalFunction: each step shows each pointer with the object it points at", async () => {
    const page = await open(fileOf("friend-demo", "friendGlobalFunction"), "", viewports.desktop);
    const kinds = { f1: "reference", f2: "reference" };
    assert.ok(checkPointers(await page.evaluate(everyStep), kinds) > 0, "some step shows a pointer");
    await page.done();
  });

  it("testStream with a pointer and the input, on a phone: no axe-core violation, nothing too wide", async () => {
    const page = await open(fileOf("rational-demo", "testStream"), "", viewports.phone);
    await checkAccessibleAndNarrow(page, await page.evaluate(everyStep), violations);
    await page.done();
  });
}

module.exports = { pointeesAndInput };
