// The step pages link to the guide's sections by anchors that
// tools/annotate/report/pages.py computes from the Markdown headings; the
// guide's page gets its anchors from make_page.js. Both must give the same
// anchor for each heading, the tricky ones included.
//   DEMOS_TOOLS=<tools folder> PYTHON=<python3> node --test anchors.test.js
"use strict";
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const path = require("node:path");
const { it } = require("node:test");

const tools = process.env.DEMOS_TOOLS;
const { render } = require(path.join(tools, "guide-page", "make_page.js"));

// Headings as the guide writes them in Markdown.
const headings = [
  "5. `testPlus`: three additions, chosen by their operands",
  "11. `testPlusReturnValue`: the sum *is* the variable",
  "3. `testAdress`: even `&` can be overloaded",
  "Three builds: the copies C++17 removes, and the one it may keep",
  "`operator<<` and `operator>>`, with `std::istream::sentry`",
  "`testSetGet`: run only by name",
  "A heading_with_underscores and a - hyphen",
  "Café, naïve: letters beyond ASCII",
  "Two  blanks, and a trailing blank ",
  "`a += b` returns *a*, **not** a copy",
];

it("gives each heading the same anchor as pages.py", () => {
  const python = execFileSync(
    process.env.PYTHON || "python3",
    [
      "-c",
      "import json, sys; sys.path.insert(0, sys.argv[1]); from report import pages; " +
        "print(json.dumps([pages.heading_anchor(h) for h in json.load(sys.stdin)]))",
      path.join(tools, "annotate"),
    ],
    { input: JSON.stringify(headings) }
  );
  const expected = JSON.parse(python.toString("utf8"));
  const page = render(headings.map((heading) => `### ${heading}\n`).join("\n"), "");
  const made = Array.from(page.matchAll(/<h3 id="([^"]*)"/g), (match) => match[1]);
  assert.deepEqual(made, expected);
});
