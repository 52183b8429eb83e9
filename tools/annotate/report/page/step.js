// Steps through one section of a traced run. The data (the element #steps) is
// written by tools/annotate/report/pages.py; step N shows the run after N events, and
// step 0 before any. The address keeps the step as #step=N; the root element
// tells the step (data-step), the number of steps (data-steps) and its kind (data-kind).
"use strict";
(function () {
  const data = JSON.parse(document.getElementById("steps").textContent);
  const steps = data.steps;
  const lastStep = steps.length;
  const firstLine = data.first_line || 1;
  const root = document.documentElement;
  const panes = {
    source: document.querySelector("[data-pane=source]"),
    output: document.querySelector("[data-pane=output]"),
    objects: document.querySelector("[data-pane=objects]"),
    input: document.querySelector("[data-pane=input]"),
    chart: document.querySelector("[data-pane=chart]"),
  };
  const status = document.getElementById("status");
  const why = document.getElementById("why");
  const position = document.getElementById("position");
  const question = document.getElementById("question");
  const questionTitle = document.getElementById("question-title");
  const choicesBox = document.getElementById("choices");
  const verdict = document.getElementById("verdict");
  const nextButton = document.querySelector("[data-action=next]");
  const scoreBox = document.getElementById("score");
  const predictButton = document.querySelector("[data-action=predict]");
  const slider = document.getElementById("slider");
  const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

  // The live objects after each step, from their number to their fields, the
  // objects each step changed, the objects being built and the one dying at
  // each step: replayed once, so that any step shows at once.
  const lives = [new Map()];
  const touched = [new Set()];
  const building = [new Map()];
  const dying = [null];
  steps.forEach(function (step, index) {
    const live = new Map(lives[index]);
    const touches = new Set();
    const key = step.object === undefined || step.object === null ? null : String(step.object);
    const refresh = function (number, fields, always) {
      if (!live.has(number) && !always) return;
      if (!same(live.get(number), fields)) touches.add(number);
      live.set(number, fields);
    };
    let dies = null;
    if (step.kind === "born") {
      live.set(key, step.fields[key]);
      touches.add(key);
    } else if (step.kind === "dies") {
      dies = [key, step.fields[key] || live.get(key) || {}];
      live.delete(key);
      touches.add(key);
    } else if (step.kind === "assigned") {
      refresh(key, step.fields[key], true);
      touches.add(key);
    }
    // The fields a step read: a statement's, a return's, a copy's or an assignment's source.
    Object.keys(step.fields || {}).forEach(function (number) {
      if (number !== key) refresh(number, step.fields[number], false);
    });
    lives.push(live);
    touched.push(touches);
    building.push(new Map());
    dying.push(dies);
  });
  // An object is shown from its constructor's first step, marked as being built; and as
  // dying from its destructor's first step, when its life has ended ([basic.life]).
  const destroying = dying.map(() => []);
  steps.forEach(function (step, index) {
    const key = String(step.object);
    if (step.kind === "born" && step.building_from) {
      for (let shown = step.building_from; shown <= index; shown++) building[shown].set(key, step.fields[key]);
    }
    if (step.kind === "dies" && step.dying_from) {
      for (let shown = step.dying_from; shown <= index; shown++) {
        if (lives[shown].has(key)) destroying[shown].push([key, lives[shown].get(key)]);
      }
    }
  });

  // The objects whose destructor an exception's unwinding runs (each dies once on a page).
  const unwoundDeaths = new Set(steps.filter((step) => step.unwinding).map((step) => String(step.object)));

  // The pointers and references after each step: a step gives them where they change.
  const pointersAt = [[]];
  steps.forEach((step, index) => pointersAt.push(step.pointers || pointersAt[index]));
  // Each frame's variables after each step (null for a frame none were read of), the same way.
  const variablesAt = [[]];
  steps.forEach((step, index) => variablesAt.push(step.variables || variablesAt[index]));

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
  const scoreKey = "step-page-score:" + location.pathname;
  const answered = new Map(restoredScore()); // step -> whether the choice was right

  // The score is kept in the history entry's state, which a reload gives back (the page's
  // own reload in the order it was written, unlike storage, whose writes may reach the
  // browser after it), and in the session's storage, for the page opened again in the tab.
  function restoredScore() {
    const kept = history.state && history.state.score;
    try {
      return Object.entries(kept || JSON.parse(sessionStorage.getItem(scoreKey) || "{}")).map(([step, right]) => [
        Number(step),
        right,
      ]);
    } catch (error) {
      return []; // storage refused (a browser's setting): the score lasts as long as the page
    }
  }

  function keepScore() {
    const score = Object.fromEntries(answered);
    history.replaceState({ score }, "", location.href);
    try {
      sessionStorage.setItem(scoreKey, JSON.stringify(score));
    } catch (error) {
      // as above
    }
  }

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

  function fieldsText(fields) {
    return Object.keys(fields || {})
      .map((name) => name + " = " + fields[name])
      .join(", ");
  }

  function describe(step) {
    const event = steps[step - 1];
    if (event.kind === "statement") {
      const frame = event.frames[event.frames.length - 1];
      if (!frame) return "a statement begins";
      const shownFunction = data.functions[frame.function];
      // A statement that shares its line with others has its own text; else its lines are it.
      const text =
        event.text ||
        shownFunction.lines
          .slice(frame.line - shownFunction.first, frame.last_line - shownFunction.first + 1)
          .map((line) => line.trim())
          .join(" ");
      const where = shownFunction.file + ":" + frame.line;
      return (event.continued ? "after the call returns, " : "") + where + " " + text;
    }
    if (event.kind === "born") {
      const described = data.objects[event.object] || {};
      let text = objectName(event.object) + " is born";
      if (described.copy_of) text += ", a copy of #" + described.copy_of;
      if (described.moved_from) text += ", moved from #" + described.moved_from;
      return text + (event.signature ? ", by " + event.signature : "");
    }
    if (event.kind === "dies") return objectName(event.object) + " dies" + (event.unwinding ? ", by unwinding" : "");
    if (event.kind === "throw" || event.kind === "catch") {
      const frame = event.frames[event.frames.length - 1];
      const where = frame ? data.functions[frame.function].name : "the program";
      const what = "an exception" + (event.type ? " of type " + event.type : "");
      const object = event.exception ? " (" + objectName(event.exception) + ")" : "";
      if (event.kind === "catch") return "a handler in " + where + " catches the exception";
      if (event.rethrow) return where + " throws the exception again";
      return where + " throws " + what + object + "; the calls it leaves are unwound";
    }
    if (event.kind === "assigned") {
      const from = event.source ? " from #" + event.source : "";
      return objectName(event.object) + " is assigned" + from + (event.how ? " (" + event.how + ")" : "");
    }
    if (event.kind === "call" || event.kind === "return") {
      const on = (event.objects || []).map(objectName).join(", ");
      const verb = event.kind === "call" ? " is called" : event.unwound ? " is left by an exception" : " returns";
      const changed = Array.from(touched[step]).map(
        (number) => objectName(number) + ": " + fieldsText(lives[step].get(number))
      );
      return event.function + verb + (on ? ", on " + on : "") + (changed.length ? "; now " + changed.join("; ") : "");
    }
    const text = data.output.slice(event.start, event.at);
    return event.function + " writes " + JSON.stringify(text);
  }

  // The output's lines as shown, each by what it holds: a step re-draws only the lines
  // from the first that differs (at most the last two, stepping on).
  let shownLines = [];
  function showOutput(step) {
    const at = writtenAt(step);
    const markFrom = step === 0 ? at : steps[step - 1].start;
    const wanted = [];
    let lineStart = 0;
    lineEnds.forEach(function (lineEnd, index) {
      if (lineStart < at) {
        const end = Math.min(lineEnd, at);
        const plainEnd = Math.max(lineStart, Math.min(markFrom, end));
        wanted.push({ key: index + ":" + plainEnd + ":" + end, index, lineStart, plainEnd, end });
      }
      lineStart = lineEnd;
    });
    let same = 0;
    while (same < wanted.length && same < shownLines.length && shownLines[same] === wanted[same].key) same++;
    while (panes.output.childElementCount > same) panes.output.lastElementChild.remove();
    wanted.slice(same).forEach(function (piece) {
      const number = String(piece.index + 1);
      const line = element("span", {
        "data-line": number,
        "data-n": String(firstLine + piece.index),
        "data-key": "line:" + number,
        tabindex: "-1",
      });
      if (piece.plainEnd > piece.lineStart) line.append(data.output.slice(piece.lineStart, piece.plainEnd));
      if (piece.end > piece.plainEnd) line.append(element("mark", {}, [data.output.slice(piece.plainEnd, piece.end)]));
      panes.output.append(line);
    });
    shownLines = wanted.map((piece) => piece.key);
    return panes.output.querySelector("mark") || panes.output.lastElementChild;
  }

  // Scrolls each box (and the box only: the page's place is the reader's) so that its
  // target shows; all the reading first, then all the scrolling, for one layout.
  function keepInView(pairs) {
    const moves = pairs
      .filter(([box, target]) => box && target)
      .map(function ([box, target]) {
        const rect = target.getBoundingClientRect();
        const top = rect.top - box.getBoundingClientRect().top + box.scrollTop;
        if (top < box.scrollTop) return [box, top];
        if (top + rect.height > box.scrollTop + box.clientHeight) return [box, top + rect.height - box.clientHeight];
        return null;
      });
    moves.forEach((move) => move && (move[0].scrollTop = move[1]));
  }

  // The frames the source pane shows: steps in one statement share them, and the pane
  // is built again only when they change; their variables, which change more often, are
  // put in again on their own.
  let shownFrames = null;
  let shownVariables = null;

  function showVariables(step) {
    if (!data.variables_read || step === 0) return;
    const variables = variablesAt[step];
    const key = JSON.stringify(variables);
    if (key === shownVariables) return;
    shownVariables = key;
    panes.source.querySelectorAll(".frame").forEach(function (frame, index) {
      const name = data.functions[steps[step - 1].frames[index].function].name;
      frame.querySelector(".variables").replaceWith(variablesList(variables[index], name));
    });
  }

  function showSource(step) {
    const frames = step === 0 ? [] : steps[step - 1].frames;
    // A statement that begins is about to run; a return's line has just run; else it runs.
    const kind = step === 0 ? "start" : steps[step - 1].kind;
    const states = { statement: "about to run", return: "just run", throw: "throws", catch: "handler entered" };
    const lineState = states[kind] || "running";
    const key = JSON.stringify(frames) + lineState;
    if (key === shownFrames) {
      showVariables(step);
      return panes.source.querySelector("[data-current]");
    }
    shownFrames = key;
    shownVariables = null;
    if (frames.length === 0) {
      panes.source.replaceChildren(element("p", { class: "none" }, ["Nothing has run yet: press \u2192."]));
      return null;
    }
    const shown = frames.map(function (frame, index) {
      const shownFunction = data.functions[frame.function];
      const innermost = index === frames.length - 1;
      const code = element("code");
      let group = null;
      shownFunction.lines.forEach(function (text, offset) {
        const number = shownFunction.first + offset;
        const line = element("span", { class: "src", "data-n": String(number) }, [text + "\n"]);
        if (number >= frame.line && number <= frame.last_line) {
          if (group === null) {
            group = innermost
              ? element("span", { "data-current": "", "aria-current": "step", class: kind === "statement" ? "next" : "" })
              : element("span", { class: "calling" });
            code.append(group);
          }
          group.append(line);
        } else {
          code.append(line);
        }
      });
      const where = element("span", { class: "where" }, [shownFunction.file + ":" + frame.line + ", "]);
      where.append(innermost ? element("span", { class: "state" }, [lineState]) : "calling");
      const heading = element("h3", {}, [shownFunction.name + " ", where]);
      const parts = [heading];
      if (data.variables_read) parts.push(element("p", { class: "variables" }));
      parts.push(element("pre", {}, [code]));
      return element("div", { class: "frame" }, parts);
    });
    panes.source.replaceChildren.apply(panes.source, shown);
    showVariables(step);
    return panes.source.querySelector("[data-current]");
  }

  // A frame's variables, as a debugger shows them: name, type, and the value as text, the
  // object it is or refers to, or why there is no value. Null: none read of this call.
  function variablesList(variables, functionName) {
    const label = "Variables of " + functionName;
    if (!variables) {
      return element("p", { class: "variables none", "data-variables": "unread" }, [
        "Variables: none read at this step (they are read where it writes or begins a statement).",
      ]);
    }
    if (variables.length === 0) {
      return element("p", { class: "variables none", "data-variables": "none" }, ["Variables: none."]);
    }
    const items = variables.map(function (variable) {
      const attributes = { "data-variable": variable.name, "data-type": variable.type };
      let value;
      if (variable.object !== undefined) {
        attributes["data-refers"] = String(variable.object);
        const refers = variable.name === "this" || /[*&]$/.test(variable.type);
        value = (refers ? "\u2192 " : "is ") + objectName(variable.object);
      } else if (variable.objects !== undefined) {
        attributes["data-value"] = JSON.stringify(variable.objects);
        const named = (number) => (number === null ? "no live object" : objectName(number));
        value = "= [" + variable.objects.map(named).join("; ") + "]";
      } else if (variable.value !== undefined) {
        attributes["data-value"] = variable.value;
        value = "= " + variable.value;
      } else {
        attributes["data-state"] = variable.state;
        value = "(" + variable.state + ")";
      }
      return element("li", attributes, [
        element("span", { class: "mono" }, [variable.name]),
        " ",
        element("span", { class: "kind" }, [variable.type]),
        " ",
        element("span", { class: variable.state ? "state" : "mono" }, [value]),
      ]);
    });
    return element("ul", { class: "variables", "aria-label": label, "data-variables": "read" }, items);
  }

  function goButton(label, step, key, extra) {
    const button = element("button", { type: "button", class: "linkish", "data-go": String(step), "data-key": key }, [
      label,
    ]);
    if (extra) button.setAttribute("aria-label", extra);
    return button;
  }

  function objectItem(number, fields, state) {
    const described = data.objects[number] || { names: [], role: "object", birth: 0 };
    const ended = state === "dying" || state === "destroying";
    const attributes = ended ? { "data-dying": number } : { "data-object": number };
    attributes["data-fields"] = JSON.stringify(fields || {});
    if (state === "building") attributes["data-building"] = "";
    attributes.class = (ended ? "dying" : state) + (touched[current].has(number) ? " touched" : "");
    const item = element("li", attributes);
    const names = described.names.length ? " " + described.names.join(", then ") : "";
    const heading = element("span", { class: "name" }, [
      goButton("#" + number + names, described.birth, "object:" + number, "#" + number + names + ": go to its birth"),
    ]);
    item.append(heading, " ", element("span", { class: "kind" }, [described.role]));
    if (described.copy_of) {
      item.append(", copy of ", goButton("#" + described.copy_of, birthOf(described.copy_of), "copy:" + number));
    }
    if (described.moved_from) {
      const source = described.moved_from;
      item.append(", moved from ", goButton("#" + source, birthOf(source), "move:" + number));
    }
    const unwound = unwoundDeaths.has(number);
    if (ended && unwound) item.setAttribute("data-unwinding", "");
    const notes = {
      building: "being built (fields as its constructor leaves them)",
      dying: "dies at this step" + (unwound ? ", by unwinding" : ""),
      destroying: unwound ? "dying: the unwinding runs its destructor" : "dying: its destructor runs",
      live: touched[current].has(number) ? "\u2190 this step" : "",
    };
    if (notes[state]) item.append(" ", element("span", { class: "note" }, [notes[state]]));
    const list = element("dl");
    Object.keys(fields || {}).forEach(function (name) {
      list.append(element("dt", {}, [name]), element("dd", { class: "mono" }, [fields[name]]));
    });
    item.append(list);
    return item;
  }

  function showObjects(step) {
    const live = lives[step];
    const shown = new Map();
    live.forEach((fields, number) => shown.set(number, [fields, "live"]));
    building[step].forEach((fields, number) => shown.set(number, [fields, "building"]));
    destroying[step].forEach(([number, fields]) => shown.set(number, [fields, "destroying"]));
    if (dying[step]) shown.set(dying[step][0], [dying[step][1], "dying"]);
    const numbers = Array.from(shown.keys()).sort((a, b) => Number(a) - Number(b));
    const items = numbers.map((number) => objectItem(number, shown.get(number)[0], shown.get(number)[1]));
    if (items.length === 0) items.push(element("li", { class: "none" }, ["none"]));
    pointersAt[step].forEach((pointer) => items.push(pointerItem(pointer, shown)));
    panes.objects.replaceChildren.apply(panes.objects, items);
    return panes.objects.querySelector(".touched");
  }

  // A pointer, reference or vector; caller: the function of a caller's frame, or null.
  function pointerItem({ name, kind, target, caller }, shown) {
    const named = function (number) {
      if (number === null) return "no live object";
      return objectName(number) + (shown.has(String(number)) ? "" : ", no longer alive");
    };
    const targets = Array.isArray(target) ? "[" + target.map(named).join("; ") + "]" : named(target);
    return element("li", { class: "pointer", "data-pointer": name }, [
      element("span", { class: "name mono" }, [name]),
      " \u2192 " + targets + " ",
      element("span", { class: "kind" }, [kind + (caller ? " in " + caller : "")]),
    ]);
  }

  // The input, with what has been read by the step underlined and what the step read marked.
  let inputRead = null;
  if (data.input !== undefined) panes.input.parentElement.hidden = false;
  function showInput(step) {
    if (data.input === undefined) return;
    const read = step === 0 ? data.read_before : steps[step - 1].read;
    const before = step <= 1 ? data.read_before : steps[step - 2].read;
    if (inputRead === before + ":" + read) return;
    inputRead = before + ":" + read;
    const earlier = Math.min(before, read);
    panes.input.replaceChildren(
      element("span", { class: "read" }, [data.input.slice(0, earlier)]),
      element("mark", { class: "read" }, [data.input.slice(earlier, read)]),
      data.input.slice(read)
    );
    const count = (text) => (text.length === 1 ? "1 character" : text.length + " characters");
    // What was read since the step before: at a statement that begins, by the line that ran
    // between the two, the one the step before was about to run.
    let reader = "this step";
    if (read > before && step > 1 && steps[step - 1].kind === "statement") {
      const ran = steps[step - 2].frames[steps[step - 2].frames.length - 1];
      if (ran) reader = data.functions[ran.function].file + ":" + ran.line + ", the line that ran,";
    }
    const now = read > before ? "; " + reader + " read " + JSON.stringify(data.input.slice(before, read)) : "";
    document.getElementById("input-read").textContent =
      "Read so far: " + read + " of " + count(data.input) + now + ".";
  }

  function birthOf(number) {
    const described = data.objects[number];
    return described ? described.birth : 0;
  }

  // The chart's rows are the section's lines; the cursor stands below the lines written so far.
  const svg = "http://www.w3.org/2000/svg";
  const chart = panes.chart.querySelector("svg");
  let cursor = null;
  let veil = null;
  if (chart && chart.dataset.rowsTop) {
    cursor = document.createElementNS(svg, "line");
    cursor.setAttribute("class", "cursor");
    cursor.setAttribute("x1", "0");
    cursor.setAttribute("x2", chart.getAttribute("width"));
    veil = document.createElementNS(svg, "rect");
    veil.setAttribute("class", "veil");
    veil.setAttribute("x", "0");
    veil.setAttribute("width", chart.getAttribute("width"));
    chart.append(veil, cursor);
  }

  function cursorY(step, wholeLinesOnly) {
    const at = writtenAt(step);
    const whole = lineEnds.filter((end) => end <= at && end > 0 && data.output[end - 1] === "\n").length;
    const partial = !wholeLinesOnly && at > (whole ? lineEnds[whole - 1] : 0) ? 0.5 : 0;
    return Number(chart.dataset.rowsTop) + (whole + partial) * Number(chart.dataset.rowHeight);
  }

  function showCursor(step) {
    if (!cursor) return;
    const y = cursorY(step, false);
    cursor.setAttribute("y1", String(y));
    cursor.setAttribute("y2", String(y));
    veilChart(null);
    return y;
  }

  // While a question is open, the chart shows only the lines written whole: the rest
  // (the line to guess among them) is covered, and its text hidden from readers too, with
  // the heads of the columns of objects that those lines make.
  let veiled = false;
  function veilChart(step) {
    if (!veil || (step === null && !veiled)) return;
    veiled = step !== null;
    const top = step === null ? Number(chart.getAttribute("height")) : cursorY(step, true);
    veil.setAttribute("y", String(top));
    veil.setAttribute("height", String(Math.max(0, Number(chart.getAttribute("height")) - top)));
    chart.querySelectorAll("text").forEach(function (text) {
      const from = text.dataset.from;
      const hidden = step !== null && (from === undefined ? Number(text.getAttribute("y")) > top : Number(from) >= top);
      if (hidden) text.setAttribute("visibility", "hidden");
      else text.removeAttribute("visibility");
    });
  }

  function show(step) {
    const focused = document.activeElement;
    const focusKey = focused && focused.dataset ? focused.dataset.key : undefined;
    const focusPane = focused && focused.closest ? focused.closest("[data-pane]") : null;
    current = step;
    const event = steps[step - 1];
    root.dataset.step = String(step);
    root.dataset.steps = String(lastStep);
    root.dataset.kind = event ? event.kind : "start";
    const marked = showOutput(step);
    const running = showSource(step);
    const changed = showObjects(step);
    showInput(step);
    const y = showCursor(step);
    keepInView([
      [panes.output, marked],
      [panes.source, running],
      [panes.objects, changed],
    ]);
    // The chart is drawn at its own size (no scaling), so its units are the pane's pixels.
    if (cursor) panes.chart.scrollTop = Math.max(0, y - panes.chart.clientHeight / 2);
    position.textContent = "Step " + step + " of " + lastStep;
    slider.max = String(lastStep);
    slider.value = String(step);
    slider.setAttribute("aria-valuetext", position.textContent);
    status.textContent = step === 0 ? "Nothing has run yet." : "Step " + step + ": " + describe(step) + ".";
    why.textContent = event && event.why ? "Why: " + event.why : "";
    why.hidden = !why.textContent;
    document.querySelector("[data-action=back]").disabled = step === 0;
    document.querySelector("[data-action=first]").disabled = step === 0;
    document.querySelector("[data-action=forward]").disabled = step === lastStep;
    document.querySelector("[data-action=last]").disabled = step === lastStep;
    keepAddress();
    // A click re-draws what was clicked: the focus goes to what stands in its place.
    if (focused && !focused.isConnected) {
      const again = focusKey && document.querySelector('[data-key="' + focusKey + '"]');
      (again || focusPane || panes.objects).focus();
    }
  }

  // The address follows the step once stepping pauses: each change of it costs the
  // browser more than drawing the step does, so a run of steps changes it once.
  let addressPending = false;
  function keepAddress() {
    if (addressPending) return;
    addressPending = true;
    setTimeout(function () {
      addressPending = false;
      if (location.hash !== "#step=" + current) history.replaceState(history.state, "", "#step=" + current);
    }, 0);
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
    nextButton.hidden = true;
    const buttons = ask.choices.map((choice) => element("button", { type: "button", "data-choice": choice }, [choice]));
    choicesBox.replaceChildren.apply(choicesBox, buttons);
    question.hidden = false;
    veilChart(current);
    status.textContent = "Which member writes the next trace line? " + buttons.length + " choices.";
    why.hidden = true;
    questionTitle.focus(); // no choice is chosen for the reader: Tab goes to the first
  }

  function hideQuestion() {
    asking = null;
    question.hidden = true;
    choicesBox.replaceChildren();
    veilChart(null);
  }

  function choose(choice) {
    const step = asking;
    const answer = steps[step - 1].ask.answer;
    const right = choice === answer;
    answered.set(step, right);
    keepScore();
    hideQuestion();
    show(step);
    const told = element("span", { class: right ? "right" : "wrong" }, [
      right ? "Right: " + answer + "." : "Not this time: it is " + answer + ", not " + choice + ".",
    ]);
    verdict.replaceChildren(told);
    const reason = steps[step - 1].ask.why || steps[step - 1].why;
    if (reason) verdict.append(" Why: " + reason);
    if (data.guide) verdict.append(" ", element("a", { href: data.guide }, ["The guide on " + data.section]));
    question.hidden = false;
    nextButton.hidden = step === lastStep;
    showScore();
    status.textContent = told.textContent + " " + status.textContent;
    (nextButton.hidden ? predictButton : nextButton).focus();
  }

  function showScore() {
    const right = Array.from(answered.values()).filter(Boolean).length;
    scoreBox.textContent = "Score: " + right + " of " + answered.size;
    scoreBox.hidden = !predicting && answered.size === 0;
  }

  function stepFromAddress(hash) {
    const found = /^#step=(\d+)$/.exec(hash);
    return found ? Number(found[1]) : 0;
  }

  document.querySelector("[data-action=first]").addEventListener("click", () => go(0));
  document.querySelector("[data-action=back]").addEventListener("click", () => go(current - 1));
  document.querySelector("[data-action=forward]").addEventListener("click", forward);
  document.querySelector("[data-action=last]").addEventListener("click", () => go(lastStep));
  nextButton.addEventListener("click", function () {
    hideQuestion();
    forward();
    // Next is gone with its question: the focus goes on to Forward, not to the page's body.
    const forwardButton = document.querySelector("[data-action=forward]");
    if (question.hidden) (forwardButton.disabled ? predictButton : forwardButton).focus();
  });
  slider.addEventListener("input", () => go(Number(slider.value)));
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
  // The keys of a click on a line: Enter in the pane takes the focus to the line last
  // written, the arrows move it from line to line, Enter (or Space) on one goes to the step
  // that ends it, the focus staying on it; Escape gives the focus back to the pane.
  panes.output.addEventListener("keydown", function (event) {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    const line = event.target.closest("[data-line]");
    let target = null;
    if (!line && event.key === "Enter") {
      target = panes.output.querySelector("mark") || panes.output.lastElementChild;
      target = target && target.closest("[data-line]");
    } else if (line && (event.key === "ArrowUp" || event.key === "ArrowDown")) {
      target = event.key === "ArrowUp" ? line.previousElementSibling : line.nextElementSibling;
      if (!target) target = line;
    } else if (line && (event.key === "Enter" || event.key === " ")) {
      event.preventDefault();
      go(stepEndingLine(Number(line.getAttribute("data-line"))));
      return;
    } else if (line && event.key === "Escape") {
      target = panes.output;
    }
    if (target) {
      event.preventDefault();
      target.focus();
    }
  });
  document.addEventListener("click", function (event) {
    const link = event.target.closest("[data-go]");
    if (link) go(Number(link.getAttribute("data-go")));
  });
  document.addEventListener("keydown", function (event) {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    // Inside a pane (focused, or a link in it) the arrows scroll it, as they scroll anything.
    const inPane = event.target.closest && event.target.closest("[data-pane]");
    if (inPane && event.key.startsWith("Arrow")) return;
    if (event.target === slider) return; // the slider moves by its own keys
    const moves = {
      ArrowRight: forward,
      ArrowLeft: () => go(current - 1),
      Home: () => go(0),
      End: () => go(lastStep),
    };
    if (moves[event.key]) {
      event.preventDefault();
      moves[event.key]();
    }
  });
  // The address the reader gave, not the one the page may have written since (keepAddress).
  window.addEventListener("hashchange", function (event) {
    const wanted = stepFromAddress(new URL(event.newURL).hash);
    if (wanted !== current) go(wanted);
  });

  const about = document.getElementById("about");
  about.append(
    "Each step is one event of the run: a statement begins, an object is born, dies or is assigned, a member is " +
      "called or returns, or text is written. \u2190 \u2192 Home End move (inside a focused pane the arrows " +
      "scroll it); a click on an output line goes to the step that ends it (or Enter in the output, \u2191 \u2193 " +
      "to the line, and Enter), on an object to its birth."
  );
  if (data.guide) about.append(" ", element("a", { href: data.guide }, ["Read this section in the guide."]));
  showScore();
  go(stepFromAddress(location.hash));
})();
