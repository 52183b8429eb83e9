// The README's picture of a step page, docs/step-page.png: which step of testPlus it shows,
// chosen by what the step shows, and the note in the picture that says which page and step
// it was taken from, so that a test can tell a picture older than its page.
"use strict";
const crypto = require("node:crypto");
const fs = require("node:fs");
const path = require("node:path");

const PAGE = path.join("steps", "rational-demo", "testPlus.html");
// The line that the constructor of r1 + r2's result writes.
const BUILT = " constructor by parameters Rational : 22 / 35";
const NOTE = "step-page";

// In the page: steps forward from the start to the first step whose output ends with the
// line line, written by a constructor while its object is being built; its number, or 0.
function stepWriting(line) {
  const root = document.documentElement;
  const steps = Number(root.dataset.steps);
  document.dispatchEvent(new KeyboardEvent("keydown", { key: "Home", bubbles: true }));
  for (let step = 1; step <= steps; step++) {
    document.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowRight", bubbles: true }));
    const output = document.querySelector("[data-pane=output]").textContent;
    const building = document.querySelector("[data-pane=objects] [data-building]");
    if (root.dataset.kind === "write" && output.endsWith(line + "\n") && building) return Number(root.dataset.step);
  }
  return 0;
}

// The step of the picture, in a playwright page that shows testPlus's step page.
function pictureStep(page) {
  return page.evaluate(stepWriting, BUILT);
}

function digestOf(file) {
  return crypto.createHash("sha256").update(fs.readFileSync(file)).digest("hex");
}

// What the picture's note says: the page's digest and the step, as text.
function noteFor(docs, step) {
  return `testPlus.html sha256=${digestOf(path.join(docs, PAGE))} step=${step}`;
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// The PNG with a tEXt chunk NOTE: text, put right after its header chunk.
function withNote(png, text) {
  const data = Buffer.from(`${NOTE}\0${text}`, "latin1");
  const chunk = Buffer.alloc(12 + data.length);
  chunk.writeUInt32BE(data.length, 0);
  chunk.write("tEXt", 4, "latin1");
  data.copy(chunk, 8);
  chunk.writeUInt32BE(crc32(chunk.subarray(4, 8 + data.length)), 8 + data.length);
  const headerEnd = 8 + 12 + png.readUInt32BE(8);
  return Buffer.concat([png.subarray(0, headerEnd), chunk, png.subarray(headerEnd)]);
}

// The text of the PNG's tEXt chunk NOTE, or null.
function noteOf(png) {
  for (let at = 8; at + 12 <= png.length; ) {
    const length = png.readUInt32BE(at);
    const type = png.toString("latin1", at + 4, at + 8);
    if (type === "tEXt") {
      const text = png.toString("latin1", at + 8, at + 8 + length);
      if (text.startsWith(NOTE + "\0")) return text.slice(NOTE.length + 1);
    }
    at += 12 + length;
  }
  return null;
}

module.exports = { PAGE, BUILT, pictureStep, noteFor, withNote, noteOf };
