// The step pages of a learner's own program (learner/box.cpp, as g++ and clang++ built it:
// learner/remake.py makes its events documents), made here by the generator, chart
// inside, as annotate-serve makes them: markup in its output, its strings and its source
// stays text. Run by step_pages.test.js, in its browser: learnerPages(pages) declares the
// tests, pages being its open(), violations(), python and the tools' folder.
"use strict";
const assert = require("node:assert/strict");
const { execFile } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { after, before, describe, it } = require("node:test");

const fixture = path.join(__dirname, "learner");
const compilers = ["gcc", "clang"];
// The frame of a step whose heading names the function.
const frameOf = (state, name) => state.frames.find((frame) => frame.heading.startsWith(name + " "));

// Makes DIRECTORY/COMPILER/main.html for each compiler's run of box.cpp, and
// DIRECTORY/purse-COMPILER/main.html of purse.cpp's (tally-COMPILER of tally.cpp's), each
// with its chart.
function makePages(python, tools, directory) {
  const script = [
    "import json, os, sys, tempfile",
    "sys.path.insert(0, sys.argv[1])",
    "from report import charts, pages",
    "for run in sys.argv[4:]:",
    "    program, _, compiler = run.rpartition('.')",
    "    with open(os.path.join(sys.argv[2], run + '.events.json'), encoding='utf-8') as events:",
    "        document = json.load(events)",
    "    with open(os.path.join(sys.argv[2], run + '.output'), 'rb') as output:",
    "        written = output.read()",
    "    with tempfile.TemporaryDirectory() as folder:",
    "        svgs = {}",
    "        for name in charts.write_charts(document, written, folder, program or 'box'):",
    "            with open(os.path.join(folder, name), encoding='utf-8') as svg:",
    "                svgs[name[: -len('.svg')]] = svg.read()",
    "    folder = os.path.join(sys.argv[3], (program + '-' if program else '') + compiler)",
    "    pages.write_pages(document, written, folder, program or 'box', svgs)",
  ].join("\n");
  const runs = [compilers, "purse.", "tally."].flatMap((program) =>
    Array.isArray(program) ? program : compilers.map((compiler) => program + compiler)
  );
  return new Promise((resolve, reject) =>
    execFile(python, ["-B", "-c", script, tools, fixture, directory, ...runs], (error, _, stderr) =>
      error ? reject(new Error(stderr || error.message)) : resolve()
    )
  );
}

// Inside the page: every step, by the address, with what would show that markup was taken
// as markup: an element the program's text names, the page's title changed, a pane's text.
function everyStepInPage() {
  const states = [];
  const last = Number(document.documentElement.dataset.steps);
  for (let step = 0; step <= last; step++) {
    const newURL = location.href.split("#")[0] + "#step=" + step;
    window.dispatchEvent(new HashChangeEvent("hashchange", { newURL }));
    states.push({
      step: document.documentElement.dataset.step,
      kind: document.documentElement.dataset.kind,
      unwinding: Array.from(document.querySelectorAll("[data-pane=objects] [data-unwinding]"), (item) => item.dataset.dying),
      output: document.querySelector("[data-pane=output]").textContent,
      marked: Array.from(document.querySelectorAll("[data-pane=output] mark"), (mark) => mark.textContent).join(""),
      shown: Array.from(document.querySelectorAll("[data-pane=objects] [data-object]"), (item) => item.dataset.object),
      dying: Array.from(document.querySelectorAll("[data-pane=objects] [data-dying]"), (item) => item.dataset.dying),
      source: document.querySelector("[data-pane=source]").textContent,
      fields: Array.from(document.querySelectorAll("[data-pane=objects] [data-fields]"), (item) =>
        JSON.parse(item.dataset.fields)
      ),
      objects: Object.fromEntries(
        Array.from(document.querySelectorAll("[data-pane=objects] [data-object]"), (item) => [
          item.dataset.object,
          JSON.parse(item.dataset.fields),
        ])
      ),
      // Each frame's heading and variables: name -> [type, value, object referred to, state].
      frames: Array.from(document.querySelectorAll("[data-pane=source] .frame"), (frame) => ({
        heading: frame.querySelector("h3").textContent,
        read: (frame.querySelector("[data-variables]") || { dataset: {} }).dataset.variables,
        variables: Object.fromEntries(
          Array.from(frame.querySelectorAll("[data-variable]"), (item) => [
            item.dataset.variable,
            [item.dataset.type, item.dataset.value, item.dataset.refers, item.dataset.state],
          ])
        ),
        variablesText: Array.from(frame.querySelectorAll(".variables"), (list) => list.textContent).join(""),
      })),
      objectsText: document.querySelector("[data-pane=objects]").textContent,
      status: document.getElementById("status").textContent,
      current: (document.querySelector("[data-pane=source] [data-current]") || {}).textContent,
      injected: document.querySelectorAll("img, b, u, i, s").length + document.scripts.length - 2,
      title: document.title,
    });
  }
  return states;
}

// Inside the page, in predict mode: at each question, the choice that pick(choices, answer)
// gives, by a click; then what the verdict and the score say. answer is the page's own.
function predictInPage(pickSource) {
  const pick = (0, eval)(pickSource); // eslint-disable-line no-eval
  const data = JSON.parse(document.getElementById("steps").textContent);
  const root = document.documentElement;
  document.dispatchEvent(new KeyboardEvent("keydown", { key: "Home", bubbles: true }));
  document.querySelector("[data-action=predict]").click();
  const told = [];
  while (root.dataset.step !== root.dataset.steps) {
    document.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowRight", bubbles: true }));
    const buttons = Array.from(document.querySelectorAll("#choices [data-choice]"));
    if (buttons.length === 0) continue;
    const step = Number(root.dataset.step) + 1;
    const choices = buttons.map((button) => button.dataset.choice);
    // What writes the next line, and the functions the source pane shows while it asks.
    const writer = data.steps.slice(step - 1).find((later) => later.kind === "write" && later.at > later.start);
    const headings = Array.from(document.querySelectorAll("[data-pane=source] h3"), (heading) => heading.textContent);
    // The writer's definition, by its index in the page's functions, and those shown.
    const definition = writer.frames[writer.frames.length - 1].function;
    // (A birth, death, assignment or return shown ends an earlier call of it: the vector's second move.)
    const before = step === 1 ? { kind: "start", frames: [] } : data.steps[step - 2];
    const ended = ["born", "dies", "assigned", "return"].includes(before.kind);
    const shownDefinitions = ended ? [] : before.frames.map((frame) => frame.function);
    const choice = pick(choices, data.steps[step - 1].ask.answer);
    buttons[choices.indexOf(choice)].click();
    told.push({
      step,
      choices,
      choice,
      writer: writer.function,
      headings,
      writerShown: shownDefinitions.includes(definition),
      verdict: document.getElementById("verdict").textContent,
      score: document.getElementById("score").textContent,
    });
  }
  return told;
}

function learnerPages({ open, violations, python, tools }) {
  describe("a learner's program", { skip: python ? false : "no --python" }, () => {
    let directory;
    before(async () => {
      directory = fs.mkdtempSync(path.join(os.tmpdir(), "learner-pages-"));
      await makePages(python, tools, directory);
    });
    after(() => fs.rmSync(directory, { recursive: true, force: true }));
    // What each page shows at every step, walked once for all the tests that read it.
    const walked = new Map();
    const walk = (file) => {
      if (!walked.has(file)) {
        walked.set(
          file,
          (async () => {
            const page = await open(file);
            const states = await page.evaluate(everyStepInPage);
            await page.done();
            return states;
          })()
        );
      }
      return walked.get(file);
    };

    for (const compiler of compilers) {
      it(`${compiler}: output, strings and source with markup in them show as text, and no script of theirs runs`, async () => {
        const expected = fs.readFileSync(path.join(fixture, compiler + ".output"), "utf8");
        const source = fs.readFileSync(path.join(fixture, "box.cpp"), "utf8");
        const states = await walk(path.join(directory, compiler, "main.html"));
        const page = await open(path.join(directory, compiler, "main.html"));
        const last = states[states.length - 1];
        assert.ok(states.length > 40, `${states.length - 1} steps`);
        assert.equal(last.output, expected, "the last step shows the output, as text");
        assert.ok(expected.includes('<img src=x onerror="') && expected.includes("<!--<script> {{CHART}}"));
        states.forEach((state, index) => {
          assert.equal(state.step, String(index));
          assert.equal(state.injected, 0, `step ${index}: an element made from the program's text`);
          assert.equal(state.title, "box main: step by step", `step ${index}: the title`);
        });
        // The source pane shows the program's own lines, markup as it is written.
        assert.ok(states.some((state) => state.source.includes('Box a(n, "<u>a</u>");')));
        assert.ok(states.some((state) => state.source.includes("std::cout << \"<!--<script> {{CHART}} {{DATA}}\"")));
        assert.ok(source.includes('Box a(n, "<u>a</u>");'));
        // A field's value, a std::string with markup, is text too.
        assert.ok(states.some((state) => state.fields.some((fields) => fields.label_ === '"<u>a</u>"')));
        assert.ok(states.some((state) => state.objectsText.includes('"<s>t</s>"')));
        // The chart's rows are the output's lines, as text.
        const chart = await page.evaluate(() =>
          Array.from(document.querySelectorAll("[data-pane=chart] text"), (text) => text.textContent).join("\n")
        );
        assert.match(chart, /<img src=x onerror="document\.title='pwned'"> 3/);
        assert.deepEqual(await violations(page), []);
        await page.done();
      });
    }

    it("shows the member that writes, defined in its class, by its own name and lines", async () => {
      // Each writer's definition in learner/box.cpp, by its lines (a constructor: which one).
      const own = {
        "Box::Box": [[9, 11], [12, 12], [13, 16]],
        "Box::operator=(Box const&)": [[17, 22]],
        "Box::~Box": [[23, 23]],
        show: [[31, 34]],
        main: [[47, 64]],
      };
      const page = await open(path.join(directory, "clang", "main.html"));
      const writes = await page.evaluate(() => {
        const data = JSON.parse(document.getElementById("steps").textContent);
        const found = [];
        data.steps.forEach((step, index) => {
          if (step.kind !== "write") return;
          const newURL = location.href.split("#")[0] + "#step=" + (index + 1);
          window.dispatchEvent(new HashChangeEvent("hashchange", { newURL }));
          const frames = document.querySelectorAll("[data-pane=source] .frame");
          const frame = frames[frames.length - 1];
          const numbers = Array.from(frame.querySelectorAll(".src"), (line) => Number(line.dataset.n));
          found.push({
            step: index + 1,
            writer: step.function,
            heading: frame.querySelector("h3").textContent,
            lines: [numbers[0], numbers[numbers.length - 1]],
          });
        });
        return found;
      });
      const writers = new Set(writes.map(({ writer }) => writer));
      assert.deepEqual([...writers].sort(), Object.keys(own).sort());
      for (const { step, writer, heading, lines } of writes) {
        assert.ok(heading.startsWith(writer + " box.cpp:"), `step ${step}, ${writer}: ${heading}`);
        assert.ok(
          own[writer].some((range) => range[0] === lines[0] && range[1] === lines[1]),
          `step ${step}, ${writer}: lines ${lines}`
        );
      }
      await page.done();
    });

    it("shows an object from its constructor's first step, and dying from its destructor's", async () => {
      const states = await walk(path.join(directory, "gcc", "main.html"));
      // For each object, the text marked at the first step that shows it so (its
      // constructor's or destructor's own line), and whether it showed so at the step before.
      const first = (attribute) => {
        const found = {};
        states.forEach((state, index) => {
          for (const number of state[attribute]) {
            if (!(number in found)) found[number] = [state.marked, states[index - 1][attribute].includes(number)];
          }
        });
        return found;
      };
      // boxes.push_back(Box(2, "v1")): boxes[0] (#6) is moved from the temporary (#5); then
      // boxes.push_back(std::move(b)): boxes[1] (#7) from b (#4), and on the vector's growth
      // the new boxes[0] (#8) from #6. Each is shown from its own constructor, not from the
      // first write of its statement, which is another's.
      assert.deepEqual(first("shown"), {
        1: ["<b>Box</b> <u>a</u>\n", false],
        2: [" copy <u>a</u>\n", false],
        3: ["<b>Box</b> <s>t</s>\n", false],
        4: ["<b>Box</b> b\n", false],
        5: ["<b>Box</b> v1\n", false],
        6: [" move v1\n", false],
        7: [" move <u>a</u>\n", false],
        8: [" move v1\n", false],
        9: ["<b>Box</b> <i>local</i>\n", false],
      });
      // The destructor's line: b (#4), moved from, has an empty label.
      assert.deepEqual(first("dying"), {
        1: [" ~Box <u>a</u>\n", false],
        2: [" ~Box <u>a</u>\n", false],
        3: [" ~Box <s>t</s>\n", false],
        4: [" ~Box \n", false],
        5: [" ~Box \n", false],
        6: [" ~Box \n", false],
        7: [" ~Box <u>a</u>\n", false],
        8: [" ~Box v1\n", false],
        9: [" ~Box <i>local</i>\n", false],
      });
      states.forEach((state, index) => {
        for (const number of state.dying) {
          assert.ok(!state.shown.includes(number), `step ${index}: #${number} both live and dying`);
        }
      });
    });

    it("shows each function an exception leaves at its throw, before the destructors of its callers' frames", async () => {
      const states = await walk(path.join(directory, "gcc", "main.html"));
      const at = (test) => states.findIndex(test);
      const thrown = at((state) => /^Step \d+: box\.cpp:38 throw /.test(state.status));
      const throwing = at((state) => state.kind === "throw");
      const innerLeft = at((state) => state.status.includes("inner is left by an exception"));
      const localDies = at((state) => state.marked === " ~Box <i>local</i>\n");
      const outerLeft = at((state) => state.status.includes("outer is left by an exception"));
      const handler = at((state) => state.kind === "catch");
      const caught = at((state) => state.marked.startsWith("caught "));
      assert.ok(thrown > 0, "no step of the throw");
      assert.deepEqual(
        [throwing, innerLeft, localDies, outerLeft, handler, caught].map((index) => index - thrown),
        [1, 2, 3, 5, 6, 8],
        "the throw, inner left, then outer's local destroyed (its line, its death), outer left, the handler " +
          "entered, its statement and line"
      );
      assert.match(states[innerLeft].current, /throw std::runtime_error/, "inner is left from its throw");
    });

    it("credits what was read to the line that read it", async () => {
      const page = await open(path.join(directory, "clang", "main.html"));
      const told = await page.evaluate(() => {
        const last = Number(document.documentElement.dataset.steps);
        const found = [];
        for (let step = 1; step <= last; step++) {
          const newURL = location.href.split("#")[0] + "#step=" + step;
          window.dispatchEvent(new HashChangeEvent("hashchange", { newURL }));
          const text = document.getElementById("input-read").textContent;
          if (text.includes(" read \"")) found.push([step, text]);
        }
        return found;
      });
      // std::cin >> n (line 49) reads "3"; the step after it is line 50's, about to run.
      assert.equal(told.length, 1, JSON.stringify(told));
      assert.match(told[0][1], /; box\.cpp:49, the line that ran, read "3"\.$/);
      await page.done();
    });

    it("predict mode: a wrong choice is told wrong, the right one right, and scored so", async () => {
      const page = await open(path.join(directory, "gcc", "main.html"));
      const wrong = await page.evaluate(predictInPage, "(choices, answer) => choices.find((c) => c !== answer)");
      assert.ok(wrong.length >= 8, `${wrong.length} questions`);
      wrong.forEach(({ step, choice, verdict, score }, index) => {
        assert.match(verdict, /^Not this time: it is .*, not .*\./, `step ${step}: ${choice}`);
        assert.ok(verdict.includes(`, not ${choice}.`), `step ${step}: ${verdict}`);
        assert.equal(score, `Score: 0 of ${index + 1}`);
      });
      // Each choice as the learner spells it; the section's own code the answer where main
      // writes, and main no rival of it; the source pane shows no writer before the choice.
      for (const { step, choices, writer, headings, writerShown } of wrong) {
        for (const choice of choices) {
          assert.doesNotMatch(choice, /allocator|__cxx11|basic_string|^main$/, `step ${step}`);
          assert.equal(choice.split("(").length, choice.split(")").length, `step ${step}: ${choice}`);
        }
        if (writer !== "main") {
          assert.ok(!writerShown, `step ${step}: ${writer} shown before the choice: ${headings}`);
        }
      }
      assert.ok(wrong.some(({ choices }) => choices.includes("constructor Box(int, std::string)")));
      await page.done();
      // The right answers on the other compiler's page: this one keeps its score.
      const other = await open(path.join(directory, "clang", "main.html"));
      const right = await other.evaluate(predictInPage, "(choices, answer) => answer");
      assert.ok(right.length >= 8, `${right.length} questions`);
      const mainWrites = right.filter(({ writer }) => writer === "main");
      assert.equal(mainWrites.length, 1, "main's own line");
      assert.equal(mainWrites[0].choice, "no member: main's own code");
      right.forEach(({ step, choice, verdict, score }, index) => {
        assert.ok(verdict.startsWith(`Right: ${choice}.`), `step ${step}: ${verdict}`);
        assert.equal(score, `Score: ${index + 1} of ${index + 1}`);
      });
      await other.done();
    });

    for (const compiler of compilers) {
      it(`${compiler}: the throw, each destructor that unwinding runs, and the handler, as steps in order`, async () => {
        const states = await walk(path.join(directory, "purse-" + compiler, "main.html"));
        const at = (test) => states.findIndex(test);
        const statement = at((state) => /^Step \d+: purse\.cpp:37 throw /.test(state.status));
        assert.ok(statement > 0, "no step of the throw statement");
        // From the throw statement on, what each step is, in order, until the handler writes.
        const caught = at((state) => state.marked === "caught too few coins\n");
        const told = states.slice(statement + 1, caught + 1).map((state) => state.status.replace(/^Step \d+: /, ""));
        assert.deepEqual(told, [
          "pay throws an exception of type std::runtime_error; the calls it leaves are unwound.",
          "pay is left by an exception, on #2 b.",
          `Purse::~Purse writes " ~Purse ann's change\\n".`,
          "#8 change in shop dies, by unwinding.",
          "shop is left by an exception, on #2 b.",
          "a handler in main catches the exception.",
          `purse.cpp:62 std::cout << "caught " << error.what() << '\\n';.`,
          `main writes "caught too few coins\\n".`,
        ]);
        const kinds = states.slice(statement + 1, caught + 1).map((state) => state.kind);
        assert.deepEqual(kinds, ["throw", "return", "write", "dies", "return", "catch", "statement", "write"]);
        // The throw stands on pay's throw; the handler on main's catch, before its own statement.
        assert.match(states[statement + 1].current, /throw std::runtime_error/);
        assert.match(states[statement + 6].current, /catch \(const std::runtime_error& error\)/);
        // change (#8) is marked as destroyed by unwinding from its destructor's first step to its
        // death, and no other object anywhere on the page.
        states.forEach((state, index) => {
          const expected = index === statement + 3 || index === statement + 4 ? ["8"] : [];
          assert.deepEqual(state.unwinding, expected, `step ${index}`);
        });
        assert.match(states[statement + 3].objectsText, /dying: the unwinding runs its destructor/);
        assert.match(states[statement + 4].objectsText, /dies at this step, by unwinding/);
      });
    }

    // tally.cpp: a traced exception object, thrown from a member, caught by reference in a
    // handler on one line that throws it again, then by value in main's.
    for (const compiler of compilers) {
      it(`${compiler}: a throw again, a traced exception object, and handlers' parameters as they begin`, async () => {
        const states = await walk(path.join(directory, "tally-" + compiler, "main.html"));
        const thrown = states.findIndex((state) => state.kind === "throw");
        const caught = states.findIndex((state) => state.marked === "main caught 12\n");
        assert.ok(thrown > 0 && caught > thrown, `throw at ${thrown}, main's line at ${caught}`);
        const told = states
          .slice(thrown, caught + 1)
          .map((state) => [state.kind, state.status.replace(/^Step \d+: /, "")]);
        assert.deepEqual(told.map(([kind]) => kind), [
          "throw", "return", "return", "catch", "statement", "write", "statement",
          "throw", "return", "statement", "write", "born", "catch", "statement", "write",
        ]);
        assert.equal(told[0][1], "Tally::count throws an exception of type Oops (#4 the exception object); " +
          "the calls it leaves are unwound.");
        assert.equal(told[3][1], "a handler in guarded catches the exception.");
        assert.equal(told[7][1], "guarded throws the exception again.");
        assert.equal(told[12][1], "a handler in main catches the exception.");
        // guarded's reference is bound once its handler has begun; main's copy (#5) is made before.
        const variable = (state, frame, name) => frameOf(state, frame).variables[name];
        const unbound = ["const Oops&", undefined, undefined, "not yet initialised"];
        assert.deepEqual(variable(states[thrown + 3], "guarded", "oops"), unbound);
        assert.deepEqual(variable(states[thrown + 4], "guarded", "oops"), ["const Oops&", undefined, "4", undefined]);
        assert.deepEqual(variable(states[thrown + 12], "main", "oops"), ["Oops", undefined, "5", undefined]);
        assert.deepEqual(variable(states[thrown + 14], "main", "oops"), ["Oops", undefined, "5", undefined]);
        // No destructor runs while the exception unwinds: nothing is marked so.
        states.forEach((state, index) => assert.deepEqual(state.unwinding, [], `step ${index}`));
      });
    }

    // purse.cpp: Purse's members, defined in its class, run without statement stops: add()
    // changes a field, then writes it; a move assignment writes the value it took.
    for (const compiler of compilers) {
      const purse = (directory) => path.join(directory, "purse-" + compiler, "main.html");

      it(`${compiler}: at each write, each live object's fields as they are at that write`, async () => {
        const states = await walk(purse(directory));
        const at = (marked) => {
          const found = states.filter((state) => state.marked === marked);
          assert.equal(found.length, 1, `one step writes ${JSON.stringify(marked)}`);
          return found[0];
        };
        // a (#1) is built with 7 coins, then a.add(8) writes its 15: a shows 15 as it does.
        assert.equal(at("Purse ann 7\n").status.includes("writes"), true);
        assert.deepEqual(at(" add 8: 15\n").objects["1"], { owner_: '"ann"', coins_: "15" });
        // b = std::move(a): b (#2) has taken a's owner and 15 coins, a is emptied, as it writes.
        const moved = at(" move= Purse(15)\n");
        assert.deepEqual(moved.objects["2"], { owner_: '"ann"', coins_: "15" });
        assert.deepEqual(moved.objects["1"], { owner_: '""', coins_: "0" });
        // Each line a Purse writes of itself names its owner; each live Purse so named shows that owner.
        for (const state of states) {
          const written = /^ (?:~Purse|move) (\S+)\n$/.exec(state.marked);
          if (written && state.status.includes("writes")) {
            const owners = [...Object.values(state.objects), ...state.fields].map((fields) => fields.owner_);
            assert.ok(owners.includes(`"${written[1]}"`), `step ${state.step}: ${state.marked} among ${owners}`);
          }
        }
      });

      it(`${compiler}: each frame lists its variables: this, references, numbers and strings`, async () => {
        const states = await walk(purse(directory));
        const writing = (marked) => states.find((state) => state.marked === marked && state.status.includes("writes"));
        // main's first statement is about to run: none of its locals is set yet.
        const first = frameOf(states[1], "main");
        assert.deepEqual(first.variables.amount, ["int", undefined, undefined, "not yet initialised"]);
        assert.deepEqual(first.variables.name[3], "not yet initialised");
        // a.add(amount) writes: add's this is a (#1), its parameter the 8 read; main's locals too.
        const add = writing(" add 8: 15\n");
        assert.deepEqual(frameOf(add, "Purse::add").variables, {
          this: ["Purse*", undefined, "1", undefined],
          amount: ["int", "8", undefined, undefined],
        });
        const main = frameOf(add, "main").variables;
        assert.deepEqual(main.amount, ["int", "8", undefined, undefined]);
        assert.deepEqual(main.name, ["std::string", '"ann"', undefined, undefined]);
        assert.deepEqual(main.a, ["Purse", undefined, "1", undefined]);
        assert.deepEqual(main.b, ["Purse", undefined, undefined, "not yet initialised"]);
        assert.match(frameOf(add, "Purse::add").variablesText, /this Purse\* \u2192 #1 a/);
        // b = std::move(a): the operator's this is b (#2), its rvalue reference a (#1).
        assert.deepEqual(frameOf(writing(" move= Purse(15)\n"), "Purse::operator=(Purse&&)").variables, {
          this: ["Purse*", undefined, "2", undefined],
          other: ["Purse&&", undefined, "1", undefined],
        });
        // The loop's i, as each element's constructor writes.
        assert.equal(frameOf(writing("Purse ann0 0\n"), "main").variables.i[1], "0");
        assert.equal(frameOf(writing("Purse ann1 1\n"), "main").variables.i[1], "1");
        // In shop, as its local is built: a reference to b (#2) and one to a std::string.
        const shop = frameOf(writing("Purse ann's change 1\n"), "shop").variables;
        assert.deepEqual(shop.purse, ["Purse&", undefined, "2", undefined]);
        assert.deepEqual(shop.name, ["const std::string&", '"ann"', undefined, undefined]);
        assert.deepEqual(shop.change[3], "not yet initialised");
        // pay's statement: its reference parameter and its int, from its own statement.
        const pay = states.find((state) => frameOf(state, "pay") && frameOf(state, "pay").read === "read");
        assert.ok(pay, "no step shows pay's variables");
        assert.deepEqual(frameOf(pay, "pay").variables, {
          from: ["Purse&", undefined, "2", undefined],
          amount: ["int", "100", undefined, undefined],
        });
        // The vector's elements as the objects they are: boxes[0] (#4) as the loop's second element
        // is built, then, once the vector has grown, the new all[0] (#7) and all[1] (#6).
        assert.equal(frameOf(writing("Purse ann1 1\n"), "main").variables.all[1], "[4]");
        assert.equal(shop.purse[2], "2");
        assert.equal(frameOf(writing("Purse ann's change 1\n"), "main").variables.all[1], "[7,6]");
        // At the end of main, b (#2) is destroyed before a (#1): its bytes are no object's now.
        const last = states.filter((state) => state.marked === " ~Purse \n").pop();
        assert.deepEqual(frameOf(last, "main").variables.b, ["Purse", undefined, undefined, "no live object there"]);
        assert.deepEqual(frameOf(last, "main").variables.a, ["Purse", undefined, "1", undefined]);
        // Values are short text, and every frame's are read, none guessed.
        for (const state of states) {
          for (const frame of state.frames) {
            // Read at each step: at a statement, a write, a call, a throw or a handler of that frame.
            assert.ok(["read", "none"].includes(frame.read), `step ${state.step}: ${frame.heading}: ${frame.read}`);
            for (const [name, [, value]] of Object.entries(frame.variables)) {
              assert.ok(value === undefined || value.length <= 60, `step ${state.step}: ${name} = ${value}`);
            }
          }
        }
      });
    }
  });
}

module.exports = { learnerPages };
