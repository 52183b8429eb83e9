// Steps through one section of a traced run. The data (the element #steps) is
// written by tools/annotate/report/pages.py; step N shows the run after N events, and
// step 0 before any. The address keeps the step as #step=N.
"use strict";
(function () {
  const data = JSON.parse(document.getElementById("steps").textContent);
  const steps = data.steps;
  const lastStep = steps.length;
  const panes = {
    source: document.querySelector("[data-pane=source]"),
    output: document.querySelector("[data-pane=output]"),
    objects: document.querySelector("[data-pane=objects]"),
    chart: document.querySelector("[data-pane=chart]"),
  };
  const status = document.getElementById("status");
  const position = document.getElementById("position");
  const question = document.getElementById("question");
  const choicesBox = document.getElementById("choices");
  const verdict = document.getElementById("verdict");
  const scoreBox = document.getElementById("score");
  const predictButton = document.querySelector("[data-action=predict]");

  // The live objects after each step, from their number to their fields, and
  // the objects each step touched: replayed once, so that any step shows at once.
  const lives = [new Map()];
  const touched = [new Set()];
  steps.forEach(function (step, index) {
    const live = new Map(lives[index]);
    const touches = new Set();
    const key = step.object === undefined || step.object === null ? null : String(step.object);
    if (step.kind === "born") {
      live.set(key, step.fields[key]);
      touches.add(key);
    } else if (step.kind === "dies") {
      live.delete(key);
      touches.add(key);
    } else if (step.kind === "assigned") {
      live.set(key, step.fields[key]);
      touches.add(key);
      if (step.source !== null && step.source !== undefined) touches.add(String(step.source));
    } else if (step.kind === "statement") {
      Object.keys(step.fields).forEach(function (number) {
        const fields = step.fields[number];
        if (live.has(number) && JSON.stringify(live.get(number)) !== JSON.stringify(fields)) {
          live.set(number, fields);
          touches.add(number);
        }
      });
    }
    lives.push(live);
    touched.push(touches);
  });

  // Where each line of the section's output ends (after its end of line).
  const lineEnds = [];
  for (let index = data.output.indexOf("\n"); index !== -1; index = data.output.indexOf("\n", index + 1)) {
    lineEnds.push(index + 1);
  }
  if (lineEnds.length === 0 || lineEnds[lineEnds.length - 1] < data.output.length) {
    lineEnds.push(data.output.length); // an unfinished last line
  }

  const writtenAt = (step) => (step === 0 ? 0 : steps[step - 1].at);
  // The first step after which line K (from 1) has been written whole.
  function stepEndingLine(line) {
    const end = lineEnds[line - 1];
    for (let step = 1; step <= lastStep; step++) {
      if (steps[step - 1].at >= end) return step;
    }
    return lastStep;
  }

  let current = -1;
  let predicting = false;
  let asking = null; // the step whose question is on screen
  const answered = new Map(); // step -> whether the choice was right

  function element(tag, attributes, children) {
    const made = document.createElement(tag);
    Object.keys(attributes || {}).forEach(function (name) {
      if (name === "class") made.className = attributes[name];
      else made.setAttribute(name, attributes[name]);
    });
    (children || []).forEach(function (child) {
      made.append(child);
    });
    return made;
  }

  function objectName(number) {
    const described = data.objects[number];
    if (!described) return "#" + number;
    const names = described.names.length ? described.names.join(", then ") : described.role;
    return "#" + number + " " + names;
  }

  function describe(step) {
    const event = steps[step - 1];
    if (event.kind === "statement") {
      const frame = event.frames[event.frames.length - 1];
      if (!frame) return "a statement begins";
      const shownFunction = data.functions[frame[0]];
      const text = shownFunction.lines
        .slice(frame[1] - shownFunction.first, frame[2] - shownFunction.first + 1)
        .map((line) => line.trim())
        .join(" ");
      const where = shownFunction.file + ":" + frame[1];
      return (event.continued ? "after the call returns, " : "") + where + " " + text;
    }
    if (event.kind === "born") {
      const described = data.objects[event.object] || {};
      let text = objectName(event.object) + " is born";
      if (described.copy_of) text += ", a copy of #" + described.copy_of;
      if (described.moved_from) text += ", moved from #" + described.moved_from;
      return text + (event.signature ? ", by " + event.signature : "");
    }
    if (event.kind === "dies") return objectName(event.object) + " dies";
    if (event.kind === "assigned") {
      const from = event.source ? " from #" + event.source : "";
      return objectName(event.object) + " is assigned" + from + (event.how ? " (" + event.how + ")" : "");
    }
    const text = data.output.slice(event.start, event.at);
    return event.function + " writes " + JSON.stringify(text);
  }

  function showOutput(step) {
    const at = writtenAt(step);
    const markFrom = step === 0 ? at : steps[step - 1].start;
    const pieces = [];
    let lineStart = 0;
    lineEnds.forEach(function (lineEnd, index) {
      if (lineStart >= at) return;
      const end = Math.min(lineEnd, at);
      const line = element("span", { "data-line": String(index + 1), tabindex: "0" });
      const plainEnd = Math.max(lineStart, Math.min(markFrom, end));
      if (plainEnd > lineStart) line.append(data.output.slice(lineStart, plainEnd));
      if (end > plainEnd) line.append(element("mark", {}, [data.output.slice(plainEnd, end)]));
      pieces.push(line);
      lineStart = lineEnd;
    });
    panes.output.replaceChildren.apply(panes.output, pieces);
    const marked = panes.output.querySelector("mark");
    if (marked) keepInView(panes.output, marked.offsetTop - panes.output.offsetTop, marked.offsetHeight);
  }

  function keepInView(box, top, height) {
    if (top < box.scrollTop) box.scrollTop = top;
    else if (top + height > box.scrollTop + box.clientHeight) box.scrollTop = top + height - box.clientHeight;
  }

  function showSource(step) {
    const frames = step === 0 ? [] : steps[step - 1].frames;
    if (frames.length === 0) {
      panes.source.replaceChildren(element("p", { class: "none" }, ["Nothing has run yet: press \u2192."]));
      return;
    }
    const shown = frames.map(function (frame, index) {
      const shownFunction = data.functions[frame[0]];
      const innermost = index === frames.length - 1;
      const code = element("code");
      let group = null;
      shownFunction.lines.forEach(function (text, offset) {
        const number = shownFunction.first + offset;
        const line = element("span", { class: "src", "data-n": String(number) }, [text + "\n"]);
        if (number >= frame[1] && number <= frame[2]) {
          if (group === null) {
            group = innermost ? element("span", { "data-current": "" }) : element("span", { class: "calling" });
            code.append(group);
          }
          group.append(line);
        } else {
          code.append(line);
        }
      });
      const heading = element("h3", {}, [
        shownFunction.name + " ",
        element("span", { class: "where" }, [shownFunction.file + ":" + frame[1] + (innermost ? "" : ", calling")]),
      ]);
      return element("div", { class: "frame" }, [heading, element("pre", {}, [code])]);
    });
    panes.source.replaceChildren.apply(panes.source, shown);
  }

  function goButton(label, step, extra) {
    const button = element("button", { type: "button", class: "linkish", "data-go": String(step) }, [label]);
    if (extra) button.setAttribute("aria-label", extra);
    return button;
  }

  function showObjects(step) {
    const live = lives[step];
    const numbers = Array.from(live.keys()).sort((a, b) => Number(a) - Number(b));
    const items = numbers.map(function (number) {
      const described = data.objects[number] || { names: [], role: "object", birth: 0 };
      const fields = live.get(number) || {};
      const isTouched = touched[step].has(number);
      const item = element("li", {
        "data-object": number,
        "data-fields": JSON.stringify(fields),
        class: isTouched ? "touched" : "",
      });
      const names = described.names.length ? " " + described.names.join(", then ") : "";
      item.append(goButton("#" + number + names, described.birth, "#" + number + names + ": go to its birth"));
      item.append(" ", element("span", { class: "kind" }, [described.role]));
      if (described.copy_of) item.append(", copy of ", goButton("#" + described.copy_of, birthOf(described.copy_of)));
      if (described.moved_from) {
        item.append(", moved from ", goButton("#" + described.moved_from, birthOf(described.moved_from)));
      }
      if (isTouched) item.append(" ", element("span", { class: "touched-note" }, ["\u2190 this step"]));
      const list = element("dl");
      Object.keys(fields).forEach(function (name) {
        list.append(element("dt", {}, [name]), element("dd", { class: "mono" }, [fields[name]]));
      });
      item.append(list);
      return item;
    });
    if (items.length === 0) items.push(element("li", { class: "none" }, ["none"]));
    panes.objects.replaceChildren.apply(panes.objects, items);
  }

  function birthOf(number) {
    const described = data.objects[number];
    return described ? described.birth : 0;
  }

  // The chart's rows are the section's lines; the cursor stands below the lines written so far.
  const chart = panes.chart.querySelector("svg");
  let cursor = null;
  if (chart && chart.dataset.rowsTop) {
    cursor = document.createElementNS("http://www.w3.org/2000/svg", "line");
    cursor.setAttribute("class", "cursor");
    cursor.setAttribute("x1", "0");
    cursor.setAttribute("x2", chart.getAttribute("width"));
    chart.append(cursor);
  }

  function showCursor(step) {
    if (!cursor) return;
    const at = writtenAt(step);
    const whole = lineEnds.filter((end) => end <= at && end > 0 && data.output[end - 1] === "\n").length;
    const partial = at > (whole ? lineEnds[whole - 1] : 0) ? 0.5 : 0;
    const y = Number(chart.dataset.rowsTop) + (whole + partial) * Number(chart.dataset.rowHeight);
    cursor.setAttribute("y1", String(y));
    cursor.setAttribute("y2", String(y));
    const scale = chart.getBoundingClientRect().height / Number(chart.getAttribute("height")) || 1;
    keepInView(panes.chart, y * scale - 40, 80);
  }

  function show(step) {
    current = step;
    showOutput(step);
    showSource(step);
    showObjects(step);
    showCursor(step);
    position.textContent = "Step " + step + " of " + lastStep;
    status.textContent = step === 0 ? "Nothing has run yet." : "Step " + step + ": " + describe(step) + ".";
    document.querySelector("[data-action=back]").disabled = step === 0;
    document.querySelector("[data-action=first]").disabled = step === 0;
    document.querySelector("[data-action=forward]").disabled = step === lastStep;
    document.querySelector("[data-action=last]").disabled = step === lastStep;
    if (location.hash !== "#step=" + step) history.replaceState(null, "", "#step=" + step);
  }

  function go(step) {
    hideQuestion();
    show(Math.max(0, Math.min(lastStep, step)));
  }

  function forward() {
    const next = current + 1;
    if (next > lastStep) return;
    const ask = steps[next - 1].ask;
    if (predicting && ask && !answered.has(next)) {
      askBefore(next, ask);
      return;
    }
    go(next);
  }

  function askBefore(step, ask) {
    if (asking === step) return;
    asking = step;
    verdict.replaceChildren();
    const buttons = ask.choices.map((choice) => element("button", { type: "button", "data-choice": choice }, [choice]));
    choicesBox.replaceChildren.apply(choicesBox, buttons);
    question.hidden = false;
    status.textContent = "Which member runs next? " + buttons.length + " choices.";
    buttons[0].focus();
  }

  function hideQuestion() {
    asking = null;
    question.hidden = true;
    choicesBox.replaceChildren();
  }

  function choose(choice) {
    const step = asking;
    const answer = steps[step - 1].ask.answer;
    const right = choice === answer;
    answered.set(step, right);
    hideQuestion();
    show(step);
    const told = element("span", { class: right ? "right" : "wrong" }, [
      right ? "Right: " + answer + "." : "Not this time: it is " + answer + ", not " + choice + ".",
    ]);
    verdict.replaceChildren(told);
    if (data.guide) verdict.append(" ", element("a", { href: data.guide }, ["The guide on " + data.section]));
    question.hidden = false;
    showScore();
    status.textContent = told.textContent + " " + status.textContent;
    predictButton.focus();
  }

  function showScore() {
    const right = Array.from(answered.values()).filter(Boolean).length;
    scoreBox.textContent = "Score: " + right + " of " + answered.size;
    scoreBox.hidden = !predicting && answered.size === 0;
  }

  function stepFromAddress() {
    const found = /^#step=(\d+)$/.exec(location.hash);
    return found ? Number(found[1]) : 0;
  }

  document.querySelector("[data-action=first]").addEventListener("click", () => go(0));
  document.querySelector("[data-action=back]").addEventListener("click", () => go(current - 1));
  document.querySelector("[data-action=forward]").addEventListener("click", forward);
  document.querySelector("[data-action=last]").addEventListener("click", () => go(lastStep));
  predictButton.addEventListener("click", function () {
    predicting = !predicting;
    predictButton.setAttribute("aria-pressed", String(predicting));
    if (!predicting) hideQuestion();
    showScore();
    status.textContent = predicting
      ? "Predict mode: before each trace line, choose the member that writes it."
      : "Predict mode is off.";
  });
  choicesBox.addEventListener("click", function (event) {
    const button = event.target.closest("[data-choice]");
    if (button && asking !== null) choose(button.getAttribute("data-choice"));
  });
  panes.output.addEventListener("click", function (event) {
    const line = event.target.closest("[data-line]");
    if (line) go(stepEndingLine(Number(line.getAttribute("data-line"))));
  });
  document.addEventListener("click", function (event) {
    const link = event.target.closest("[data-go]");
    if (link) go(Number(link.getAttribute("data-go")));
  });
  document.addEventListener("keydown", function (event) {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    const moves = {
      ArrowRight: forward,
      ArrowLeft: () => go(current - 1),
      Home: () => go(0),
      End: () => go(lastStep),
    };
    if (moves[event.key]) {
      event.preventDefault();
      moves[event.key]();
    } else if (event.key === "Enter" && event.target.matches("[data-line]")) {
      event.target.click();
    }
  });
  window.addEventListener("hashchange", function () {
    if (stepFromAddress() !== current) go(stepFromAddress());
  });

  const about = document.getElementById("about");
  about.append(
    "Each step is one event of the run: a statement begins, an object is born, dies or is assigned, or text is " +
      "written. \u2190 \u2192 Home End move; a click on an output line goes to the step that ends it, on an object " +
      "to its birth."
  );
  if (data.guide) about.append(" ", element("a", { href: data.guide }, ["Read this section in the guide."]));
  go(stepFromAddress());
})();
