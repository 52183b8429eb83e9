// The time from a click on Run to the run's first step on screen, in chromium, for a
// learner's program of 40 lines (a class with its special members, and a main that uses
// them): the first run (which also builds annotate-run's helpers), then the median of
// runs after an edit, each compiled afresh.
//
//   node measure_run.js --tool tools/annotate-serve [--cxx COMPILER] [--chromium PATH] [--runs N]
"use strict";
const { spawn } = require("node:child_process");
const readline = require("node:readline");
const { chromium } = require("playwright-core");

function option(name, fallback) {
  const index = process.argv.indexOf("--" + name);
  return index === -1 ? fallback : process.argv[index + 1];
}

function program(seed) {
  return `#include <iostream>
#include <utility>

class Counter {
public:
    explicit Counter(int start) : count(start) { std::cout << "Counter(" << count << ")\\n"; }
    Counter(const Counter& other) : count(other.count) { std::cout << "copy " << count << "\\n"; }
    Counter(Counter&& other) noexcept : count(other.count) {
        other.count = 0;
        std::cout << "move " << count << "\\n";
    }
    Counter& operator=(const Counter& other) {
        count = other.count;
        std::cout << "copy assign " << count << "\\n";
        return *this;
    }
    Counter& operator=(Counter&& other) noexcept {
        count = other.count;
        other.count = 0;
        std::cout << "move assign " << count << "\\n";
        return *this;
    }
    ~Counter() { std::cout << "~Counter(" << count << ")\\n"; }

    int get() const { return count; }

private:
    int count;
};

Counter twice(Counter counter) { return Counter(counter.get() * 2); }

int main() {
    Counter a(${seed});
    Counter b = twice(a);
    Counter c(std::move(b));
    a = c;
    c = Counter(7);
    std::cout << a.get() << " " << c.get() << "\\n";
}
`;
}

async function main() {
  const server = spawn(option("tool"), ["--cxx", option("cxx", "g++")], { stdio: ["ignore", "pipe", "inherit"] });
  const address = await new Promise((resolve) => readline.createInterface({ input: server.stdout }).once("line", resolve));
  const browser = await chromium.launch({ executablePath: option("chromium", "/usr/bin/chromium"), args: ["--no-sandbox"] });
  try {
    const page = await browser.newPage({ viewport: { width: 1400, height: 1000 } });
    await page.goto(address);
    await page.waitForSelector("body[data-ready=true]");
    const times = [];
    const parts = [];
    const runs = Number(option("runs", "6"));
    for (let run = 1; run <= runs; run++) {
      const code = program(run);
      if (code.split("\n").length - 1 !== 40) throw new Error("the program is not 40 lines");
      await page.locator("[data-pane=editor] .cm-content").click();
      await page.keyboard.press("Control+a");
      await page.keyboard.insertText(code);
      const started = Date.now();
      await page.click("[data-action=run]");
      // The step page of this run, drawn: its position reads "Step 0 of N". The frame is
      // sandboxed (an origin of its own), so it is read through playwright.
      await page.waitForFunction((count) => document.querySelector("#steps").src.includes(`/steps/${count}/`),
                                 run, { timeout: 60000, polling: 5 });
      let frame;
      while (!(frame = page.frames().find((each) => each.url().includes(`/steps/${run}/`)))) await page.waitForTimeout(5);
      await frame.waitForFunction(() => /Step \d+ of \d+/.test(document.querySelector("#position")?.textContent),
                                  null, { polling: 5 });
      times.push(Date.now() - started);
      parts.push(JSON.parse(await page.evaluate(() => document.body.dataset.times)));
    }
    const warm = times.slice(1).sort((a, b) => a - b);
    console.log(`first run: ${times[0]} ms (annotate-run builds its helpers)`);
    for (const [index, part] of parts.entries()) {
      console.log(`run ${index + 1}: ${times[index]} ms, of which the server's build ${part.build} ms, ` +
                  `annotate-run ${part["annotate-run"]} ms`);
    }
    console.log(`after an edit, ${warm.length} runs: median ${warm[Math.floor(warm.length / 2)]} ms, ` +
                `fastest ${warm[0]} ms, slowest ${warm[warm.length - 1]} ms`);
  } finally {
    await browser.close();
    server.kill("SIGTERM");
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
