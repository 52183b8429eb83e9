// Makes the guide's page, docs/reading-the-transcript.html, from its Markdown.
//
//   node make_page.js GUIDE.md PAGE.html            writes the page
//   node make_page.js --check GUIDE.md PAGE.html    fails if PAGE.html is not what it would write
//
// (NODE_PATH names the node_modules that `npm ci` installed from this folder's
// lock file; `cmake --build build/PRESET --target guide-page` does it all.)
//
// One file with its style inside; it asks for nothing beyond itself but the
// charts it shows and the pages it links to, which sit beside it in docs/.
// Each heading's anchor is made by the rule of tools/annotate/report/pages.py
// (heading_anchor), so that the step pages' links land on their section.
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const MarkdownIt = require("markdown-it");
const anchor = require("markdown-it-anchor");

// Where the installed copy's note goes (cmake/InstalledDocument.cmake).
const INSTALLED_NOTE = "<!-- the installed copy's note -->";

// The anchor of a heading, from its text: lower case, every character but
// letters, digits, '_', '-' and blanks dropped, each blank a '-'. The same
// rule as heading_anchor in tools/annotate/report/pages.py, whose \w is
// Python's: letters, digits and '_'. Markdown's own marks (` * _) are gone
// from the text here, and dropped there, so both give the same anchor.
function headingAnchor(text) {
  return text
    .trim()
    .toLowerCase()
    .replace(/[^\p{L}\p{N}_\- ]/gu, "")
    .replace(/ /g, "-");
}

function escapeHtml(text) {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
}

function render(markdown, style) {
  const md = new MarkdownIt({ html: false, linkify: false, typographer: false });
  md.use(anchor, {
    level: [2, 3, 4],
    slugify: headingAnchor,
    tabIndex: false,
    permalink: anchor.permalink.headerLink(),
  });
  const tokens = md.parse(markdown, {});
  const h1 = tokens.findIndex((token) => token.type === "heading_open" && token.tag === "h1");
  const title = h1 === -1 ? "Reading the transcript" : tokens[h1 + 1].content.replace(/`/g, "");
  // A block of code wider than the page scrolls: the keyboard must reach it.
  const body = md.renderer.render(tokens, md.options, {}).replace(/<pre>/g, '<pre tabindex="0">');
  return `<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>${escapeHtml(title)}</title>
<style>
${style}</style>
</head>
<body>
<main>
${INSTALLED_NOTE}
${body}</main>
</body>
</html>
`;
}

function main(argv) {
  const check = argv[0] === "--check";
  const [guide, page] = check ? argv.slice(1) : argv;
  if (!guide || !page) {
    process.stderr.write("usage: node make_page.js [--check] GUIDE.md PAGE.html\n");
    return 2;
  }
  const style = fs.readFileSync(path.join(__dirname, "page.css"), "utf8");
  const html = render(fs.readFileSync(guide, "utf8").replace(/\r\n/g, "\n"), style);
  if (!check) {
    fs.writeFileSync(page, html);
    return 0;
  }
  const committed = fs.existsSync(page) ? fs.readFileSync(page, "utf8").replace(/\r\n/g, "\n") : "";
  if (committed === html) return 0;
  const have = committed.split("\n");
  const want = html.split("\n");
  let line = 0;
  while (line < want.length && have[line] === want[line]) line += 1;
  process.stderr.write(
    `${page} is not what ${path.basename(guide)} makes (first difference at line ${line + 1}); ` +
      "remake it with `cmake --build build/PRESET --target guide-page` and commit it\n"
  );
  return 1;
}

module.exports = { headingAnchor, render, INSTALLED_NOTE };
if (require.main === module) process.exitCode = main(process.argv.slice(2));
