// The page of tools/annotate-serve: the files in a code editor, Run, and what the run made:
// the step page, the compiler's messages on their lines, and the transcript's changes.
import { defaultKeymap, history, historyKeymap, indentWithTab, selectAll } from "@codemirror/commands";
import { cpp } from "@codemirror/lang-cpp";
import { HighlightStyle, bracketMatching, indentOnInput, syntaxHighlighting } from "@codemirror/language";
import { lintGutter, setDiagnostics } from "@codemirror/lint";
import { EditorState } from "@codemirror/state";
import { tags } from "@lezer/highlight";
import {
  EditorView, drawSelection, highlightActiveLine, highlightActiveLineGutter, keymap, lineNumbers,
} from "@codemirror/view";

const $ = (selector) => document.querySelector(selector);
const editorPane = $("[data-pane=editor]");
const runButton = $("[data-action=run]");
const stdinPane = $("[data-pane=stdin]");
const whyBox = $("[data-action=why]");
const diagnosticsPane = $("[data-pane=diagnostics]");
const messagePane = $("[data-pane=message]");
const diffPane = $("[data-pane=diff]");
const stateLine = $("#state");
const frame = $("#steps");

let starts = [];
let files = {};        // name: EditorState of each file of the program
let current = null;    // the file the editor shows
let marks = [];        // the last build's marks
let view = null;
// This page's series of runs, new with each starting point: the server numbers the runs and
// compares their transcripts within it.
let series = "";
let answers = 0;       // runs answered, for the tests to wait on

function newSeries() {
  return Array.from(crypto.getRandomValues(new Uint8Array(12)), (byte) => byte.toString(16).padStart(2, "0")).join("");
}

// Colours that keep a contrast of at least 4.5:1 on white and on the active line.
const highlight = HighlightStyle.define([
  { tag: [tags.keyword, tags.controlKeyword, tags.modifier, tags.operatorKeyword], color: "#7a1fa2" },
  { tag: [tags.comment, tags.lineComment, tags.blockComment], color: "#4f5b66", fontStyle: "italic" },
  { tag: [tags.string, tags.character], color: "#a31515" },
  { tag: [tags.number, tags.bool, tags.null], color: "#1c6b1c" },
  { tag: [tags.typeName, tags.className, tags.namespace], color: "#00677a" },
  { tag: [tags.processingInstruction, tags.meta], color: "#6b3a00" },
  { tag: [tags.function(tags.variableName), tags.definition(tags.variableName)], color: "#0033b3" },
  { tag: tags.invalid, color: "#b00020" },
]);

const extensions = () => [
  lineNumbers(), highlightActiveLineGutter(), history(), drawSelection(), indentOnInput(),
  bracketMatching(), highlightActiveLine(), syntaxHighlighting(highlight), cpp(), lintGutter(),
  keymap.of([{ key: "Mod-Enter", run: () => { run(); return true; } }, { key: "Mod-a", run: selectAll },
             indentWithTab, ...defaultKeymap, ...historyKeymap]),
  EditorView.contentAttributes.of({ "aria-label": "Code", "aria-describedby": "editor-keys" }),
];

// A warning is a warning; every other mark (an error, a fatal error, the linker's) stops the build.
const severityOf = (mark) => (mark.severity === "warning" ? "warning" : "error");

function diagnosticsOf(name, state) {
  return marks.filter((mark) => mark.file === name && mark.line >= 1 && mark.line <= state.doc.lines)
    .map((mark) => {
      const line = state.doc.line(mark.line);
      const from = Math.min(line.from + Math.max(mark.column - 1, 0), line.to);
      return { from, to: line.to > from ? line.to : from, severity: severityOf(mark), message: mark.message };
    });
}

function show(name) {
  if (current !== null) files[current] = view.state;
  current = name;
  view.setState(files[name]);
  view.dispatch(setDiagnostics(view.state, diagnosticsOf(name, view.state)));
  for (const tab of document.querySelectorAll("#files button")) {
    tab.setAttribute("aria-selected", String(tab.dataset.file === name));
    tab.tabIndex = tab.dataset.file === name ? 0 : -1;
    if (tab.dataset.file === name) editorPane.setAttribute("aria-labelledby", tab.id);
  }
}

// The file tabs as WAI-ARIA's tabs: Tab reaches the one selected, the arrow keys (and Home,
// End) move to the others and open them.
function moveTab(event) {
  const tabs = Array.from(document.querySelectorAll("#files button"));
  const at = tabs.indexOf(event.target);
  if (at === -1) return;
  const to = { ArrowRight: at + 1, ArrowLeft: at - 1, Home: 0, End: tabs.length - 1 }[event.key];
  if (to === undefined) return;
  event.preventDefault();
  const tab = tabs[(to + tabs.length) % tabs.length];
  show(tab.dataset.file);
  tab.focus();
}

function load(start) {
  files = {};
  current = null;
  marks = [];
  // Another program: its runs start from 1, and compare with none of the last program's.
  // Its steps stay until the next run (the frame is left as it is), said to be the last one's.
  series = newSeries();
  shownRun = 0;
  showDiff(null);
  $("#steps-caption").textContent = frame.hasAttribute("src")
    ? "The steps below are those of the program before: Run to see this one's." : "";
  const tabs = $("#files");
  tabs.replaceChildren();
  const names = [start.main, ...Object.keys(start.files).filter((name) => name !== start.main)];
  for (const name of names) {
    files[name] = EditorState.create({ doc: start.files[name], extensions: extensions() });
    const tab = document.createElement("button");
    tab.type = "button";
    tab.setAttribute("role", "tab");
    tab.setAttribute("aria-controls", "editor");
    tab.id = `tab-${tabs.children.length}`;
    tab.dataset.file = name;
    tab.textContent = name;
    tab.addEventListener("click", () => show(name));
    tabs.append(tab);
  }
  stdinPane.value = start.stdin;
  showMarks([], "");
  show(start.main);
  // What was made of a learner's file (its name, its encoding), said once it is open.
  stateLine.textContent = start.note || "";
}

// One item per marked line, with every message on it.
function showMarks(found, text) {
  marks = found;
  diagnosticsPane.replaceChildren();
  const lines = new Map();
  for (const mark of found) {
    const key = `${mark.file}:${mark.line}`;
    if (!lines.has(key)) lines.set(key, []);
    lines.get(key).push(mark);
  }
  for (const [key, onLine] of lines) {
    const { file, line } = onLine[0];
    const item = document.createElement("li");
    item.dataset.line = String(line);
    item.dataset.file = file;
    item.className = onLine.some((mark) => severityOf(mark) === "error") ? "error" : "warning";
    // A message of the whole program (the linker's, say) has no line to go to.
    const place = line >= 1 ? `${key}: ` : file ? `${file}: ` : "";
    item.textContent = onLine.map((mark) => `${place}${mark.severity}: ${mark.message}`).join("\n");
    item.tabIndex = 0;
    const go = () => {
      if (!(file in files)) return;
      show(file);
      const target = view.state.doc.line(Math.min(Math.max(line, 1), view.state.doc.lines));
      view.dispatch({ selection: { anchor: target.from }, scrollIntoView: true });
      view.focus();
    };
    item.addEventListener("click", go);
    item.addEventListener("keydown", (event) => { if (event.key === "Enter") go(); });
    diagnosticsPane.append(item);
  }
  const output = $("#compiler-output");
  output.textContent = text;
  output.hidden = !text;
  if (current !== null) view.dispatch(setDiagnostics(view.state, diagnosticsOf(current, view.state)));
}

function showMessage(text) {
  messagePane.textContent = text || "";
  messagePane.hidden = !text;
}

// Which run the steps and the diff are of, when it is not the last.
let shownRun = 0;
function caption(result) {
  const text = $("#steps-caption");
  text.textContent = shownRun && shownRun !== result.run
    ? `Run ${result.run} does not build: the steps and changes below are still those of run ${shownRun}.` : "";
}

function showDiff(diff, note = "Run twice to see what changed.") {
  diffPane.replaceChildren();
  if (diff === null) {
    const empty = document.createElement("p");
    empty.className = "empty";
    empty.textContent = note;
    diffPane.append(empty);
    return;
  }
  if (!diff.some((line) => line.kind !== "same")) {
    const empty = document.createElement("p");
    empty.className = "empty";
    empty.textContent = "The transcript is the same as the previous run's.";
    diffPane.append(empty);
  }
  for (const line of diff) {
    const row = document.createElement("div");
    row.dataset[line.kind] = "";
    row.textContent = line.text;
    diffPane.append(row);
  }
}

function showSections(pages) {
  const bar = $("#sections");
  bar.replaceChildren();
  bar.hidden = pages.length < 2;
  for (const page of pages) {
    const button = document.createElement("button");
    button.type = "button";
    button.textContent = page.section;
    button.addEventListener("click", () => {
      frame.src = page.address;
      for (const other of bar.children) other.setAttribute("aria-pressed", String(other === button));
    });
    button.setAttribute("aria-pressed", String(page === pages[0]));
    bar.append(button);
  }
  if (pages.length) frame.src = pages[0].address;
  else frame.removeAttribute("src");
  document.body.dataset.steps = pages.length ? pages[0].address : "";
  frame.hidden = !pages.length;
}

async function run() {
  if (runButton.disabled) return;
  files[current] = view.state;
  const body = { files: {}, stdin: stdinPane.value, why: whyBox.checked, series };
  for (const [name, state] of Object.entries(files)) body.files[name] = state.doc.toString();
  runButton.disabled = true;
  stateLine.textContent = "Compiling and running…";
  const started = performance.now();
  try {
    const answer = await fetch("run", {
      method: "POST", headers: { "Content-Type": "application/json", "X-Annotate-Serve": "1" },
      body: JSON.stringify(body),
    });
    const result = await answer.json();
    showMarks(result.marks || [], result.compiler_output || "");
    showMessage(result.message);
    $("#stderr pre").textContent = result.stderr || "";
    $("#stderr").hidden = !result.stderr;
    if (result.pages) {
      showSections(result.pages);
      shownRun = result.pages.length ? result.run : 0;
    }
    if (result.diff !== undefined) showDiff(result.diff);
    else if (result.pages) showDiff(null, "This run made no transcript to compare.");
    caption(result);
    stateLine.textContent = result.summary || "";
    document.body.dataset.times = JSON.stringify(result.times || {});
    document.body.dataset.run = String(result.run || 0);
    document.body.dataset.answers = String(++answers);
    document.body.dataset.runMs = String(Math.round(performance.now() - started));
  } catch (error) {
    showMessage(`The server did not answer: ${error}`);
    stateLine.textContent = "";
  } finally {
    runButton.disabled = false;
  }
}

async function start() {
  view = new EditorView({ parent: editorPane });
  // The editor's scrolling box is reached from the keyboard, as the text inside it is.
  view.scrollDOM.tabIndex = 0;
  view.scrollDOM.setAttribute("aria-label", "Code, scrolling");
  starts = await (await fetch("starts")).json();
  // Said on the page as at the server's start: runs without walls, or none at all.
  const walls = await (await fetch("walls")).json();
  const wallsPane = $("[data-pane=walls]");
  wallsPane.textContent = walls.refused || (walls.unwalled ? "Runs are not walled in (the server was started with "
    + "--unwalled): a program you run here can read and change your files, as any program you start can." : "");
  wallsPane.hidden = !wallsPane.textContent;
  const select = $("#start");
  let group = null;
  for (const [index, each] of starts.entries()) {
    if (group === null || group.label !== each.group) {
      group = document.createElement("optgroup");
      group.label = each.group;
      select.append(group);
    }
    const option = new Option(each.name, String(index));
    group.append(option);
  }
  select.addEventListener("change", () => load(starts[Number(select.value)]));
  $("#files").addEventListener("keydown", moveTab);
  // Ctrl+Enter runs from the standard input's box too.
  stdinPane.addEventListener("keydown", (event) => {
    if (event.key === "Enter" && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      run();
    }
  });
  runButton.addEventListener("click", run);
  openNamed();
  // Another #start= typed into the address of the open page opens that starting point too.
  window.addEventListener("hashchange", openNamed);
  document.body.dataset.ready = "true";
}

// The starting point that the address names (#start=testSign, as the guide's exercises
// say), else the first.
function openNamed() {
  const named = new URLSearchParams(location.hash.slice(1)).get("start");
  const at = named === null ? 0 : starts.findIndex((each) => each.name === named);
  $("#start").value = String(Math.max(at, 0));
  load(starts[Math.max(at, 0)]);
  if (at === -1) stateLine.textContent = `No starting point is called ${named}: this is ${starts[0].name}.`;
}

start();
