// tools/annotate-serve's page in Debian's chromium: the edit-run-step loop, the compiler's
// marks, the diff of two runs, the requests it refuses, and programs that do not end.
//
//   node serve.test.js --tool tools/annotate-serve --sources DIR --rational-demo P --screenshots DIR
//                      [--chromium PATH] [--cxx COMPILER]
"use strict";
const assert = require("node:assert/strict");
const { execFileSync, spawn } = require("node:child_process");
const fs = require("node:fs");
const http = require("node:http");
const os = require("node:os");
const path = require("node:path");
const readline = require("node:readline");
const { after, before, describe, it } = require("node:test");
const { chromium } = require("playwright-core");

function option(name, fallback) {
  const index = process.argv.indexOf("--" + name);
  if (index === -1 && fallback === undefined) throw new Error("missing --" + name);
  return index === -1 ? fallback : process.argv[index + 1];
}

const tool = option("tool");
const rationalDemo = option("rational-demo");
const screenshots = option("screenshots");
const executablePath = option("chromium", "/usr/bin/chromium");
const cxx = option("cxx", "g++");
const sources = option("sources");

let server;
let address;
let browser;
let page;

// The server, started as a learner would; its first line is the address.
// The servers' run folders are made in a folder of this test's own, so that the runs of
// another test on the machine are not taken for ones this server left. Open to all, as a
// server started by root runs the programs as nobody.
const runsRoot = fs.mkdtempSync(path.join(os.tmpdir(), "serve-test-runs."));
fs.chmodSync(runsRoot, 0o755);
const serverEnvironment = { ...process.env, TMPDIR: runsRoot };

// The servers run hostile programs: each inside an outer bound of this test's own, a count
// of processes for the user that runs them (nobody's, for a server started by root), so
// that a lost limit fails the test rather than filling the machine.
const outerBound = ["--nproc=3000:3000", "--"];
function startTool(args) {
  return spawn("prlimit", [...outerBound, tool, ...args], { stdio: ["ignore", "pipe", "inherit"], env: serverEnvironment });
}

function startServer() {
  return new Promise((resolve, reject) => {
    server = startTool(["--cxx", cxx]);
    server.on("error", reject);
    server.on("exit", (code) => reject(new Error(`annotate-serve ended with status ${code}`)));
    readline.createInterface({ input: server.stdout }).once("line", resolve);
  });
}

// A request to the server as any program could send it, with the headers given.
function request(method, target, headers = {}, body = "") {
  const url = new URL(target);
  return new Promise((resolve, reject) => {
    const sent = http.request({ host: "127.0.0.1", port: url.port, path: url.pathname, method, headers }, (got) => {
      let text = "";
      got.on("data", (chunk) => (text += chunk));
      got.on("end", () => resolve({ status: got.statusCode, text }));
    });
    sent.on("error", reject);
    sent.end(body);
  });
}

// The step page of the last run, once it is loaded.
async function stepsFrame() {
  const steps = await page.evaluate(() => document.body.dataset.steps);
  assert.ok(steps, "the run has no step page");
  await page.waitForFunction((address) => document.querySelector("#steps").src.endsWith(address), steps);
  const frame = page.frameLocator("#steps");
  await frame.locator("body[data-ready], [data-pane=output]").first().waitFor({ state: "attached" });
  return frame;
}

// A key pressed in the step page, as the learner would after clicking into it.
async function stepKey(key) {
  await page.locator("#steps").focus();
  await page.keyboard.press(key);
}

// The code of the file the editor shows, replaced as a learner would: select all, type.
async function typeCode(text) {
  await page.locator("[data-pane=editor] .cm-content").click();
  await page.keyboard.press("Control+a");
  await page.keyboard.insertText(text);
}

// The text the editor shows; whole only while every line is on screen (CodeMirror draws the
// lines in view).
function editorText() {
  return page.locator("[data-pane=editor] .cm-content").evaluate((content) =>
    Array.from(content.querySelectorAll(".cm-line"), (line) => line.textContent).join("\n"));
}

// Runs, and waits for the run's answer on the page; meanwhile is called while it runs.
async function run(meanwhile = async () => {}) {
  const before = await page.evaluate(() => Number(document.body.dataset.answers || 0));
  await page.click("[data-action=run]");
  await meanwhile();
  await page.waitForFunction((count) => Number(document.body.dataset.answers || 0) > count, before,
                             { timeout: 40000 });
}

// The page's own request for a run, sent from here.
function runRequest(files) {
  const url = new URL(address);
  return request("POST", address + "run", { Host: url.host, "Content-Type": "application/json",
                                            "X-Annotate-Serve": "1" }, JSON.stringify({ files, stdin: "" }));
}

// The step page's transcript at its last step.
async function transcript() {
  const frame = await stepsFrame();
  await stepKey("End");
  return frame.locator("[data-pane=output]").evaluate((pane) => pane.textContent);
}

async function load(name) {
  await page.selectOption("#start", { label: name });
}

// Processes still running in a run's folder: there must be none once a run is answered.
// The processes of a run: inside its walls, working in their folder /run/work, with this
// test's servers' tools mounted from runsRoot (the walled runs of another test on the
// machine work in a /run/work of their own); without walls, in a folder of runsRoot.
function walledHere(pid) {
  return fs.readFileSync(`/proc/${pid}/mountinfo`, "utf8").includes(` ${runsRoot}/`);
}

function leftInRunFolders() {
  const left = [];
  for (const pid of fs.readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      const cwd = fs.readlinkSync(`/proc/${pid}/cwd`);
      if ((cwd === "/run/work" && walledHere(pid)) || cwd.startsWith(path.join(runsRoot, "annotate-serve-run."))) {
        left.push(pid);
      }
    } catch {
      // Gone, or not ours to see.
    }
  }
  return left;
}

// A run's program itself running, past its build.
function programRuns() {
  return leftInRunFolders().some((pid) => {
    try {
      return fs.readFileSync(`/proc/${pid}/cmdline`, "utf8").startsWith("./program\0");
    } catch {
      return false;
    }
  });
}

// Waits until check() holds, looking every 25 ms, for the seconds given at most.
async function until(check, seconds = 5) {
  for (let wait = 0; wait < seconds * 40 && !check(); wait++) await new Promise((r) => setTimeout(r, 25));
  return check();
}

before(async () => {
  address = await startServer();
  browser = await chromium.launch({ executablePath, args: ["--no-sandbox"] });
  page = await browser.newPage({ viewport: { width: 1400, height: 1000 } });
  await page.goto(address);
  await page.waitForSelector("body[data-ready=true]");
});

after(async () => {
  if (browser) await browser.close();
  if (server) {
    server.removeAllListeners("exit");
    const ended = new Promise((resolve) => server.once("exit", resolve));
    server.kill("SIGTERM");
    await ended;
  }
  fs.rmSync(runsRoot, { recursive: true, force: true });
});

// A learner's class with a move constructor, moved from once.
const MOVING_BOX = `#include <iostream>
#include <utility>

class Box {
public:
    explicit Box(int v) : value(v) { std::cout << "Box(" << value << ")\\n"; }
    Box(const Box& other) : value(other.value) { std::cout << "copy\\n"; }
    Box(Box&& other) noexcept : value(other.value) { other.value = 0; std::cout << "move\\n"; }
    ~Box() { std::cout << "~Box(" << value << ")\\n"; }

private:
    int value;
};

int main() {
    Box a(1);
    Box b(std::move(a));
}
`;

describe("annotate-serve", () => {
  it("opens on the address it prints, with a code editor and every starting point", async () => {
    assert.match(address, /^http:\/\/127\.0\.0\.1:\d+\/[\w-]{20,}\/$/);
    const names = await page.locator("#start option").allTextContents();
    const checks = execFileSync(rationalDemo, ["--list"]).toString().split("\n").filter(Boolean)
      .map((line) => line.split(/\s+/)[0]);
    for (const name of ["empty", ...checks, "friendGlobalFunction", "friendMemberFunction", "friendClass"]) {
      assert.ok(names.includes(name), `no starting point ${name}`);
    }
    assert.equal(await page.locator("[data-pane=editor] .cm-lineNumbers").count(), 1);
  });

  it("opens the starting point that its address names, as the guide's exercises say", async () => {
    const other = await browser.newPage({ viewport: { width: 1400, height: 1000 } });
    const opened = async () => [await other.locator("#start option:checked").textContent(),
                                await other.locator("#files [aria-selected=true]").textContent(),
                                await other.locator("#state").textContent()];
    try {
      // Each of a table of cases: the address's fragment, then what the page opens and says.
      for (const [fragment, name, file, said] of [
        ["#start=testSign", "testSign", "testSign.cpp", ""],
        ["#start=friendClass", "friendClass", "friendClass.cpp", ""],
        ["#start=testStream", "testStream", "testStream.cpp", ""],
        ["#start=testsign", "empty", "main.cpp", "No starting point is called testsign: this is empty."],
        ["", "empty", "main.cpp", ""],
      ]) {
        await other.goto("about:blank");
        await other.goto(address + fragment);
        await other.waitForSelector("body[data-ready=true]");
        assert.deepEqual(await opened(), [name, file, said], fragment);
      }
      // A fragment typed into the open page's address opens that one too, testStream with
      // its own input.
      await other.goto(address + "#start=testPlus");
      await other.waitForSelector("body[data-ready=true]");
      await other.evaluate(() => { location.hash = "start=testStream"; });
      await other.waitForFunction(() => document.querySelector("#start option:checked").textContent === "testStream");
      assert.equal(await other.locator("#files [aria-selected=true]").textContent(), "testStream.cpp");
      assert.equal(await other.locator("[data-pane=stdin]").inputValue(), "1 2 3 4\n");
    } finally {
      await other.close();
    }
  });

  it("makes a parameter a reference: the copies are gone, and the diff shows them", async () => {
    await load("testPlus");
    await run();
    const first = await transcript();
    assert.equal(first, execFileSync(rationalDemo, ["testPlus"]).toString(), "not the check's own transcript");
    const copies = first.split("\n").filter((line) => line.includes("copy constructor"));
    assert.equal(copies.length, 2);
    const code = await editorText();
    assert.ok(code.endsWith("int main() { testPlus(); }\n"), code);
    assert.ok(code.includes("void printRational(Rational r)"));
    await typeCode(code.replace("void printRational(Rational r)", "void printRational(const Rational& r)"));
    await run();
    // Rational's getters are not const: the compiler says so on the line that calls them.
    const marks = page.locator("[data-pane=diagnostics] [data-line]");
    assert.deepEqual(await marks.evaluateAll((items) => items.map((item) => item.dataset.line)), ["9"]);
    assert.match(await marks.first().textContent(), /getNom.*\n.*getDenom|discards qualifiers[^]*discards qualifiers/);
    // So the learner makes them const, in the class's two files.
    for (const [file, from, to] of [["Rational.h", /int get(Nom|Denom)\(\);/g, "int get$1() const;"],
                                    ["Rational.cpp", /int Rational::get(Nom|Denom)\(\) \{/g,
                                     "int Rational::get$1() const {"]]) {
      const text = fs.readFileSync(path.join(sources, "overload", "rational", file), "utf8");
      assert.equal(text.match(from).length, 2);
      await page.click(`#files [data-file="${file}"]`);
      await typeCode(text.replace(from, to));
    }
    await run();
    assert.equal(await marks.count(), 0, await page.locator("[data-pane=diagnostics]").textContent());
    const second = await transcript();
    assert.ok(!second.includes("copy constructor"), second);
    const removed = await page.locator("[data-pane=diff] [data-removed]").allTextContents();
    const added = await page.locator("[data-pane=diff] [data-added]").allTextContents();
    for (const copy of copies) assert.ok(removed.includes(copy), `the diff does not show ${copy} removed`);
    assert.ok(!added.some((line) => line.includes("copy")), added.join("\n"));
    assert.equal(removed.filter((line) => line.includes("destructor")).length, 2, "two destructor lines go too");
    await page.screenshot({ path: path.join(screenshots, "diff.png"), fullPage: true });
  });

  it("gives the program the standard input typed beside the editor", async () => {
    await load("testStream");
    assert.equal(await page.inputValue("[data-pane=stdin]"), "1 2 3 4\n");
    await page.fill("[data-pane=stdin]", "5 6 7 8\n");
    await run();
    assert.equal(await transcript(), execFileSync(rationalDemo, ["testStream"], { input: "5 6 7 8\n" }).toString());
  });

  it("marks a compile error on its line, with the compiler's message", async () => {
    await load("empty");
    await typeCode("#include <iostream>\n\nint main() {\n    std::cout << undeclared << std::endl;\n}\n");
    await run();
    const marks = page.locator("[data-pane=diagnostics] [data-line]");
    assert.equal(await marks.count(), 1);
    assert.equal(await marks.first().getAttribute("data-line"), "4");
    assert.match(await marks.first().textContent(), /undeclared.*not declared|undeclared identifier/);
    assert.equal(await page.locator("[data-pane=editor] .cm-lint-marker-error").count(), 1);
    await page.screenshot({ path: path.join(screenshots, "compile-error.png"), fullPage: true });
  });

  // What stops a build, each an error in the list, in the gutter where it has a line, and
  // in the count.
  const failed = [
    ["a header not found", '#include "missing.h"\n\nint main() {}\n', "main.cpp:1", /missing\.h/, "compile"],
    ["a function never defined", "int f();\n\nint main() {\n    return f();\n}\n", "main.cpp:4",
     /undefined reference to `f\(\)'/, "link"],
    ["no main", "int mian() {\n    return 0;\n}\n", "", /undefined reference to `main'/, "link"],
  ];
  for (const [what, code, place, said, stageName] of failed) {
    it(`marks ${what} as an error and counts it`, async () => {
      await load("empty");
      await typeCode(code);
      await run();
      const items = page.locator("[data-pane=diagnostics] li");
      assert.equal(await items.count(), 1);
      assert.equal(await items.first().getAttribute("class"), "error");
      const text = await items.first().textContent();
      assert.match(text, said);
      assert.ok(place ? text.startsWith(`${place}: error: `) : text.startsWith("error: "), text);
      assert.doesNotMatch(text + await page.locator("#compiler-output").textContent(), /\.o\b/);
      assert.equal(await page.locator("[data-pane=editor] .cm-lint-marker-error").count(), place ? 1 : 0);
      assert.equal(await page.locator("[data-pane=editor] .cm-lint-marker-warning").count(), 0);
      assert.match(await page.locator("#state").textContent(), new RegExp(`does not ${stageName} \\(1 error\\)`));
      await page.screenshot({ path: path.join(screenshots, `failed-${what.replaceAll(" ", "-")}.png`) });
    });
  }

  it("numbers the runs of each page, from each starting point, and compares them within it", async () => {
    const state = page.locator("#state");
    const diff = page.locator("[data-pane=diff]");
    await load("empty");
    await run();
    await run();
    assert.match(await state.textContent(), /^Run 2: /);
    assert.match(await diff.textContent(), /same as the previous run's/);
    // A tab of its own: its first run is its run 1, with nothing to compare.
    const other = await browser.newPage();
    try {
      await other.goto(address);
      await other.waitForSelector("body[data-ready=true]");
      await other.click("[data-action=run]");
      await other.waitForFunction(() => document.body.dataset.answers === "1", null, { timeout: 40000 });
      assert.match(await other.locator("#state").textContent(), /^Run 1: /);
      assert.match(await other.locator("[data-pane=diff]").textContent(), /Run twice/);
    } finally {
      await other.close();
    }
    await run();
    assert.match(await state.textContent(), /^Run 3: /);
    // Another starting point: another program, whose runs start again.
    await load("friendClass");
    assert.match(await diff.textContent(), /Run twice/);
    await run();
    assert.match(await state.textContent(), /^Run 1: /);
    assert.match(await diff.textContent(), /Run twice/);
  });

  it("keeps the output and the live objects in view beside the statement while stepping, at 1280×900", async () => {
    await page.setViewportSize({ width: 1280, height: 900 });
    try {
      await load("testPlus");
      await run();
      const frame = await stepsFrame();
      // On to the third object's birth (the copy made for printRational's parameter), where
      // the objects pane has three to show.
      const objects = frame.locator("[data-pane=objects] li");
      for (let step = 0; step < 60 && (await objects.count()) < 3; step++) await stepKey("ArrowRight");
      assert.ok((await objects.count()) >= 3, "no step with three objects");
      await page.evaluate(() => window.scrollTo(0, 0));
      const box = await page.locator("#steps").boundingBox();
      const panes = { current: "[data-current]", output: "[data-pane=output]", objects: "[data-pane=objects]" };
      for (const [name, selector] of Object.entries(panes)) {
        const inner = await frame.locator(selector).first().boundingBox();
        assert.ok(inner, `no ${name}`);
        assert.ok(inner.y >= box.y && inner.y + inner.height <= Math.min(box.y + box.height, 900) &&
                  inner.x >= 0 && inner.x + inner.width <= 1280, `${name} out of view: ${JSON.stringify(inner)}`);
      }
      await page.screenshot({ path: path.join(screenshots, "stepping-1280x900.png") });
    } finally {
      await page.setViewportSize({ width: 1400, height: 1000 });
    }
  });

  it("is used from the keyboard: file tabs by arrow keys, Esc and Tab out of the editor, Ctrl+Enter in the input",
    async () => {
      await load("testPlus");
      const focused = () => page.evaluate(() => document.activeElement.dataset.file || document.activeElement.id);
      await page.locator("#files [aria-selected=true]").focus();
      const moves = [["ArrowRight", "Rational.h"], ["End", "Rational.cpp"], ["ArrowRight", "testPlus.cpp"],
                     ["ArrowLeft", "Rational.cpp"], ["Home", "testPlus.cpp"], ["ArrowRight", "Rational.h"]];
      for (const [key, file] of moves) {
        await page.keyboard.press(key);
        assert.equal(await focused(), file, key);
        assert.equal(await page.locator("#files [aria-selected=true]").getAttribute("data-file"), file);
      }
      assert.match(await editorText(), /class Rational/);
      // Into the editor, where Tab indents; Esc, then Tab, leaves it, as the page says.
      assert.match(await page.locator("#editor-keys").textContent(), /Esc, then Tab/);
      const inEditor = () =>
        page.evaluate(() => document.querySelector("[data-pane=editor]").contains(document.activeElement));
      await page.locator("[data-pane=editor] .cm-content").click();
      await page.keyboard.press("Tab");
      assert.ok(await inEditor(), "Tab left the editor");
      await page.keyboard.press("Escape");
      await page.keyboard.press("Tab");
      assert.ok(!(await inEditor()), "Esc, then Tab, did not leave the editor");
      // Run from the standard input's box.
      const before = await page.evaluate(() => Number(document.body.dataset.answers || 0));
      await page.locator("[data-pane=stdin]").focus();
      await page.keyboard.press("Control+Enter");
      await page.waitForFunction((count) => Number(document.body.dataset.answers || 0) > count, before,
                                 { timeout: 40000 });
      assert.equal(await page.inputValue("[data-pane=stdin]"), "", "Ctrl+Enter typed into the input");
    });

  it("shows an object moved from another in a learner's class", async () => {
    await load("empty");
    await typeCode(MOVING_BOX);
    await run();
    const frame = await stepsFrame();
    // Forward until the second box is born.
    for (let step = 0; step < 40; step++) {
      const objects = await frame.locator("[data-pane=objects]").textContent();
      if (objects.includes("moved from")) {
        assert.match(objects, /moved from #1/);
        return;
      }
      await stepKey("ArrowRight");
    }
    assert.fail("no step shows an object moved from #1");
  });

  it("explains each step when asked: the move's why names std::move", async () => {
    await load("empty");
    await typeCode(MOVING_BOX);
    await page.check("[data-action=why]");
    try {
      await run();
    } finally {
      await page.uncheck("[data-action=why]");
    }
    const frame = await stepsFrame();
    const seen = [];
    for (let step = 0; step < 40; step++) {
      const why = await frame.locator("#why").evaluate((element) => (element.hidden ? "" : element.textContent));
      if (/std::move/.test(why)) return;
      seen.push(why);
      await stepKey("ArrowRight");
    }
    assert.fail(`no step explains the move by std::move: ${seen.filter(Boolean).join(" | ")}`);
  });

  it("refuses a request without the token, from a foreign Origin, or for a foreign Host", async () => {
    const url = new URL(address);
    const own = { Host: url.host };
    const post = { ...own, "Content-Type": "application/json", "X-Annotate-Serve": "1" };
    const body = JSON.stringify({ files: { "main.cpp": "int main() {}\n" }, stdin: "" });
    assert.equal((await request("GET", address + "starts", own)).status, 200, "the page's own request");
    assert.equal((await request("GET", `${url.origin}/starts`, own)).status, 403, "no token");
    const token = url.pathname.slice(1, -1);
    const another = token.slice(0, -1) + (token.endsWith("A") ? "B" : "A");
    assert.equal((await request("GET", `${url.origin}/${another}/starts`, own)).status, 403, "another token");
    assert.equal((await request("GET", `${url.origin}/${token.slice(0, -1)}/starts`, own)).status, 403,
                 "a part of the token");
    assert.equal((await request("POST", address + "run", { ...post, Origin: "http://example.com" }, body)).status,
                 403, "a foreign Origin");
    assert.equal((await request("GET", address + "starts", { Host: `example.com:${url.port}` })).status, 403,
                 "a foreign Host");
    assert.equal((await request("POST", address + "run", { ...own, "Content-Type": "application/json" }, body)).status,
                 403, "a POST without the page's header");
    // A page of another site in the same browser: the browser marks its request cross-site.
    const other = await browser.newPage();
    await other.goto("about:blank");
    const status = await other.evaluate(async (target) => {
      try {
        const answer = await fetch(target, { method: "POST", body: "{}", headers: { "X-Annotate-Serve": "1" } });
        return answer.status;
      } catch {
        return "refused";
      }
    }, address + "run");
    assert.equal(status, "refused");
    await other.close();
  });

  const endless = [
    ["loops forever", "int main() {\n    volatile long i = 0;\n    for (;;) {\n        ++i;\n    }\n}\n",
     /processor time|longer than/],
    ["forks without end", "#include <unistd.h>\n\nint main() {\n    for (;;) {\n        fork();\n    }\n}\n",
     /processes|processor time|longer than/],
    ["writes 100 MB", "#include <cstdio>\n#include <string>\n\nint main() {\n    const std::string line(1023, 'x');\n" +
     "    for (int i = 0; i < 100 * 1024; ++i) {\n        std::puts(line.c_str());\n    }\n}\n",
     /wrote more than 16 MiB|processor time/],
  ];
  for (const [what, code, message] of endless) {
    it(`stops a program that ${what}, with a message, and serves on`, async () => {
      await load("empty");
      await typeCode(code);
      // One run at a time: another, sent while this one runs, is refused.
      await run(async () => {
        if (what !== "loops forever") return;
        // Sent once the program runs, the run's build done (the compiler may take 30 s).
        assert.ok(await until(programRuns, 40), "the program did not start");
        const second = await runRequest({ "main.cpp": "int main() {}\n" });
        assert.equal(second.status, 409, second.text);
      });
      const pane = page.locator("[data-pane=message]");
      assert.ok(await pane.isVisible(), "no message");
      assert.match(await pane.textContent(), message);
      // The message says why: gdb's and annotate-run's words on it are not shown.
      const errors = await page.locator("#stderr pre").textContent();
      assert.doesNotMatch(errors, /breakpoint|not defined|annotate-run|memory/, errors);
      assert.deepEqual(leftInRunFolders(), [], "processes left running");
      await page.screenshot({ path: path.join(screenshots, `stopped-${what.split(" ")[0]}.png`) });
      await load("friendClass");
      await run();
      assert.ok(!(await pane.isVisible()), await pane.textContent());
      assert.match(await transcript(), /rose 100/);
    });
  }

  it("opens on a learner's file given on the command line", async () => {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), "serve-test."));
    const file = path.join(folder, "my prog.cpp");
    // Named as a learner names a file, and in Latin-1, as an older editor writes it.
    fs.writeFileSync(file, Buffer.from("// caf\xe9\nint main() { return 0; }\n", "latin1"));
    const other = startTool(["--cxx", cxx, file]);
    try {
      const otherAddress = await new Promise((resolve) =>
        readline.createInterface({ input: other.stdout }).once("line", resolve));
      const answer = await request("GET", otherAddress + "starts", { Host: new URL(otherAddress).host });
      const first = JSON.parse(answer.text)[0];
      assert.equal(first.main, "my prog.cpp");
      assert.deepEqual(first.files, { "my prog.cpp": "// caf\u00e9\nint main() { return 0; }\n" });
      const mine = await browser.newPage();
      try {
        await mine.goto(otherAddress);
        await mine.waitForSelector("body[data-ready=true]");
        assert.match(await mine.locator("#state").textContent(), /my prog\.cpp is not UTF-8: it is read as Latin-1/);
      } finally {
        await mine.close();
      }
      // Stopped in the middle of a run, the server leaves nothing of it running.
      const url = new URL(otherAddress);
      const body = JSON.stringify({ files: { "my prog.cpp": "#include <unistd.h>\nint main() { sleep(60); }\n" } });
      const answered = request("POST", otherAddress + "run", { Host: url.host, "Content-Type": "application/json",
                                                               "X-Annotate-Serve": "1" }, body).catch(() => null);
      assert.ok(await until(programRuns), "the program did not start");
      const ended = new Promise((resolve) => other.once("exit", resolve));
      other.kill("SIGTERM");
      await ended;
      await answered;
      assert.deepEqual(leftInRunFolders(), [], "processes left running");
      // Nothing of the runs is written where the server's own temporary files go.
      const folders = fs.readdirSync(runsRoot).filter((name) => name.startsWith("annotate-serve-run."));
      assert.deepEqual(folders, [], "a run's folder is left");
    } finally {
      other.kill("SIGTERM");
      fs.rmSync(folder, { recursive: true });
    }
  });

  it("has no accessibility violations (axe-core)", async () => {
    // Through the debugger, which the page's Content-Security-Policy does not hold.
    await page.evaluate(fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8"));
    // Violations alone: the rules run are the same, only the passes are not gathered.
    const found = await page.evaluate(
      async () => (await window.axe.run(document, { resultTypes: ["violations"] })).violations);
    assert.deepEqual(found.map((violation) => `${violation.id}: ${violation.nodes.map((n) => n.target).join(" ")}`), []);
  });
});
