"""Tests of annotate-run --why (tools/annotate/report/why.py and the modules it uses).

  python3 test_why.py                       the pure parts: the AST reader, the build options,
                                            explain(), on small fixtures written here
  test_why.py --tool T --gdb G --rational-demo P --friend-demo P --why-learner P --cxx C [TestCase...]
                                            and the runs under gdb; CTest runs each TestCase
                                            apart, with the paths of harness.py
"""

import argparse
import io
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir, os.pardir, "tools", "annotate"))
sys.dont_write_bytecode = True

from report import ast, build_flags, facts, rivals, why  # noqa: E402

if "ANNOTATE_TEST_PATHS" in os.environ:  # under CTest: the build's paths.json, as for every test file here
    from harness import PATHS  # noqa: E402
else:
    PATHS = argparse.Namespace(tool=None)
GOLDEN_INPUT = os.path.join(HERE, os.pardir, "golden", "rational-demo.1234.input")


def dump(declarations):
    """A dump as clang++ writes it: the translation unit's inner list, two spaces a level."""
    unit = {"id": "0x1", "kind": "TranslationUnitDecl", "loc": {}, "range": {"begin": {}, "end": {}},
            "inner": declarations}
    return io.BytesIO(json.dumps(unit, indent=2).encode())


def location(**keys):
    return {"offset": 1, **keys}


class AstReaderTest(unittest.TestCase):
    """The reader decodes only the own files' declarations, and fills in the file and line
    that the dump leaves out where they equal the previous location's."""

    def setUp(self):
        self.directory = tempfile.mkdtemp()
        self.own = os.path.join(self.directory, "mine.cpp")
        open(self.own, "w", encoding="utf-8").close()

    def read(self, declarations):
        return list(ast.declarations(dump(declarations), self.directory, lambda path: path == self.own))

    def test_inherited_file_and_line(self):
        declarations = [
            # A system declaration whose last location names the own file (as an #include line does)...
            {"kind": "NamespaceDecl", "loc": location(file="/usr/include/x.h", line=3, col=1,
                                                     includedFrom={"file": "mine.cpp"}),
             "range": {"begin": location(col=1, includedFrom={"file": "mine.cpp"}),
                       "end": location(file="mine.cpp", line=7, col=2)}},
            # ...so this one, which names no file, is the own file's, and its line is 7 until it says.
            {"kind": "FunctionDecl", "name": "f", "loc": location(col=6),
             "range": {"begin": location(col=1), "end": location(line=9, col=1)},
             "inner": [{"kind": "CompoundStmt", "range": {"begin": location(col=10), "end": location(col=11)}}]},
        ]
        found = self.read(declarations)
        self.assertEqual([declaration["name"] for declaration in found], ["f"])
        self.assertEqual((found[0]["loc"]["file"], found[0]["loc"]["line"]), (self.own, 7))
        self.assertEqual(found[0]["range"]["end"]["line"], 9)
        self.assertEqual(found[0]["inner"][0]["range"]["begin"]["line"], 9)

    def test_included_from_is_not_a_location(self):
        # The file an include came from must not become the current file: the second
        # declaration is still the system header's.
        declarations = [
            {"kind": "TypedefDecl", "loc": location(file="/usr/include/y.h", line=1, col=1,
                                                   includedFrom={"file": "mine.cpp"}),
             "range": {"begin": location(col=1, includedFrom={"file": "mine.cpp"}),
                       "end": location(col=9, includedFrom={"file": "mine.cpp"})}},
            {"kind": "TypedefDecl", "name": "system", "loc": location(line=2, col=1),
             "range": {"begin": location(col=1), "end": location(col=9)}},
        ]
        self.assertEqual(self.read(declarations), [])

    def test_macro_expansion_gives_the_place(self):
        declarations = [
            {"kind": "VarDecl", "name": "v",
             "loc": {"spellingLoc": location(file="/usr/include/m.h", line=40, col=3),
                     "expansionLoc": location(file="mine.cpp", line=12, col=5)},
             "range": {"begin": {"spellingLoc": location(col=3), "expansionLoc": location(col=5)},
                       "end": location(col=9)}},
        ]
        # Its own location is the header's spelling first: the reader must still see the
        # expansion in the own file.
        found = list(ast.declarations(dump(declarations), self.directory, lambda path: True))
        self.assertEqual((found[0]["loc"]["file"], found[0]["loc"]["line"]), (self.own, 12))
        self.assertEqual(found[0]["range"]["end"]["file"], self.own)


class RecordedOptionsTest(unittest.TestCase):
    READELF = """\
  Compilation Unit @ offset 0:
    <e>   DW_AT_producer    : (indirect string, offset: 0xadda): GNU C++17 12.2.0 -mtune=generic -march=x86-64 -g -O0 -std=c++17 -fno-elide-constructors
    <13>   DW_AT_name        : (indirect line string, offset: 0): /src/app.cpp
    <17>   DW_AT_comp_dir    : (indirect line string, offset: 0x30): /build
  Compilation Unit @ offset 0xcfc5:
    <cfd2>   DW_AT_producer    : (indexed string: 0): Debian clang version 14.0.6 /usr/bin/clang --driver-mode=g++ -g -grecord-command-line -D X=0 -I /inc -std=c++14 -O0 -c d.cpp
    <cfd7>   DW_AT_name        : (indexed string: 0x1): d.cpp
    <cfdb>   DW_AT_comp_dir    : (indexed string: 0x2): /work
"""

    def test_units_and_their_options(self):
        units = build_flags.units_of_readelf(self.READELF)
        self.assertEqual([(name, directory) for name, directory, _ in units], [("/src/app.cpp", "/build"),
                                                                            ("d.cpp", "/work")])
        self.assertEqual(build_flags.kept_options(units[0][2]), ["-std=c++17", "-fno-elide-constructors"])
        self.assertEqual(build_flags.kept_options(units[1][2]), ["-DX=0", "-I/inc", "-std=c++14"])

    def test_clang_without_its_command_line(self):
        # clang++ without -grecord-command-line records its version alone: the standard is
        # its default, gnu++14 before clang 16 and gnu++17 from it, and said to be assumed.
        for producer, options, expected in (
                ("Debian clang version 14.0.6", [], ("-std=gnu++14", "gnu++14, clang 14's default")),
                ("clang version 16.0.0 (https://x)", [], ("-std=gnu++17", "gnu++17, clang 16's default")),
                ("Debian clang version 14.0.6 /usr/bin/clang -std=c++17", ["-std=c++17"], None),
                ("GNU C++14 12.2.0 -mtune=generic", ["-std=gnu++14"], None)):
            with self.subTest(producer=producer):
                self.assertEqual(build_flags.assumed_standard(producer, options), expected)

    def test_standard_from_the_language_name(self):
        # g++ without -std names its default in the producer's first words.
        self.assertEqual(build_flags.kept_options("GNU C++17 12.2.0 -mtune=generic -g"), ["-std=gnu++17"])


class ExplainTest(unittest.TestCase):
    """Each why is one line, and says the reason the data gives."""

    CASES = [
        ({"made": "construct", "class": "A", "constructor": "copy", "parameters": ["const A &"],
          "as": {"kind": "parameter", "function": "f"}, "not_move": {"reason": "lvalue", "variable": "a"}},
         ["by-value parameter of f", "lvalue (a)"]),
        ({"made": "construct", "class": "A", "constructor": "copy", "parameters": ["const A &"],
          "as": {"kind": "variable", "name": "b", "init": "c"},
          "not_move": {"reason": "no move constructor", "because": ["copy constructor", "destructor"]}},
         ["no move constructor is declared", "the copy constructor and the destructor are user-declared"]),
        ({"made": "construct", "class": "A", "constructor": "copy", "parameters": ["const A &"],
          "as": {"kind": "variable", "name": "b", "init": "c"}, "not_move": {"reason": "const", "moved": True}},
         ["source is const", "std::move of a const object"]),
        ({"made": "result", "function": "operator+", "member": False, "constructor": "A::A(int, int)",
          "as": {"kind": "temporary", "cause": "member call", "function": "getNom"}, "in_place": True},
         ["non-member operator+", "C++17 builds in place", "object of the member call getNom"]),
        ({"made": "result", "function": "next", "member": True, "constructor": None,
          "as": {"kind": "parameter", "function": "show"}, "nrvo": {"applied": True, "variable": "before"}},
         ["local before", "NRVO", "permits, not requires"]),
        ({"made": "result", "function": "operator-", "member": True, "constructor": "A::A(int, int)",
          "as": {"kind": "variable", "name": "r4", "init": "c"}, "in_place": True,
          "built": {"class": "A", "constructor": "other", "parameters": ["int", "int"],
                    "as": {"kind": "return", "function": "A::operator-"}}},
         ["A(int, int) in the return statement of the member operator-", "C++17 builds in place",
          "variable r4", "no copy"]),
        ({"made": "result", "function": "operator-", "member": True, "constructor": "A::A(const A&)",
          "as": {"kind": "variable", "name": "r4", "init": "c"}, "in_place": False,
          "built": {"class": "A", "constructor": "copy", "parameters": ["const A &"],
                    "as": {"kind": "return", "function": "A::operator-"}, "not_move": {"reason": "const"}}},
         ["copy into the result of the member operator-", "source is const", "before C++17, a temporary, copied "
                                                                               "to variable r4"]),
        ({"made": "result", "function": "operator++", "member": True, "constructor": "A::A(int, int)",
          "as": {"kind": "parameter", "function": "show"}, "nrvo": {"applied": True, "variable": "before"},
          "built": {"class": "A", "constructor": "other", "parameters": ["int", "int"],
                    "as": {"kind": "variable", "name": "before", "init": "call"}}},
         ["A(int, int) builds operator++'s local before", "NRVO", "by-value parameter of show"]),
        ({"made": "construct", "class": "A", "constructor": "move", "parameters": ["A &&"],
          "as": {"kind": "return", "function": "pick"}, "source": {"category": "lvalue", "variable": "one"},
          "nrvo": {"applied": False, "variable": "one"}, "in_place": True,
          "result_as": {"kind": "variable", "name": "picked", "init": "c"}},
         ["move into the result of pick", "C++17 builds this prvalue in place: it is variable picked"]),
        ({"made": "death", "end": "call", "role": "parameter"}, ["implementation-defined"]),
        # Box boxes[2] = {Box(16), Box(17)}: each initialises its element ([dcl.init.aggr]/4).
        ({"made": "construct", "class": "A", "constructor": "other", "parameters": ["int"],
          "as": {"kind": "member"}}, ["for an element or member of the aggregate that its braced list initialises"]),
        ({"made": "statement", "operators": [{"operator": "operator+", "type": "A (A &, A &)", "relation": "friend",
                                              "line": 3, "col": 4}]}, ["the friend A operator+(A&, A&)"]),
        # clang's count for a postfix ++ against ++r ("requires 1 argument, but 1 was
        # provided") is told as the form it is ([over.inc]/1).
        ({"made": "statement", "operators": [{"operator": "operator++", "type": "A &()", "relation": "member",
                                              "operands": 1, "rivals": [{"type": "A (int)", "relation": "member",
                                                                         "reason": "requires 1 argument, but 1 "
                                                                                   "was provided"}]}]},
         ["the member A& operator++()", "the member A operator++(int) (not viable: the postfix form", "is prefix"]),
        ({"made": "statement", "operators": [{"operator": "operator+", "type": "const A &()", "relation": "member",
                                              "operands": 1, "rivals": [{"type": "A (int, A &)", "relation": "friend",
                                                                         "reason": "requires 2 arguments, but 1 "
                                                                                   "was provided"}]}]},
         ["the friend A operator+(int, A&) (not viable: a binary operator+, and this + is unary)"]),
    ]

    def test_const_reference_ranking(self):
        # A member's implicit object parameter is X& (const X& for a const member,
        # [over.match.funcs]/4); where that and every other binding but one are alike, the
        # binding that adds const loses. Any other difference is not ranked here.
        operator = {"operator": "operator+", "type": "A (A &, A &)", "relation": "friend", "operands": 2, "class": None}
        for rival, words in (
                ({"type": "A (const A &)", "relation": "member", "class": "A", "reason": None},
                 "for the right operand it binds a const A&, the chosen a A&"),
                ({"type": "A (A &) const", "relation": "member", "class": "A", "reason": None},
                 "for the left operand it binds a const A&, the chosen a A&"),
                ({"type": "A (const A &) const", "relation": "member", "class": "A", "reason": None}, None),
                ({"type": "A &(A &&)", "relation": "member", "class": "A", "reason": None}, None),
                ({"type": "A (A)", "relation": "member", "class": "A", "reason": None}, None)):
            with self.subTest(rival=rival["type"]):
                text = why.rival_reason(rival, operator)
                if words is None:
                    self.assertEqual(text, "viable, but a worse match")
                else:
                    self.assertIn(words, text)

    def test_rvalue_reference_ranking(self):
        # x = std::move(y): the rvalue binds better to operator=(A&&) than to
        # operator=(const A&) ([over.ics.rank]/3.2.3); the object's own binding is alike.
        operator = {"operator": "operator=", "type": "A &(A &&) noexcept", "relation": "member", "operands": 2,
                    "class": "A"}
        rival = {"type": "A &(const A &)", "relation": "member", "class": "A", "reason": None}
        self.assertIn("the right operand is an rvalue, which binds better to the chosen's A&& than to its const A& "
                      "([over.ics.rank]/3.2.3)", why.rival_reason(rival, operator))

    def test_a_copy_without_a_known_reason(self):
        # The note names the copy; without a reason the tool can tell, nothing is added.
        self.assertEqual(why.explain({"made": "construct", "class": "A", "constructor": "copy",
                                      "parameters": ["const A &"], "as": {"kind": "parameter", "function": "f"},
                                      "not_move": {"reason": "unknown"}}), "copy for a by-value parameter of f")

    def test_one_candidate_says_nothing(self):
        # An operator with no rival, and an assignment whose operator= was the one
        # candidate, repeat what the note says: no line.
        self.assertEqual(why.explain({"made": "statement", "operators": [
            {"operator": "operator=", "type": "A &(const A &)", "relation": "member", "rivals": []}]}), "")
        self.assertEqual(why.explain({"made": "assignment", "how": "copy", "function": "operator=",
                                      "relation": "member", "type": "A &(const A &)"}), "")

    def test_cases(self):
        for data, words in self.CASES:
            with self.subTest(made=data["made"], words=words):
                text = why.explain(data)
                self.assertNotIn("\n", text)
                for word in words:
                    self.assertIn(word, text)


class AttachTest(unittest.TestCase):
    """attach() joins events to facts by the frame that made them (`frames`, which the tracer
    adds) or, in older documents, by the statement running; two births of one line take its
    facts in the order of evaluation."""

    @staticmethod
    def facts():
        known = facts.Facts()
        friend = {"kind": "result", "callee": "operator+", "member": False, "function": "testPlus",
                  "context": {"kind": "temporary", "cause": "member call", "function": "operator+"}}
        member = {"kind": "result", "callee": "operator+", "member": True, "function": "testPlus",
                  "context": {"kind": "parameter", "function": "printRational", "index": 0}}
        known.add(("/src/tests.cpp", 97, 19), friend)
        known.add(("/src/tests.cpp", 97, 19), member)
        for line, function in ((178, "operator+"), (117, "Rational::operator+")):
            known.add(("/src/Rational.cpp", line, 12), {
                "kind": "construct", "class": "Rational", "constructor": "other", "parameters": ["int", "int"],
                "function": function, "context": {"kind": "return", "function": function}})
        return known

    @staticmethod
    def document(with_frames, callee_shown=False):
        def statement(line):
            return {"kind": "statement", "file": "Rational.cpp", "line": line, "last_line": line, "continued": False,
                    "at": 0, "section": 0, "function": "operator+", "depth": 4, "text": "return Rational(1, 2);"}

        def born(uid, line):
            event = {"kind": "born", "object": uid, "at": 0, "section": 0, "constructor": "other",
                     "signature": "Rational::Rational(int, int)"}
            if with_frames:
                event["frames"] = [{"function": "testPlus", "file": "tests.cpp", "line": 97},
                                   {"function": "operator+", "file": "Rational.cpp", "line": line},
                                   {"function": "Rational::Rational(int, int)", "file": "Rational.cpp", "line": 50}]
            return event

        objects = {str(uid): {"class": "Rational", "section": 0, "number": uid, "names": [], "role": role,
                              "storage": "stack", "copy_of": None, "moved_from": None}
                   for uid, role in ((7, "temporary"), (8, "parameter"))}
        return {"objects": objects, "events": [
            {"kind": "section", "name": "testPlus", "run": 1, "at": 0, "section": 0},
            {"kind": "statement", "file": "tests.cpp", "line": 97, "last_line": 97, "continued": False, "at": 0,
             "section": 0, "function": "testPlus", "depth": 3, "text": "printRational(r1 + r2 + r3);"},
            *([statement(178)] if callee_shown else []), born(7, 178),
            *([statement(117)] if callee_shown else []), born(8, 117),
            {"kind": "dies", "object": 8, "at": 0, "start": 0, "section": 0, "where": "section"},
            {"kind": "dies", "object": 7, "at": 0, "start": 0, "section": 0, "where": "section"},
        ]}

    def test_with_and_without_frames(self):
        # Without frames, and with frames of callees whose statements the run does not show,
        # the reader sees the caller's line: each birth is the call's result, built in place
        # (with frames, also the construction in the callee that built it). With the callee's
        # statement shown, the construction there, and what the result it builds is.
        for with_frames, callee_shown in ((False, False), (True, False), (True, True)):
            with self.subTest(frames=with_frames, callee_shown=callee_shown):
                document = self.document(with_frames, callee_shown)
                why.attach(document, self.facts())
                seven, eight = [event["why"] for event in document["events"] if event["kind"] == "born"]
                if callee_shown:
                    self.assertEqual((seven["made"], seven["as"]["kind"]), ("construct", "return"))
                    self.assertEqual((seven["result_as"]["cause"], seven["in_place"]), ("member call", True))
                    self.assertEqual((eight["as"]["function"], eight["result_as"]["kind"]),
                                     ("Rational::operator+", "parameter"))
                else:
                    self.assertEqual((seven["made"], seven["member"], seven["as"]["cause"], seven["in_place"]),
                                     ("result", False, "member call", True))
                    self.assertEqual((eight["member"], eight["as"]["kind"]), (True, "parameter"))
                    if with_frames:
                        self.assertEqual((seven["built"]["as"], seven["built"]["parameters"]),
                                         ({"kind": "return", "function": "operator+"}, ["int", "int"]))
                        self.assertEqual(eight["built"]["as"]["function"], "Rational::operator+")
                    else:
                        self.assertNotIn("built", seven)
                deaths = [event["why"]["end"] for event in document["events"] if event["kind"] == "dies"]
                self.assertEqual(deaths, ["call", "full-expression"])

    def test_nrvo_local_of_a_callee(self):
        # r++ with frames: the local before, built in operator++'s result's place, is the
        # parameter of printRational, and dies as one, whether operator++'s code is shown or not.
        for callee_shown in (False, True):
            with self.subTest(callee_shown=callee_shown):
                known = facts.Facts()
                known.add(("/src/tests.cpp", 83, 19), {"kind": "result", "callee": "operator++", "member": True,
                                                       "function": "testPlusPlus",
                                                       "context": {"kind": "parameter", "function": "printRational",
                                                                   "index": 0}})
                known.add(("/src/Rational.cpp", 140, 14), {
                    "kind": "construct", "class": "Rational", "constructor": "other", "parameters": ["int", "int"],
                    "function": "Rational::operator++",
                    "context": {"kind": "variable", "name": "before", "init": "call"}})
                known.functions["Rational::operator++"] = {"returns": [{"line": 143, "variable": "before",
                                                                        "nrvo": True, "local": True}]}
                frames = [{"function": "testPlusPlus", "file": "tests.cpp", "line": 83},
                          {"function": "Rational::operator++(int)", "file": "Rational.cpp", "line": 140},
                          {"function": "Rational::Rational", "file": "Rational.cpp", "line": 51}]
                caller = {"kind": "statement", "file": "tests.cpp", "line": 83, "last_line": 83, "continued": False}
                callee = {"kind": "statement", "file": "Rational.cpp", "line": 140, "last_line": 140,
                          "continued": False}
                objects = {"1": {"class": "Rational", "role": "parameter", "names": ["before"]}}
                document = {"objects": objects, "events": [
                    caller, *([callee] if callee_shown else []),
                    {"kind": "born", "object": 1, "signature": "Rational::Rational(int, int)", "frames": frames},
                    {"kind": "dies", "object": 1, "where": "section"}]}
                why.attach(document, known)
                born, dies = document["events"][-2]["why"], document["events"][-1]["why"]
                if callee_shown:
                    self.assertEqual((born["made"], born["as"]["name"], born["nrvo"]["applied"]),
                                     ("construct", "before", True))
                    self.assertEqual(born["result_as"]["function"], "printRational")
                else:
                    self.assertEqual((born["made"], born["nrvo"], born["as"]["function"]),
                                     ("result", {"applied": True, "variable": "before"}, "printRational"))
                    self.assertEqual(born["built"]["as"]["name"], "before")
                self.assertEqual(dies["end"], "call")

    def test_hidden_callee_without_nrvo(self):
        # The run shows no statement of pick(): its two locals and the move into its result
        # are all born on the caller's line, against the one fact of the call's result.
        known = facts.Facts()
        known.add(("/src/main.cpp", 9, 5), {"kind": "result", "callee": "pick", "member": False, "function": "main",
                                            "context": {"kind": "variable", "name": "p", "init": "c"}})
        known.functions["pick"] = {"returns": [{"line": 4, "variable": "one", "nrvo": False, "local": True},
                                               {"line": 5, "variable": "two", "nrvo": False, "local": True}]}
        document = {"objects": {}, "events": [
            {"kind": "statement", "file": "main.cpp", "line": 9, "last_line": 9, "continued": False},
            *({"kind": "born", "object": uid, "signature": signature}
              for uid, signature in ((1, "N::N(int)"), (2, "N::N(int)"), (3, "N::N(N&&)")))]}
        why.attach(document, known)
        made = [event["why"]["made"] for event in document["events"][1:]]
        self.assertEqual(made, ["local", "local", "result"])
        self.assertEqual(document["events"][3]["why"]["by"], "move")

    def test_a_call_between_two_births_of_a_line(self):
        # x = f(a) + g(b) with f's statements shown: f's statement between the two copies for
        # the parameters must not make the second copy take the first one's fact again.
        known = facts.Facts()
        for col, function in ((9, "f"), (16, "g")):
            known.add(("/src/m.cpp", 7, col), {"kind": "construct", "class": "A", "constructor": "copy",
                                                "parameters": ["const A &"], "function": "main",
                                                "context": {"kind": "parameter", "function": function, "index": 0},
                                                "source": {"category": "lvalue", "const": False, "moved": False}})
        statement = {"kind": "statement", "file": "m.cpp", "line": 7, "last_line": 7, "continued": False}
        inner = {"kind": "statement", "file": "m.cpp", "line": 2, "last_line": 2, "continued": False}
        born = [{"kind": "born", "object": uid, "signature": "A::A(A const&)"} for uid in (1, 2)]
        document = {"objects": {}, "events": [statement, born[0], inner, dict(statement, continued=True), born[1]]}
        why.attach(document, known)
        self.assertEqual([event["why"]["as"]["function"] for event in born], ["f", "g"])

    def test_two_statements_on_one_line(self):
        # A a = make(); A b = A(); on one line: each birth takes the facts of its own
        # statement's columns, not the first statement's again.
        known = facts.Facts()
        known.add(("/s/m.cpp", 4, 20), {"kind": "result", "callee": "make", "member": False, "function": "main",
                                        "context": {"kind": "variable", "name": "a", "init": "c"}})
        known.add(("/s/m.cpp", 4, 34), {"kind": "construct", "class": "A", "constructor": "default",
                                        "parameters": [], "function": "main",
                                        "context": {"kind": "variable", "name": "b", "init": "c"}})
        first = {"kind": "statement", "file": "m.cpp", "line": 4, "last_line": 4, "column": 14,
                 "text": "A a = make();", "continued": False}
        second = dict(first, column=28, text="A b = A();")
        born = [{"kind": "born", "object": uid, "signature": "A::A()"} for uid in (1, 2)]
        document = {"objects": {}, "events": [first, born[0], second, born[1]]}
        why.attach(document, known)
        self.assertEqual(born[0]["why"]["made"], "result")
        self.assertEqual((born[1]["why"]["made"], born[1]["why"]["as"]["name"]), ("construct", "b"))

    def test_call_event(self):
        # A call event (from the tracer's frames) takes the operator fact of its caller's line.
        known = facts.Facts()
        known.add(("/src/tests.cpp", 158, 13), {"kind": "operator", "operator": "operator==", "relation": "member",
                                                "type": "int (const Rational &)"})
        document = {"objects": {}, "events": [{"kind": "call", "function": "Rational::operator==(const Rational&)",
                                               "frames": [{"function": "testEquality", "file": "tests.cpp", "line": 158},
                                                          {"function": "Rational::operator==(const Rational&)",
                                                           "file": "Rational.cpp", "line": 163}]}]}
        why.attach(document, known)
        self.assertEqual(document["events"][0]["why"], {"made": "call", "operator": "operator==", "relation": "member",
                                                        "type": "int (const Rational &)"})
        self.assertEqual(why.explain(document["events"][0]["why"]),
                         "operator== chosen: the member int operator==(const Rational&)")

    def test_without_facts_nothing_is_invented(self):
        document = self.document(True)
        why.attach(document, facts.Facts())
        self.assertNotIn("why", document["events"][2])
        self.assertEqual(document["events"][4]["why"]["end"], "call")  # the role still says it


SNIPPET = os.path.join(HERE, "why_snippet.cpp")
SAVED_AST = os.path.join(HERE, "why-ast.json")


class AttachOwnersTest(unittest.TestCase):
    """Synthetic runs of the tracer's shapes that the fixtures do not reach: what a why may
    say only when the run shows it."""

    @staticmethod
    def death(line=3):
        """Cell #1's death at main.cpp's line, its destructor's frame on top."""
        return {"kind": "dies", "object": 1, "at": 0, "start": 0, "section": 0, "where": "section",
                "frames": [{"function": "main", "file": "main.cpp", "line": line},
                           {"function": "Cell::~Cell()", "file": "main.cpp", "line": 1}]}

    @staticmethod
    def statement(line, text, pointers=None, depth=1):
        event = {"kind": "statement", "file": "main.cpp", "line": line, "last_line": line, "column": 5,
                 "continued": False, "at": 0, "section": 0, "function": "main", "depth": depth, "text": text}
        if pointers is not None:
            event["pointers"] = pointers
        return event

    @staticmethod
    def attached(events, roles):
        objects = {str(uid): {"class": "Cell", "section": 0, "number": uid, "names": [], "role": role,
                              "storage": "stack", "copy_of": None, "moved_from": None} for uid, role in roles.items()}
        trace = {"objects": objects, "events": [{"kind": "section", "name": "main", "run": 1, "at": 0, "section": 0},
                                                *events]}
        why.attach(trace, facts.Facts())
        return {event["object"]: why.explain(event["why"]) for event in trace["events"]
                if event["kind"] == "dies" and "why" in event}

    def test_a_deleted_pointer_dangles_unless_set_at_once(self):
        # delete p leaves p's value invalid ([basic.stc]/4) until the program sets it again.
        dies = self.death()
        pointing = [{"name": "p", "kind": "pointer", "object": 1}]
        cases = [
            ("set at once", [self.statement(4, "p = nullptr;", [{"name": "p", "kind": "pointer", "object": None}])],
             None),
            ("listed at no object", [self.statement(4, "show();", [{"name": "p", "kind": "pointer", "object": None}])],
             "the pointer p still points to it, and now dangles"),
            ("passed on", [self.statement(4, "reset(p);")], None),
            ("to its frame's end", [self.statement(4, "show();")], "the pointer p still points to it"),
        ]
        for name, after, expected in cases:
            with self.subTest(name):
                found = self.attached([self.statement(3, "delete p;", pointing), dict(dies), *after],
                                      {1: "heap value"})
                if expected is None:
                    self.assertNotIn("dangle", found.get(1, ""))
                else:
                    self.assertIn(expected, found.get(1, ""))

    def test_a_reference_member_at_an_object_dead_in_its_frame(self):
        # Holder held{pick(Cell(1))}; the temporary dies before held.ref can be listed at it; the
        # run shows held.ref at its address afterwards: only then, and only the first time.
        dies = self.death()
        member = {"name": "held.ref", "kind": "reference member", "object": None, "died": 1}
        declared = self.statement(3, "const Holder held{pick(Cell(1))};")
        cases = [
            ("listed first after", [declared, dies, self.statement(4, "show();", [member])],
             "the reference member held.ref still refers to it, and now dangles"),
            ("at another object's address", [declared, dies, self.statement(4, "show();", [dict(member, died=2)])],
             None),
            ("in a frame begun after", [declared, dies, dict(self.statement(9, "show();", [member]), function="other")],
             None),
            ("listed before", [self.statement(2, "show();", [dict(member, died=None)]), declared, dies,
                               self.statement(4, "show();", [member])], None),
        ]
        for name, events, expected in cases:
            with self.subTest(name):
                # A fresh copy of each event: attach writes the whys into them.
                found = self.attached([json.loads(json.dumps(event)) for event in events],
                                      {1: "temporary", 2: "temporary"})
                if expected is None:
                    self.assertNotIn("dangle", found.get(1, ""))
                else:
                    self.assertIn(expected, found.get(1, ""))

    def test_another_thread_s_statements_are_its_own(self):
        # A thread's statement between main's delete p and p = nullptr ends no frame of main's.
        dies = self.death()
        other = dict(self.statement(9, "work();"), function="worker", thread=2)
        found = self.attached([self.statement(3, "delete p;", [{"name": "p", "kind": "pointer", "object": 1}]),
                               dies, other, self.statement(4, "p = nullptr;")], {1: "heap value"})
        self.assertNotIn("dangle", found.get(1, ""))

    def test_a_closing_brace_ends_the_references_too(self):
        dies = self.death(5)
        found = self.attached([self.statement(5, "}", [{"name": "r", "kind": "reference", "object": 1}]), dies],
                         {1: "variable"})
        self.assertNotIn("dangle", found.get(1, ""))

    def test_an_optional_s_value_not_its_operator_s_parameter(self):
        # held = s, with a copy-and-swap operator= of Cell: the copy into its by-value
        # parameter is no value that the optional's operator= builds ([optional.assign]).
        known = facts.Facts()
        known.add(("/src/main.cpp", 4, 10), {"kind": "operator", "operator": "operator=", "type": None,
                                            "relation": "member", "object": "std::optional<Cell>",
                                            "source": {"category": "lvalue", "const": False, "moved": False,
                                                       "variable": "s"}, "function": "main"})

        def born(uid):
            return {"kind": "born", "object": uid, "at": 0, "start": 0, "section": 0, "constructor": "copy",
                    "signature": "Cell::Cell(Cell const&)",
                    "frames": [{"function": "main", "file": "main.cpp", "line": 4},
                               {"function": "Cell::Cell(Cell const&)", "file": "main.cpp", "line": 1}]}
        objects = {str(uid): {"class": "Cell", "section": 0, "number": uid, "names": [], "role": role,
                              "storage": "stack", "copy_of": 9, "moved_from": None}
                   for uid, role in ((1, "parameter"), (2, "built in place"))}
        trace = {"objects": objects, "events": [{"kind": "section", "name": "main", "run": 1, "at": 0, "section": 0},
                                                self.statement(4, "held = s;"), born(1), born(2)]}
        why.attach(trace, known)
        made = {event["object"]: (event.get("why") or {}).get("made") for event in trace["events"]
                if event["kind"] == "born"}
        self.assertEqual(made, {1: None, 2: "held"})


def save_ast(clang="clang++"):
    """Dumps why_snippet.cpp's own declarations into why-ast.json, its paths made relative."""
    unit = build_flags.Unit(SNIPPET, HERE, ["-std=c++17"])
    declarations = ast.read_unit(clang, unit, lambda path: path == SNIPPET)
    text = json.dumps(declarations, separators=(",", ":")).replace(json.dumps(SNIPPET)[1:-1], "why_snippet.cpp")
    with open(SAVED_AST, "w", encoding="utf-8") as out:
        out.write(text + "\n")


class FactsTest(unittest.TestCase):
    """facts.py on the saved AST of why_snippet.cpp: what each statement's value initialises,
    why a copy is not a move, the NRVO, the temporaries' causes, member, friend or free."""

    # (line, kind of fact, expected keys); the lines are why_snippet.cpp's.
    EXPECTED = [
        (31, "construct", {"constructor": "copy", "nrvo": True, "source.variable": "local"}),
        (38, "construct", {"constructor": "copy", "context.kind": "return", "source.variable": "one"}),
        (52, "construct", {"constructor": "copy", "context.init": "c", "source.category": "lvalue"}),
        (54, "construct", {"constructor": "copy", "source.const": True, "source.moved": True}),
        (56, "construct", {"constructor": "copy", "source.const": False, "source.moved": True}),
        (57, "result", {"callee": "make", "context.kind": "temporary", "context.cause": "discarded"}),
        (58, "result", {"context.cause": "reference", "context.variable": "kept"}),
        (60, "operator", {"operator": "operator+", "relation": "friend"}),
        (61, "operator", {"operator": "operator-", "relation": "member"}),
        (62, "operator", {"operator": "operator*", "relation": "free"}),
        (65, "construct", {"parameters": ["double"], "context.init": "call"}),
    ]

    @classmethod
    def setUpClass(cls):
        with open(SAVED_AST, encoding="utf-8") as saved:
            declarations = json.load(saved)
        with open(SNIPPET, encoding="utf-8") as source:
            lines = source.read().split("\n")
        cls.facts = facts.read([declarations], lambda path: lines, ["-std=c++17"])

    def first(self, line, kind):
        found = [fact for fact in self.facts.facts("why_snippet.cpp", line) if fact["kind"] == kind]
        self.assertTrue(found, f"no {kind} at line {line}")
        return found[0]

    def test_expected(self):
        for line, kind, expected in self.EXPECTED:
            with self.subTest(line=line, kind=kind):
                WhyGuideTest.assertWhy(self, self.first(line, kind), expected, f"line {line}")

    def test_line_59_in_order(self):
        # byValue(a) + byReference(7) + make().get(): a copy for the parameter, 7 converted to
        # a temporary bound to the reference, then make()'s result as get()'s object.
        found = [(fact["kind"], fact["context"]["kind"], fact["context"].get("cause"))
                 for fact in self.facts.facts("why_snippet.cpp", 59) if "context" in fact]
        self.assertEqual(found, [("construct", "parameter", None), ("construct", "temporary", "reference"),
                                 ("result", "temporary", "member call")])
        self.assertEqual(self.first(59, "construct")["source"]["variable"], "a")

    def test_cxx14_result_copied_on(self):
        # A x = make(); as C++14 writes it: make()'s result is a temporary, materialised for
        # the elidable copy into x. What the result becomes is x; the copy itself is x too.
        def at(line, col, **node):
            return {"range": {"begin": {"file": "/s/m.cpp", "line": line, "col": col}}, **node}

        call = at(5, 11, kind="CallExpr", valueCategory="prvalue", type={"qualType": "A"}, inner=[
            at(5, 11, kind="ImplicitCastExpr", castKind="FunctionToPointerDecay", inner=[
                at(5, 11, kind="DeclRefExpr", referencedDecl={"kind": "FunctionDecl", "name": "make"})])])
        copy = at(5, 11, kind="CXXConstructExpr", elidable=True, type={"qualType": "A"},
                  ctorType={"qualType": "void (const A &) noexcept"}, inner=[
                      at(5, 11, kind="MaterializeTemporaryExpr", valueCategory="lvalue", type={"qualType": "const A"},
                         inner=[at(5, 11, kind="ImplicitCastExpr", castKind="NoOp", inner=[call])])])
        main = at(4, 1, kind="FunctionDecl", name="main", inner=[at(4, 12, kind="CompoundStmt", inner=[
            at(5, 5, kind="DeclStmt", inner=[at(5, 5, kind="VarDecl", name="x", init="c", type={"qualType": "A"},
                                                inner=[at(5, 11, kind="ExprWithCleanups", inner=[copy])])])])])
        record = at(1, 1, kind="CXXRecordDecl", name="A", completeDefinition=True, definitionData={})
        known = facts.read([[record, main]], lambda path: None, ["-std=c++14"])
        found = {fact["kind"]: fact["context"] for fact in known.facts("m.cpp", 5)}
        self.assertEqual(found["result"], {"kind": "variable", "name": "x", "init": "c", "reference": False})
        self.assertEqual(found["construct"]["name"], "x")

    def test_two_locals_no_nrvo(self):
        returns = self.facts.functions["either"]["returns"]
        self.assertEqual([(entry["variable"], entry["nrvo"]) for entry in returns], [("one", False), ("two", False)])
        self.assertEqual([(entry["variable"], entry["nrvo"]) for entry in self.facts.functions["named"]["returns"]],
                         [("local", True)])

    def test_classes(self):
        value = self.facts.classes.get("Value")
        self.assertEqual(why.not_a_move(value, {"category": "xvalue"}),
                         {"reason": "no move constructor",
                          "because": ["copy constructor", "copy assignment operator", "destructor"]})
        self.assertEqual({tuple(c["parameters"]): c["explicit"] for c in value["constructors"]
                          if c["kind"] == "other"}, {("int",): False, ("double",): True})


class RivalsTest(unittest.TestCase):
    """The = delete probe: the edit of the declaring file, and the reading of clang's notes."""

    def test_edited(self):
        text = "struct A {\n    A f(int) const;\n    int g() { return 1; }\n};\n"
        declared = text.encode()
        f = {"body": None, "end": declared.index(b"const") + len("const")}
        g = {"body": (declared.index(b"{ return"), declared.index(b"; }") + 2), "end": None}
        self.assertEqual(rivals.edited(text, [f, g]),
                         "struct A {\n    A f(int) const = delete;\n    int g() = delete;\n};\n")

    def test_edited_keeps_the_lines(self):
        # clang's notes name lines of the edited text: a body of three lines deleted, and a
        # later definition left out, must leave every other line where it was.
        text = ("struct A {\n    int f() {\n        return 1;\n    }\n    int g();\n};\n"
                "int A::g() {\n    return 2;\n}\nint h;\n")
        declared = text.encode()
        f = {"body": (declared.index(b"{\n        return 1"), declared.index(b"    }\n") + 4), "end": None}
        g = {"body": None, "end": declared.index(b"g()") + 3}
        later = {"begin": declared.index(b"int A::g"), "body": (declared.index(b"{\n    return 2"),
                                                              declared.index(b"}\nint h") + 1 - 1)}
        result = rivals.edited(text, [f, g], [later])
        self.assertEqual(result.split("\n")[1], "    int f() = delete;")
        self.assertEqual(result.split("\n")[4], "    int g() = delete;")
        self.assertEqual(result.count("\n"), text.count("\n"))
        self.assertEqual(result.split("\n")[9], "int h;")
        self.assertNotIn("A::g", result)

    def test_redeclarations_first(self):
        declared = {"1": {"id": "1", "previous": None}, "2": {"id": "2", "previous": "1"},
                    "3": {"id": "3", "previous": "2"}, "4": {"id": "4", "previous": None}}
        self.assertEqual([entry["id"] for entry in rivals.redeclarations(declared, declared["3"])], ["1", "2", "3"])
        self.assertEqual([entry["id"] for entry in rivals.redeclarations(declared, declared["4"])], ["4"])

    def test_parse(self):
        diagnostics = """\
/src/t.cpp:94:22: error: overload resolution selected deleted operator '+'
/tmp/p/0-R.h:54:21: note: candidate function has been explicitly deleted
/tmp/p/0-R.h:41:14: note: candidate function
/tmp/p/0-R.h:52:21: note: candidate function not viable: no known conversion from 'R' to 'int' for 1st argument
/src/t.cpp:99:3: error: use of undeclared identifier 'x'
/tmp/p/0-R.h:52:21: note: candidate function not viable: this note belongs to no probe
"""
        calls = rivals.parse(diagnostics, {"/tmp/p/0-R.h": "/src/R.h"}, "/src")
        self.assertEqual(calls, {("t.cpp", 94, 22): [("/src/R.h", 54, rivals.DELETED), ("/src/R.h", 41, None), (
            "/src/R.h", 52, "no known conversion from 'R' to 'int' for 1st argument")]})


class DeletableTest(unittest.TestCase):
    def test_an_operand_s_function_is_kept(self):
        # Line 5: a + b + c, the inner + (friend) evaluated first, then the outer (member); line
        # 9: x = y + z, whose + is the same member. Deleting the member for line 5 would refuse
        # line 9's operand, so line 9's = waits for a later compile.
        known = facts.Facts()
        for line, col, declaration in ((5, 3, "friend"), (5, 7, "member"), (9, 9, "member"), (9, 5, "assign")):
            known.add(("/s/m.cpp", line, col), {"kind": "operator", "operator": "op", "declaration": declaration,
                                                "unit": 0})
        pending = [("m.cpp", fact) for fact in (known.facts("m.cpp", 5)[1], known.facts("m.cpp", 9)[1])]
        self.assertEqual([fact["declaration"] for _, fact in rivals.deletable(known, pending)], ["member"])


class ConstructorOfTest(unittest.TestCase):
    def test_signatures(self):
        for signature, kind in [("A::A(A const&)", "copy"), ("A::A(A&&)", "move"), ("A::A()", "default"),
                                ("A::A(int, int)", "other"), ("n::T<int>::T(n::T<int> const&)", "copy"),
                                ("A::A(B const&)", "other"), ("(anonymous namespace)::A::A()", "default"),
                                ("(anonymous namespace)::A::A(A const&)", "copy"),
                                ("T<int (*)(int)>::T(T<int (*)(int)>&&)", "move")]:
            with self.subTest(signature=signature):
                self.assertEqual(why.constructor_of({"signature": signature, "constructor": "default"}), kind)


def run_tool(*arguments, input_path=os.devnull, environment=None):
    with open(input_path, "rb") as stdin:
        done = subprocess.run([sys.executable, PATHS.tool, "--gdb", PATHS.gdb, *arguments], stdin=stdin,
                              capture_output=True, check=False, env=environment)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def traced(program, *arguments, input_path=os.devnull):
    """The events document of a run with --why, and its notes, checked to have succeeded."""
    with tempfile.TemporaryDirectory() as directory:
        events = os.path.join(directory, "events.json")
        status, out, err = run_tool("--why", "--events", events, program, *arguments, input_path=input_path)
        if (status, err) != (0, ""):
            raise AssertionError(f"annotate-run --why {program}: status {status}, {err}")
        with open(events, encoding="utf-8") as document:
            return json.load(document), out


def births(document, section):
    """{object's number: its birth's why} in one section."""
    index = [event["name"] for event in document["events"] if event["kind"] == "section"].index(section)
    return {document["objects"][str(event["object"])]["number"]: event.get("why")
            for event in document["events"] if event["kind"] == "born" and event["section"] == index}


def statement_whys(document, section, line):
    index = [event["name"] for event in document["events"] if event["kind"] == "section"].index(section)
    return [event.get("why") for event in document["events"]
            if event["kind"] == "statement" and event["section"] == index and event["line"] == line
            and not event["continued"]]


class WhyGuideTest(unittest.TestCase):
    """The whys of rational-demo agree with the guide (docs/reading-the-transcript.md).

    ELISIONS mirrors the guide's table of the lines of the C++14 run (section "Three builds:
    the copies C++17 removes, and the one it may keep", the rows from testSign to
    testPlusReturnValue): each extra copy there is, in the C++17 build, an object built in
    place (guaranteed by C++17) or a local built as the result (NRVO, optional). Each entry:
    (check, object's number in it, expected why keys)."""

    ELISIONS = [
        # "27-30 testSign: Rational(-nom, denom) copied into operator-'s result, which is copied into r4"
        ("testSign", 4, {"made": "result", "function": "operator-", "in_place": True, "as.kind": "variable",
                         "as.name": "r4"}),
        # "48-49 testPlusPlus: before copied into operator++(int)'s result" (NRVO, optional)
        # "50, 53 testPlusPlus: the result copied into printRational's parameter" (guaranteed)
        ("testPlusPlus", 3, {"made": "result", "function": "operator++", "nrvo.applied": True,
                             "nrvo.variable": "before", "as.kind": "parameter", "as.function": "printRational"}),
        # "65-67, 70 testPlus: the sum copied into the friend addition's result, the result into the parameter"
        ("testPlus", 5, {"made": "result", "function": "operator+", "member": False, "in_place": True,
                         "as.kind": "parameter"}),
        # "74-75, 77-79, 82 testPlus: each sum of r1 + r2 + r3 copied into its operator's result"
        ("testPlus", 7, {"made": "result", "member": False, "in_place": True, "as.kind": "temporary",
                         "as.cause": "member call", "as.function": "operator+"}),
        ("testPlus", 8, {"made": "result", "member": True, "in_place": True, "as.kind": "parameter"}),
        # "86-87 testPlus: the sum copied into the result, of which getNom is called"
        ("testPlus", 9, {"made": "result", "in_place": True, "as.kind": "temporary", "as.cause": "member call",
                         "as.function": "getNom"}),
        # "180-181, 191-192 testFriendPlus: each sum copied into its operator's result, which the assignment reads"
        ("testFriendPlus", 7, {"made": "result", "member": True, "in_place": True, "as.kind": "temporary",
                               "as.cause": "reference", "as.function": "operator="}),
        ("testFriendPlus", 10, {"made": "result", "member": False, "in_place": True, "as.kind": "temporary",
                                "as.cause": "reference", "as.function": "operator="}),
        # "218-221 testPlusReturnValue: the sum copied into the result, the result into r3"
        ("testPlusReturnValue", 3, {"made": "result", "in_place": True, "as.kind": "variable", "as.name": "r3"}),
    ]
    # The guide's words on each addition of testPlus and testFriendPlus: "two named values:
    # the friend addition", "a temporary on the left: the member addition", "5 becomes a
    # temporary Rational, then the member addition", "the friend addition of an int and a
    # Rational" (the comments of tests.cpp that the guide quotes). (check, line, [relation of
    # each operator+ there, in the order of evaluation]).
    ADDITIONS = [
        ("testPlus", 94, ["friend"]),
        ("testPlus", 97, ["friend", "member"]),
        ("testPlus", 99, ["friend"]),
        ("testFriendPlus", 173, ["member"]),
        ("testFriendPlus", 177, ["friend"]),
    ]

    @classmethod
    def setUpClass(cls):
        cls.document, cls.annotated = traced(PATHS.rational_demo, input_path=GOLDEN_INPUT)

    def assertWhy(self, data, expected, where):
        for dotted, value in expected.items():
            node = data
            for key in dotted.split("."):
                self.assertIsInstance(node, dict, f"{where}: no {dotted} in {data}")
                node = node.get(key)
            self.assertEqual(node, value, f"{where}: {dotted} in {data}")

    def test_elisions(self):
        for check, number, expected in self.ELISIONS:
            with self.subTest(check=check, number=number):
                self.assertWhy(births(self.document, check)[number], expected, f"{check} #{number}")

    def test_additions(self):
        for check, line, relations in self.ADDITIONS:
            with self.subTest(check=check, line=line):
                (statement,) = statement_whys(self.document, check, line)
                chosen = [operator["relation"] for operator in statement["operators"]
                          if operator["operator"] == "operator+"]
                self.assertEqual(chosen, relations)

    # The guide's table of the three additions that could take r1 + r2 (section testPlus:
    # "The first friend is not viable. For r1 the two others tie ... the friend"), and its
    # reading of the second + of r1 + r2 + r3 ("the friend operator+(Rational&, Rational&)
    # is not viable": a non-const lvalue reference cannot bind to an rvalue). (check, line,
    # which operator+ of the line, {rival's type: words of its reason, or None when viable}).
    RIVALS = [
        ("testPlus", 94, 0, {"Rational (const Rational &)": None,
                             "Rational (int, Rational &)": "no known conversion from 'Rational' to 'int'"}),
        ("testPlus", 97, 1, {"Rational (Rational &, Rational &)": "expects an lvalue for 1st argument"}),
    ]

    def test_rivals(self):
        for check, line, which, expected in self.RIVALS:
            with self.subTest(check=check, line=line):
                (statement,) = statement_whys(self.document, check, line)
                operator = [o for o in statement["operators"] if o["operator"] == "operator+"][which]
                rivals = {rival["type"]: rival["reason"] for rival in operator["rivals"]}
                for rival, words in expected.items():
                    self.assertIn(rival, rivals)
                    if words is None:
                        self.assertIsNone(rivals[rival])
                    else:
                        self.assertIn(words, rivals[rival])

    def test_why_the_friend_won(self):
        # The guide: "For r1 the two others tie ... For r2 the friend's Rational& is better
        # than the member's const Rational& ([over.ics.rank]/3.2.6)".
        (statement,) = statement_whys(self.document, "testPlus", 94)
        text = why.explain(statement)
        self.assertIn("the member Rational operator+(const Rational&) (viable, but a worse match: for the right "
                      "operand it binds a const Rational&, the chosen a Rational&", text)
        self.assertIn("[over.ics.rank]/3.2.6", text)

    def test_one_operator_assignment_says_nothing(self):
        # r1 = r2 = r3: Rational declares one operator= and, having a user-declared copy
        # assignment and destructor, gets no implicit move assignment ([class.copy.assign]/4);
        # operator= can only be a member ([over.ass]/1): one candidate, no line to print.
        (statement,) = statement_whys(self.document, "testEqual", 115)
        self.assertEqual([operator["rivals"] for operator in statement["operators"]], [[], []])
        self.assertEqual(why.explain(statement), "")

    def test_conversion_of_five(self):
        # "5 becomes a temporary Rational": the conversion constructor, bound to operator+'s reference.
        self.assertWhy(births(self.document, "testFriendPlus")[6],
                       {"made": "construct", "parameters": ["int"], "conversion.from": "int",
                        "conversion.explicit": False, "as.cause": "reference"}, "testFriendPlus #6")

    def test_every_event_has_a_why(self):
        missing = [event for event in self.document["events"]
                   if event["kind"] in ("born", "dies", "assigned") and "why" not in event]
        self.assertEqual(missing, [])

    def test_no_pointer_set_at_once_dangles(self):
        # release(pr) deletes *pr and sets it to nullptr in its next statement: nothing dangles
        # that the learner does not see set.
        self.assertNotIn("dangle", self.annotated)

    def test_one_why_line_under_each_note(self):
        lines = self.annotated.split("\n")
        for index, line in enumerate(lines):
            if line.startswith("#   why: "):
                self.assertTrue(lines[index - 1].startswith("#"), lines[index - 1])
        self.assertIn("#   why: copy for a by-value parameter of printRational; a copy: the source is an lvalue (r1)",
                      self.annotated)


class WhyLearnerTest(unittest.TestCase):
    """why_learner.cpp, built by this build's compiler: each check's expected why."""

    EXPECTED = [
        ("movedButCopied", 2, {"constructor": "copy", "source.moved": True, "not_move.reason": "no move constructor",
                               "not_move.because": ["copy constructor", "copy assignment operator", "destructor"]}),
        ("defaultedMoves", 1, {"constructor": "other", "explicit": True, "as.init": "call"}),
        ("defaultedMoves", 2, {"constructor": "move", "source.moved": True}),
        ("constReturned", 1, {"as.name": "local", "nrvo.applied": True, "nrvo.function": "makeConst"}),
        ("moveOfConst", 2, {"constructor": "copy", "not_move.reason": "const", "not_move.moved": True}),
        ("twoLocals", 1, {"as.name": "one", "nrvo.applied": False}),
        ("twoLocals", 3, {"constructor": "move", "as.kind": "return", "nrvo.applied": False,
                          "nrvo.variable": "one"}),
        ("growingThrowing", 3, {"made": "element", "growth": True, "move_noexcept": False, "constructor": "copy"}),
        ("growingNoexcept", 3, {"made": "element", "growth": True, "move_noexcept": True, "constructor": "move"}),
    ]

    def test_expected(self):
        document, _ = traced(PATHS.why_learner)
        for check, number, expected in self.EXPECTED:
            with self.subTest(check=check, number=number):
                WhyGuideTest.assertWhy(self, births(document, check)[number], expected, f"{check} #{number}")
        missing = [event for event in document["events"]
                   if event["kind"] in ("born", "dies", "assigned") and "why" not in event]
        self.assertEqual(missing, [])


    def test_friend_demo(self):
        # Flower's objects: each a variable of a demonstration, built by its constructor and
        # dead at the end of its block.
        document, _ = traced(PATHS.friend_demo)
        events = [event for event in document["events"] if event["kind"] in ("born", "dies", "assigned")]
        self.assertTrue(events)
        self.assertEqual([event for event in events if "why" not in event], [])
        self.assertEqual({event["why"]["as"]["kind"] for event in events if event["kind"] == "born"}, {"variable"})
        self.assertEqual({event["why"]["end"] for event in events if event["kind"] == "dies"}, {"scope"})


def whys_of(document, section):
    """{(event's kind, object's number): its why in words} in one section; an assignment's
    number is that of the object assigned to."""
    index = [event["name"] for event in document["events"] if event["kind"] == "section"].index(section)
    return {(event["kind"], document["objects"][str(event["object"])]["number"]): why.explain(event["why"])
            for event in document["events"] if event["kind"] in ("born", "dies", "assigned")
            and event["section"] == index and event.get("why")}


class WhyFaultsTest(unittest.TestCase):
    """why_faults.cpp, as C++17 and as C++14 without copy elision: the reason given for each
    event is the rule of C++ that made it, and no other. (build, check, event, object's
    number, words the why must hold, words it must not)."""

    CASES = [
        # C++14 without elision: next's local is copied into a temporary (the result), which
        # is copied into the parameter (C++14 [class.temporary]/1: the result is a temporary
        # before C++17). The copy has no move to choose: Counter declares no move
        # constructor ([class.copy.ctor]/8).
        ("no_elision", "namedResult", "born", 3, ["copy of its local after (no NRVO", "a temporary",
                                                  "no move constructor is declared"],
         ["that result is by-value parameter", "NRVO, which"]),
        ("no_elision", "namedResult", "dies", 3, ["full-expression"], ["parameter"]),
        ("c17", "namedResult", "born", 2, ["NRVO, which C++17 permits", "by-value parameter of show"], []),
        # return Counter(value + 10) before C++17: the source of the copy into the result is
        # that prvalue, materialised; it is copied because there is no move constructor.
        ("no_elision", "prvalueResult", "born", 3, ["no move constructor is declared"], ["lvalue"]),
        # const Counter cast = Counter(8): the same, in copy-initialisation.
        ("no_elision", "initialised", "born", 3, ["no move constructor is declared"], ["lvalue"]),
        # b = std::move(a): an xvalue, copied by the copy assignment operator because no move
        # assignment operator is declared ([class.copy.assign]/4).
        ("c17", "moveAssigned", "assigned", 2, ["copy assignment", "std::move", "no move assignment operator is "
                                                "declared", "copy constructor"], ["lvalue", "move constructor's"]),
        ("no_elision", "moveAssigned", "assigned", 2, ["no move assignment operator"], ["lvalue"]),
        # Counter plain; names no initializer: default-initialisation ([dcl.init]/12). Counter(9)
        # is an explicit type conversion in functional notation ([expr.type.conv]), not an
        # implicit one; bound to kept, it lives as long as kept ([class.temporary]/6).
        ("c17", "initialised", "born", 1, ["default-initialised"], ["direct-initialised"]),
        ("c17", "initialised", "born", 3, ["functional-notation cast"], ["an implicit conversion from"]),
        ("c17", "initialised", "dies", 3, ["as long as the reference kept"], ["full-expression"]),
        # A temporary bound to a reference member of an aggregate lives as long as the
        # aggregate ([class.temporary]/6).
        ("c17", "boxed", "born", 1, ["reference member of box"], ["discarded"]),
        ("c17", "boxed", "dies", 1, ["lives as long as box"], ["full-expression"]),
        # The library's own objects: the optional's values (destroyed by emplace and reset),
        # the map's node, std::swap's local. The tool cannot know why they die: no why.
        ("c17", "libraryOwned", "dies", 1, None, []),
        ("c17", "libraryOwned", "dies", 2, None, []),
        ("c17", "libraryOwned", "dies", 3, None, []),
        ("c17", "libraryOwned", "dies", 6, None, []),
        ("no_elision", "libraryOwned", "dies", 1, None, []),
        # An explicit destructor call ends the life of the object placement new built
        # ([basic.life]/1); only a delete expression is a delete.
        ("c17", "destroyedByHand", "born", 1, ["placement new"], ["heap"]),
        ("c17", "destroyedByHand", "dies", 1, ["explicit call of its destructor"], ["delete destroys"]),
        ("c17", "destroyedByHand", "dies", 2, ["delete destroys"], []),
        # Destroyed by stack unwinding ([except.ctor]/1), not by leaving its block's end.
        ("c17", "unwound", "dies", 1, None, []),
        # A variable dying at its block's closing brace: the note says it all.
        ("c17", "moveAssigned", "dies", 2, None, []),
        # throw Counter(23): the exception object is copy-initialised from the operand
        # ([except.throw]/3), directly in C++17; before, from a temporary copied into it.
        # It dies as the handler that caught it ends ([except.throw]/4).
        ("c17", "thrownCounter", "born", 1, ["the exception object"], ["reference parameter"]),
        ("c17", "thrownCounter", "dies", 1, ["handler"], []),
        ("no_elision", "thrownCounter", "born", 1, ["copied into the exception object"], ["reference parameter"]),
        ("no_elision", "thrownCounter", "born", 2, ["as the exception object", "no move constructor"], []),
        ("no_elision", "thrownCounter", "dies", 2, ["handler"], []),
        # x = stepped(x): stepped's local, built as its result (NRVO) or copied into it, is
        # the temporary bound to operator='s parameter; it dies at the end of the caller's
        # full-expression ([class.temporary]/4), not at stepped's closing brace.
        ("c17", "steps", "dies", 2, ["end of the full-expression that made it, in x = stepped(x);"], ["scope"]),
        ("no_elision", "steps", "dies", 3, ["end of the full-expression that made it, in x = stepped(x);"], []),
        # There the result is the temporary that operator='s reference binds: no copy of it.
        ("no_elision", "steps", "born", 3, ["before C++17 the result is a temporary itself", "operator="],
         ["copied to a temporary"]),
        # const Counter& made = one.made(): the result is the temporary bound to made, and
        # lives as long as made ([class.temporary]/6), in C++14 without elision too; the
        # temporary of made's own return statement dies in made, not in the caller's line.
        ("c17", "keptResults", "dies", 2, ["as long as the reference made"], ["full-expression"]),
        ("c17", "keptResults", "dies", 3, ["as long as the reference next"], ["full-expression"]),
        ("no_elision", "keptResults", "dies", 3, ["as long as the reference made"], ["full-expression"]),
        ("no_elision", "keptResults", "dies", 5, ["as long as the reference next"], ["full-expression"]),
        ("no_elision", "keptResults", "dies", 2, ["end of the full-expression that made it"], ["one.made()"]),
        # Why no NRVO ([class.copy.elision]/1 permits it for a local, never a parameter):
        # either returns two locals, passedOn a parameter; without elision, none at all.
        ("c17", "noNrvo", "born", 3, ["no NRVO for one: the function returns different locals (one, two)"], []),
        ("c17", "noNrvo", "born", 5, ["no NRVO for given: a parameter is never built"], []),
        ("no_elision", "noNrvo", "born", 3, ["no NRVO for one: this build turns copy elision off"], ["different"]),
        ("no_elision", "namedResult", "born", 3, ["(no NRVO: this build turns copy elision off"], []),
        # Wallet(int amount) : coins(amount): the member coins, built by the mem-initializer
        # ([class.base.init]/7), was "an object".
        ("c17", "memberBuilt", "born", 1, ["the member coins, which a mem-initializer of the constructor "
                                           "initialises"], ["an object"]),
        # [kept]: the closure's member is direct-initialised from kept
        # ([expr.prim.lambda.capture]/15); the source is the lvalue kept.
        ("c17", "captured", "born", 2, ["a member of the lambda's closure object, which a capture by copy",
                                        "lvalue (kept)"],
         ["an object"]),
        # builtThenThrown(true).get(): the NRVO builds made in the result's place, then the
        # callee throws; made dies as the exception leaves it ([except.ctor]/2), before any
        # full-expression of the caller ends: nothing to tell.
        ("c17", "unwoundResult", "dies", 1, None, []),
        ("no_elision", "unwoundResult", "dies", 1, None, []),
        # held.push_back(given[0]) as held grows: the new element is a copy of given[0], an
        # array's element, not of an old element of held; the old one is copied over, since
        # Counter has no move constructor ([vector.modifiers]/1, [class.copy.ctor]/8).
        ("c17", "grownFromArray", "born", 3, ["the argument is an lvalue, so push_back(const Counter&) is chosen"],
         ["grew"]),
        ("c17", "grownFromArray", "born", 4, ["the container grew", "no move constructor is declared"], []),
        # b = a: an lvalue, which a move assignment operator's && cannot take ([dcl.init.ref]/5).
        ("c17", "lvalueAssigned", "assigned", 2, ["lvalue (a)", "move assignment operator's &&"],
         ["move constructor"]),
    ]

    @classmethod
    def setUpClass(cls):
        cls.whys = {}
        for build, program in (("c17", PATHS.why_faults), ("no_elision", PATHS.why_faults_no_elision)):
            document, _ = traced(program)
            cls.whys[build] = document

    def test_arguments_in_the_order_evaluated(self):
        # takeTwo(left, right): each copy's why names the variable it was copied from, in
        # the order this build's compiler evaluates the arguments.
        for build, document in self.whys.items():
            index = [event["name"] for event in document["events"] if event["kind"] == "section"].index("arguments")
            copies = [event for event in document["events"] if event["kind"] == "born" and event["section"] == index
                      and document["objects"][str(event["object"])]["copy_of"] is not None]
            self.assertEqual(len(copies), 2)
            for event in copies:
                with self.subTest(build=build, object=event["object"]):
                    source = document["objects"][str(document["objects"][str(event["object"])]["copy_of"])]
                    self.assertIn(f"lvalue ({source['names'][0]})", why.explain(event["why"]))

    def test_cases(self):
        for build, check, kind, number, present, absent in self.CASES:
            with self.subTest(build=build, check=check, kind=kind, number=number):
                text = whys_of(self.whys[build], check).get((kind, number), "")
                if present is None:
                    self.assertEqual(text, "")
                    continue
                self.assertTrue(text, "no why")
                for words in present:
                    self.assertIn(words, text)
                for words in absent:
                    self.assertNotIn(words, text)


class WhyMovesTest(unittest.TestCase):
    """why_moves.cpp, as C++17 and as C++14 without copy elision: a learner's "why a copy
    and not a move?" answered by the rule that made it. (build, check, event, object's
    number, words the why must hold, words it must not)."""

    CASES = [
        # push_back(const T&) and push_back(T&&) ([vector.overview]): an lvalue binds only
        # the first ([dcl.init.ref]/5); an rvalue binds the second better ([over.ics.rank]/3.2.3).
        ("c17", "pushed", "born", 2, ["a copy: the argument x is an lvalue, so push_back(const Item&) is chosen"],
         ["move"]),
        ("c17", "pushed", "born", 3, ["a move: the argument is an xvalue (std::move), so push_back(Item&&)"], []),
        ("c17", "pushed", "born", 5, ["a move: the argument is a prvalue", "push_back(Item&&)"], ["lvalue"]),
        ("no_elision", "pushed", "born", 2, ["the argument x is an lvalue, so push_back(const Item&)"], []),
        # std::move of a const object is a const xvalue, which Item&& cannot bind: push_back(const
        # Item&) is chosen, and the element copied.
        ("c17", "pushed", "born", 7, ["a copy: the argument is a const rvalue (std::move of a const object), so "
                                      "push_back(const Item&) is chosen"], ["push_back(Item&&) is chosen"]),
        ("no_elision", "pushed", "born", 5, ["a move: the argument is a prvalue"], []),
        # return c ? a : b: the operand is no id-expression, so no implicit move
        # ([class.copy.elision]/3; C++14 [class.copy]/32): Item's copy constructor.
        ("c17", "conditional", "born", 3, ["the operand of return is not the name of a local or a parameter",
                                           "[class.copy.elision]/3"], ["the source is an lvalue,"]),
        ("no_elision", "conditional", "born", 3, ["the operand of return is not the name", "[class.copy]/32"],
         ["[class.copy.elision]"]),
        # std::vector<Item> both{a, b}: the initializer_list's array holds const Item
        # ([dcl.init.list]/5), so the vector's elements are copied from it, never moved.
        ("c17", "listed", "born", 5, ["copied from an element of the std::initializer_list's array",
                                      "[dcl.init.list]/5"], ["lvalue (a)", "aggregate"]),
        ("c17", "listed", "born", 6, ["whose elements are const"], ["lvalue (b)"]),
        # held = x on an empty optional constructs its value from the lvalue x; on a full
        # one it assigns it ([optional.assign]): both copies, x being an lvalue.
        ("c17", "optionalAssigned", "born", 2, ["std::optional<Item>, whose operator= builds the value",
                                                "the source is an lvalue (x)"], []),
        ("c17", "optionalAssigned", "assigned", 2, ["a copy assignment: the source is an lvalue (x)"], []),
        # A reference or pointer the run listed at an object still refers to it when the object
        # dies, and may not be used to reach it ([basic.life]/7, /6): the growth's old element
        # (a reallocation invalidates references, [vector.modifiers]/1), a deleted heap value.
        ("c17", "grownReference", "dies", 1, ["the reference first still refers to it, and now dangles"], []),
        ("no_elision", "grownReference", "dies", 1, ["the reference first still refers to it"], []),
        ("c17", "deletedReference", "dies", 1, ["delete destroys the heap value; the reference seen and the pointer "
                                                "made still refer to it, and now dangle"], []),
        # pick(Item(4)) returns its parameter, bound to the temporary, which lives to the end of
        # the full-expression only ([class.temporary]/6.9): kept, bound there, refers to no live
        # object afterwards, and the temporary is the one object that died in the statement.
        ("c17", "returnedReference", "dies", 1, ["once the statement ends the reference kept, which it binds, "
                                                 "refers to no live object: kept dangles"], []),
        ("no_elision", "returnedReference", "dies", 1, ["the reference kept, which it binds"], []),
        # A reference member refers to what its aggregate's initialiser bound it to
        # ([dcl.init.aggr]/4.2): a delete while holder lives, or the end of a temporary's
        # full-expression (pick's parameter, [class.temporary]/6.9) leaves it dangling, as the
        # run shows it at the dead object's address. One bound to a temporary in aggregate
        # initialisation extends it to holder's life ([class.temporary]/6): nothing dangles.
        ("c17", "heldReference", "dies", 1, ["the reference member holder.ref and the pointer made still refer to it, "
                                             "and now dangle"], []),
        ("no_elision", "heldReference", "dies", 1, ["the reference member holder.ref and the pointer made"], []),
        ("c17", "pickedReference", "dies", 1, ["the reference member held.ref still refers to it, and now dangles"],
         []),
        ("no_elision", "pickedReference", "dies", 1, ["the reference member held.ref still refers to it"], []),
        ("c17", "extendedReference", "dies", 1, ["lives as long as holder"], ["dangl"]),
        ("no_elision", "extendedReference", "dies", 1, ["lives as long as holder"], ["dangl"]),
        # A vector's own events, as the run shows them: the new element of a growth moved, as
        # Item's move is noexcept (std::move_if_noexcept, [vector.modifiers]/1), and the old
        # one destroyed with the old storage; erase, which moves the later elements down by
        # assignment and destroys the last ([vector.modifiers]/3); clear; the vector's death.
        ("c17", "grownReference", "born", 3, ["the container grew: the old element is moved into the new storage "
                                              "(its move is noexcept)"], []),
        ("c17", "grownReference", "dies", 1, ["the old element: the vector moved its value into new storage as it "
                                              "reallocated, and destroys the old one"], ["clear", "block ends"]),
        ("c17", "erased", "dies", 3, ["erase destroys the element: a vector's erase moves each later element down",
                                      "[vector.modifiers]/3"], ["grew"]),
        ("no_elision", "erased", "dies", 3, ["erase destroys the element"], []),
        ("c17", "erased", "dies", 1, ["clear destroys the element"], ["erase"]),
        ("c17", "erased", "dies", 2, ["clear destroys the element"], ["erase"]),
        ("c17", "pushed", "dies", 2, ["the vector items is destroyed as its block ends, and destroys its elements"],
         []),
        ("c17", "grownReference", "dies", 3, ["the vector items is destroyed as its block ends"], ["grew"]),
        # push_back(v.front()) copies an element of v itself: the element put in, built first,
        # before a growth relocates the old ones ([vector.modifiers]/1); shrink_to_fit also
        # relocates them: its old elements are no growth's.
        ("c17", "selfPushed", "born", 2, ["a copy: the argument is an lvalue, so push_back(const Item&) is chosen"],
         ["grew"]),
        ("c17", "selfPushed", "dies", 1, ["the vector moved its value into new storage as it reallocated"],
         ["grew"]),
        ("c17", "selfPushed", "born", 5, ["a copy: the argument is an lvalue, so push_back(const Item&) is chosen"],
         ["grew"]),
        ("c17", "selfPushed", "born", 6, ["the container grew: the old element is moved into the new storage"], []),
        ("no_elision", "selfPushed", "born", 5, ["the argument is an lvalue"], ["grew"]),
        # A variable dying at its block's end, with the reference to it: nothing dangles.
        ("c17", "scopedReference", "dies", 1, None, []),
    ]

    @classmethod
    def setUpClass(cls):
        cls.whys = {build: traced(program)
                    for build, program in (("c17", PATHS.why_moves), ("no_elision", PATHS.why_moves_no_elision))}

    def test_cases(self):
        for build, check, kind, number, present, absent in self.CASES:
            with self.subTest(build=build, check=check, kind=kind, number=number):
                text = whys_of(self.whys[build][0], check).get((kind, number), "")
                if present is None:
                    self.assertEqual(text, "")
                    continue
                self.assertTrue(text, "no why")
                for words in present:
                    self.assertIn(words, text)
                for words in absent:
                    self.assertNotIn(words, text)

    # A call of a function template deduces its arguments from the call's ([temp.deduct.call]);
    # an lvalue given to a forwarding reference T&& makes T an lvalue reference (/3), and
    # T&& collapses to it ([dcl.ref]/6). Explicit arguments are not deduced. (the call as
    # written, words of its statement's why, or None for no word of deduction).
    TEMPLATE_CALLS = [
        ("twice(one);", "calls twice<Item>: T = Item, deduced from the call's arguments ([temp.deduct.call])"),
        ("kept(three);", "calls kept<Item&>: T = Item&, deduced from the call's arguments ([temp.deduct.call]); "
                         "T&& is a forwarding reference, and an lvalue argument deduces T as Item& "
                         "([temp.deduct.call]/3), so T&& collapses to Item& ([dcl.ref]/6)"),
        ("twice<Item>(three);", None),
    ]

    def test_template_calls(self):
        with open(os.path.join(HERE, "why_moves.cpp"), encoding="utf-8") as text:
            lines = text.read().split("\n")
        for build, (document, _) in self.whys.items():
            for written, expected in self.TEMPLATE_CALLS:
                with self.subTest(build=build, call=written):
                    (line,) = [number for number, text in enumerate(lines, 1) if written in text]
                    whys = [why.explain(found or {"made": None})
                            for found in statement_whys(document, "templated", line)]
                    self.assertEqual(len(whys), 1)
                    if expected is None:
                        self.assertNotIn("deduced", whys[0])
                    else:
                        self.assertEqual(whys[0], expected)

    def test_inside_an_instantiation(self):
        # The template's own body is dependent; its instantiation's calls are resolved: the
        # operator+ of twice<Item> and the copy in kept<Item&> have their whys.
        for build, (document, _) in self.whys.items():
            with self.subTest(build=build):
                index = [event["name"] for event in document["events"] if event["kind"] == "section"].index(
                    "templated")
                calls = [event for event in document["events"] if event["kind"] == "call" and event["section"] == index
                         and event["function"].startswith("Item::operator+")]
                self.assertEqual([(call.get("why") or {}).get("operator") for call in calls], ["operator+"] * 2)
                # twice<Mark> shares the place: each call has its own class's operator+, and no
                # rival from the other's notes (a member's candidates are its class's only,
                # [over.match.oper]/3.1).
                marks = [event for event in document["events"] if event["kind"] == "call" and
                         event["section"] == index and event["function"].startswith("Mark::operator+")]
                self.assertEqual(len(marks), 1)
                for call, klass in [(call, "Item") for call in calls] + [(marks[0], "Mark")]:
                    self.assertEqual(call["why"]["type"], f"{klass} (const {klass} &) const")
                    self.assertEqual([rival for rival in call["why"].get("rivals", [])
                                      if rival.get("class") != klass], [])
                copies = [event for event in document["events"] if event["kind"] == "born" and event["section"] ==
                          index and document["objects"][str(event["object"])]["names"] == ["copy in kept<Item&>"]]
                self.assertEqual(len(copies), 1)
                self.assertIn("a copy: the source is an lvalue (value)", why.explain(copies[0].get("why") or {}))

    def test_list_elements_in_every_build(self):
        # Each build numbers the array's elements its own way (C++14 without elision copies
        # a and b into temporaries first): every element of both is a copy of the array's.
        for build, (document, _) in self.whys.items():
            index = [event["name"] for event in document["events"] if event["kind"] == "section"].index("listed")
            elements = [event for event in document["events"] if event["kind"] == "born" and event["section"] == index
                        and document["objects"][str(event["object"])]["names"][:1] in (["both[0]"], ["both[1]"])]
            self.assertEqual(len(elements), 2, build)
            for event in elements:
                with self.subTest(build=build, object=event["object"]):
                    self.assertIn("copied from an element of the std::initializer_list's array, whose elements are "
                                  "const ([dcl.init.list]/5)", why.explain(event.get("why") or {}))

    def test_no_library_operator_is_told_chosen(self):
        # held = x calls std::optional's operator=, a library template: its signature says
        # nothing of the program's own overloads.
        annotated = self.whys["c17"][1]
        self.assertNotIn("enable_if", annotated)


class WhyRivalsTest(unittest.TestCase):
    """why_rivals.cpp: operators in one file, under inline bodies of several lines, one
    declared before its definition. Each call's rivals, at their own lines: (the call as
    written, the chosen function, {rival: words of its reason}). A member's candidates
    are those of the left operand's class ([over.match.oper]/3): for 5 + b, none."""

    CASES = [
        ("a + 20;", "Money (int) const", {"Money (const Money &, const Money &)": "for 2nd argument",
                                          "Money (int, const Money &)": "for 1st argument"}),
        ("5 + b;", "Money (int, const Money &)", {"Money (const Money &, const Money &)": "for 1st argument"}),
        ("a + b;", "Money (const Money &, const Money &)", {"Money (int, const Money &)": "for 1st argument",
                                                            "Money (int) const": "for 1st argument"}),
    ]

    def test_rivals(self):
        # The same class and calls in one file, and in a header (why_header.h) with calls
        # in another file: the header's edited bodies must not shift its lines.
        for program, name, klass in ((PATHS.why_rivals, "why_rivals.cpp", "Money"),
                                     (PATHS.why_header, "why_header.cpp", "Purse")):
            read = why.read_facts(program)
            with open(os.path.join(HERE, name), encoding="utf-8") as text:
                lines = text.read().split("\n")
            for written, chosen, expected in self.CASES:
                with self.subTest(program=name, call=written):
                    (line,) = [number for number, text in enumerate(lines, 1) if written in text]
                    (fact,) = [fact for fact in read.facts(name, line) if fact["kind"] == "operator"]
                    self.assertEqual(fact["type"], chosen.replace("Money", klass))
                    found = {rival["type"]: rival["reason"] for rival in fact.get("rivals", [])}
                    self.assertEqual(set(found), {rival.replace("Money", klass) for rival in expected})
                    for rival, words in expected.items():
                        self.assertIn(words, found[rival.replace("Money", klass)] or "")


class WhyJudgedTest(unittest.TestCase):
    """Every why line of why_rivals.cpp's run, each checked against the standard; the
    same under g++ and clang++. (the line above it, the why)."""

    EXPECTED = [
        # const Money a(1): direct-initialisation ([dcl.init]/16), which may call an explicit
        # constructor; an implicit conversion may not ([class.conv.ctor]/2).
        ("#1 born: a", "Money(int), for variable a (direct-initialised); an explicit constructor, which "
                       "direct-initialisation may call and an implicit conversion may not"),
        # a + 20: 20 cannot become a const Money& implicitly, Money(int) being explicit
        # ([over.match.copy]/1, [class.conv.ctor]/1); a is no int. Clang's argument numbers
        # are told as operands: a member's 1st argument is its right operand.
        ("# why_rivals.cpp:41  const Money b = a + 20;",
         "operator+ chosen: the member Money operator+(int) const; rivals: the friend Money operator+(const Money&, "
         "const Money&) (not viable: no known conversion from 'int' to 'const Money' for the right operand); the "
         "friend Money operator+(int, const Money&) (not viable: no known conversion from 'const Money' to 'int' "
         "for the left operand)"),
        # return Money(...) initialises the result, which is b: a prvalue of the same class
        # initialises its object directly ([dcl.init]/17.6.1); b = ... is copy-initialisation.
        ("#2 born: b", "Money(int) in the return statement of the member operator+, a prvalue, which C++17 builds "
                       "in place: variable b (copy-initialised), no copy"),
        # 5 + b: a member candidate needs a class on the left ([over.match.oper]/3.1): only
        # the two friends, and 5 is no Money.
        ("# why_rivals.cpp:42  const Money c = 5 + b;",
         "operator+ chosen: the friend Money operator+(int, const Money&); rivals: the friend Money operator+(const "
         "Money&, const Money&) (not viable: no known conversion from 'int' to 'const Money' for the left operand)"),
        # Money(more + money.cents) is a functional-notation cast ([expr.type.conv]/1), the
        # operand of return, and so the result, which is c ([stmt.return]/2, [dcl.init]/17.6.1).
        ("#3 born: c", "Money(int), for the result of operator+; Money(...) is written as a functional-notation "
                       "cast: an explicit conversion; an explicit constructor, which direct-initialisation may call "
                       "and an implicit conversion may not; C++17 builds this prvalue in place: it is variable c "
                       "(copy-initialised)"),
        # a + b: neither operand is an int.
        ("# why_rivals.cpp:43  const Money d = a + b;",
         "operator+ chosen: the friend Money operator+(const Money&, const Money&); rivals: the friend Money "
         "operator+(int, const Money&) (not viable: no known conversion from 'const Money' to 'int' for the left "
         "operand); the member Money operator+(int) const (not viable: no known conversion from 'const Money' to "
         "'int' for the right operand)"),
        ("#4 born: d", "Money(int), for the result of operator+; Money(...) is written as a functional-notation "
                       "cast: an explicit conversion; an explicit constructor, which direct-initialisation may call "
                       "and an implicit conversion may not; C++17 builds this prvalue in place: it is variable d "
                       "(copy-initialised)"),
        # The four deaths, at main's closing brace, in reverse order of construction: their
        # notes say it all, and no why line follows them.
    ]

    def test_every_why_line(self):
        status, out, err = run_tool("--why", PATHS.why_rivals)
        self.assertEqual((status, err), (0, ""))
        lines = out.split("\n")
        found = [(lines[index - 1], line[len("#   why: "):]) for index, line in enumerate(lines)
                 if line.startswith("#   why: ")]
        self.assertEqual(found, self.EXPECTED)


class WhyMovesJudgedTest(unittest.TestCase):
    """Every why line of why_moves.cpp's run of the checks below, each checked against the
    standard; the same under g++ and clang++. (the line above it, the why)."""

    CHECKS = ["pushed", "conditional", "optionalAssigned", "grownReference", "deletedReference", "returnedReference",
              "heldReference", "extendedReference", "pickedReference", "scopedReference", "erased", "templated"]
    EXPLICIT = "; an explicit constructor, which direct-initialisation may call and an implicit conversion may not"
    OWNER_DIES = "the vector items is destroyed as its block ends, and destroys its elements"
    EXPECTED = [
        # pushed. Item x(1): direct-initialisation ([dcl.init]/16), so the explicit Item(int) may
        # be called ([class.conv.ctor]/2).
        ("#1 born: x", "Item(int), for variable x (direct-initialised)" + EXPLICIT),
        # push_back(const T&) and push_back(T&&) ([vector.overview]): the lvalue x binds no
        # rvalue reference ([dcl.init.ref]/5), so the element is copy-constructed from it.
        ("#2 born: items[0], copy of #1", "a copy: the argument x is an lvalue, so push_back(const Item&) is chosen: "
                                          "push_back(Item&&) cannot bind it ([dcl.init.ref]/5)"),
        # std::move(x) is an xvalue ([expr.call]/11): both bind it; binding an rvalue to && ranks
        # better than to const& ([over.ics.rank]/3.2.3).
        ("#3 born: items[1], moved from #1", "a move: the argument is an xvalue (std::move), so push_back(Item&&) is "
                                             "chosen ([over.ics.rank]/3.2.3)"),
        # Item(2) is an explicit type conversion in functional notation ([expr.type.conv]/2), a
        # prvalue materialised to bind push_back's reference ([class.temporary]/2.1).
        ("#4 born: temporary", "Item(int), for a temporary, materialised to bind to a reference parameter of "
                               "push_back; Item(...) is written as a functional-notation cast: an explicit conversion"
         + EXPLICIT),
        ("#5 born: items[2], moved from #4", "a move: the argument is a prvalue, materialised as a temporary, so "
                                             "push_back(Item&&) is chosen ([over.ics.rank]/3.2.3)"),
        # A temporary bound to a reference parameter lives to the end of the call's
        # full-expression ([class.temporary]/6.9).
        ("#4 dies: temporary", "the temporary dies at the end of the full-expression that made it, in "
                               "items.push_back(Item(2));"),
        # std::move(kept) is a const xvalue, which Item&& cannot bind ([dcl.init.ref]/5).
        ("#6 born: kept", "Item(int), for variable kept (direct-initialised)" + EXPLICIT),
        ("#7 born: items[3], copy of #6", "a copy: the argument is a const rvalue (std::move of a const object), so "
                                          "push_back(const Item&) is chosen: push_back(Item&&) cannot bind it "
                                          "([dcl.init.ref]/5)"),
        # x dies at the closing brace: the note says it. The vector's destructor destroys its
        # elements ([container.requirements.general], table 83: a.~X()).
        ("#2 dies: items[0]", OWNER_DIES),
        ("#3 dies: items[1]", OWNER_DIES),
        ("#5 dies: items[2]", OWNER_DIES),
        ("#7 dies: items[3]", OWNER_DIES),
        # conditional. a and b, direct-initialised; return first ? a : b returns an lvalue
        # ([expr.cond]/5) that is no id-expression: no implicit move ([class.copy.elision]/3),
        # so Item's copy constructor builds the result, which is got ([dcl.init]/17.6.1).
        ("#1 born: a in either", "Item(int), for variable a (direct-initialised)" + EXPLICIT),
        ("#2 born: b in either", "Item(int), for variable b (direct-initialised)" + EXPLICIT),
        ("#3 born: got, copy of #1", "copy into the result of either; a copy: the operand of return is not the name "
                                     "of a local or a parameter, so it is not first treated as an rvalue "
                                     "([class.copy.elision]/3); it is an lvalue, to which a move constructor's && "
                                     "cannot bind; C++17 builds this prvalue in place: it is variable got "
                                     "(copy-initialised)"),
        # optionalAssigned. held = x: an empty optional initialises its value from
        # std::forward<Item&>(x), an lvalue; a full one assigns it ([optional.assign]).
        ("#1 born: x", "Item(int), for variable x (direct-initialised)" + EXPLICIT),
        ("#2 born: object built in held, copy of #1",
         "copy into std::optional<Item>, whose operator= builds the value, as it holds none ([optional.assign]); a "
         "copy: the source is an lvalue (x), to which a move constructor's && cannot bind"),
        ("#2 = #1 (copy assignment)", "a copy assignment: the source is an lvalue (x), to which a move assignment "
                                      "operator's && cannot bind"),
        # grownReference. emplace_back(2) past the capacity reallocates ([vector.modifiers]/1):
        # the new element first, then the old one moved, as Item's move is noexcept
        # (move_if_noexcept keeps the strong guarantee), then the old one destroyed, which
        # invalidates first ([vector.modifiers]/1) and ends the old one's life ([basic.life]/1).
        ("#1 born: items[0], then moved-from heap value", "an element that emplace_back puts into the container "
                                                          "(other constructor)"),
        ("#2 born: items[1]", "an element that emplace_back puts into the container (other constructor)"),
        ("#3 born: items[0], moved from #1", "the container grew: the old element is moved into the new storage (its "
                                             "move is noexcept)"),
        ("#1 dies: items[0], then moved-from heap value",
         "the old element: the vector moved its value into new storage as it reallocated, and destroys the old one; "
         "the reference first still refers to it, and now dangles: its lifetime has ended ([basic.life])"),
        ("#3 dies: items[0]", OWNER_DIES),
        ("#2 dies: items[1]", OWNER_DIES),
        # deletedReference. new Item(3) direct-initialises ([expr.new]/18.2); delete ends its
        # life ([expr.delete]/6): made's value is invalid ([basic.stc]/4), seen refers to an
        # object whose life has ended ([basic.life]/7).
        ("#1 born: heap value of made", "Item(int), for a value on the heap (new)" + EXPLICIT),
        ("#1 dies: heap value of made", "delete destroys the heap value; the reference seen and the pointer made "
                                        "still refer to it, and now dangle: its lifetime has ended ([basic.life])"),
        # returnedReference. Item(4) binds pick's parameter, so it lives to the end of the
        # full-expression ([class.temporary]/6.9); kept binds what pick returns, and the run
        # lists it at no live object afterwards.
        ("#1 born: temporary", "Item(int), for a temporary, materialised to bind to a reference parameter of pick; "
                               "Item(...) is written as a functional-notation cast: an explicit conversion" + EXPLICIT),
        ("#1 dies: temporary", "the temporary dies at the end of the full-expression that made it, in const Item& "
                               "kept = pick(Item(4)); it is the one object that dies in this statement, and once the "
                               "statement ends the reference kept, which it binds, refers to no live object: kept "
                               "dangles ([basic.life])"),
        ("#2 born: other", "Item(int), for variable other (direct-initialised)" + EXPLICIT),
        # heldReference. holder.ref binds *made ([dcl.init.aggr]/4.2, [dcl.init.ref]/5.1); delete
        # ends that object's life ([expr.delete]/6), while holder lives: holder.ref, like made,
        # refers to an object whose life has ended ([basic.life]/7).
        ("#1 born: heap value of made", "Item(int), for a value on the heap (new)" + EXPLICIT),
        ("#1 dies: heap value of made", "delete destroys the heap value; the reference member holder.ref and the "
                                        "pointer made still refer to it, and now dangle: its lifetime has ended "
                                        "([basic.life])"),
        ("#2 born: other", "Item(int), for variable other (direct-initialised)" + EXPLICIT),
        # extendedReference. Item(9) binds holder.ref in aggregate initialisation, which no
        # exception of [class.temporary]/6 covers: it lives as long as holder, and dies after
        # other, born later ([class.temporary]/7), at the closing brace. Nothing dangles.
        ("#1 born: temporary", "Item(int), for a temporary, materialised to bind to a reference member of holder; "
                               "Item(...) is written as a functional-notation cast: an explicit conversion" + EXPLICIT),
        ("#2 born: other", "Item(int), for variable other (direct-initialised)" + EXPLICIT),
        ("#1 dies: temporary", "the temporary is bound to a reference member of holder, and lives as long as holder "
                               "(aggregate initialisation extends it)"),
        # pickedReference. Item(11) binds pick's parameter, so it lives to the end of the
        # full-expression only ([class.temporary]/6.9), and held.ref, bound to what pick returns
        # ([dcl.init.aggr]/4.2), is then at its address, where no object lives ([basic.life]/7).
        ("#1 born: temporary", "Item(int), for a temporary, materialised to bind to a reference parameter of pick; "
                               "Item(...) is written as a functional-notation cast: an explicit conversion" + EXPLICIT),
        ("#1 dies: temporary", "the temporary dies at the end of the full-expression that made it, in const Holder "
                               "held{pick(Item(11))}; the reference member held.ref still refers to it, and now "
                               "dangles: its lifetime has ended ([basic.life])"),
        ("#2 born: other", "Item(int), for variable other (direct-initialised)" + EXPLICIT),
        # scopedReference. local and alias end at one brace: nothing dangles, nothing to say.
        ("#1 born: local", "Item(int), for variable local (direct-initialised)" + EXPLICIT),
        # erased. erase(begin()) move-assigns 2 and 3 down and destroys one element, the last
        # ([vector.modifiers]/3); clear destroys the rest ([sequence.reqmts], table 87).
        ("#1 born: items[0]", "an element that emplace_back puts into the container (other constructor)"),
        ("#2 born: items[1]", "an element that emplace_back puts into the container (other constructor)"),
        ("#3 born: items[2]", "an element that emplace_back puts into the container (other constructor)"),
        ("#3 dies: items[2]", "erase destroys the element: a vector's erase moves each later element down by "
                              "assignment, then destroys as many elements at its end as it erased "
                              "([vector.modifiers]/3)"),
        ("#1 dies: items[0]", "clear destroys the element"),
        ("#2 dies: items[1]", "clear destroys the element"),
        # templated. twice(one): P = const T&, A = const Item: T = Item ([temp.deduct.call]/3, /4).
        # The prvalue of operator+'s return initialises its result, which is twice's, which is
        # two ([stmt.return]/2, [dcl.init]/17.6.1). kept(three): an lvalue for T&& deduces
        # T = Item& ([temp.deduct.call]/3), and Item& && is Item& ([dcl.ref]/6); value, a name,
        # is an lvalue, so copy is copied from it. twice<Item>(three) names T: nothing deduced.
        ("#1 born: one", "Item(int), for variable one (direct-initialised)" + EXPLICIT),
        ("# why_moves.cpp:@  const Item two = twice(one);",
         "calls twice<Item>: T = Item, deduced from the call's arguments ([temp.deduct.call])"),
        ("#2 born: two", "Item(int) in the return statement of the member operator+, a prvalue, which C++17 builds in "
                         "place: the result of twice, no copy"),
        ("#3 born: three", "Item(int), for variable three (direct-initialised)" + EXPLICIT),
        ("# why_moves.cpp:@  kept(three);",
         "calls kept<Item&>: T = Item&, deduced from the call's arguments ([temp.deduct.call]); T&& is a forwarding "
         "reference, and an lvalue argument deduces T as Item& ([temp.deduct.call]/3), so T&& collapses to Item& "
         "([dcl.ref]/6)"),
        ("#4 born: copy in kept<Item&>, copy of #3", "copy for the copy-initialisation of copy; a copy: the source is "
                                                     "an lvalue (value), to which a move constructor's && cannot bind"),
        ("#5 born: four", "Item(int) in the return statement of the member operator+, a prvalue, which C++17 builds "
                          "in place: the result of twice, no copy"),
        # twice(mark): T = Mark, a second instantiation of the same body.
        ("#6 born: mark", "Mark(int), for variable mark (direct-initialised)" + EXPLICIT),
        ("# why_moves.cpp:@  const Mark marks = twice(mark);",
         "calls twice<Mark>: T = Mark, deduced from the call's arguments ([temp.deduct.call])"),
        ("#7 born: marks", "Mark(int) in the return statement of the member operator+, a prvalue, which C++17 builds "
                           "in place: the result of twice, no copy"),
    ]

    def test_every_why_line(self):
        status, out, err = run_tool("--why", PATHS.why_moves, *self.CHECKS)
        self.assertEqual((status, err), (0, ""))
        lines = out.split("\n")
        found = [(lines[index - 1], line[len("#   why: "):]) for index, line in enumerate(lines)
                 if line.startswith("#   why: ")]
        with open(os.path.join(HERE, "why_moves.cpp"), encoding="utf-8") as text:
            source = text.read().split("\n")

        def placed(above):
            # A statement's note names its line: '@' stands for the line whose code it is.
            if ":@  " not in above:
                return above
            code = above.split(":@  ", 1)[1]
            (line,) = [number for number, text in enumerate(source, 1) if text.strip().startswith(code)]
            return above.replace(":@  ", f":{line}  ")
        self.assertEqual(found, [(placed(above), words) for above, words in self.EXPECTED])


class WhyExplicitTest(unittest.TestCase):
    """An explicit constructor refuses an implicit conversion: a fact of the compile, not of a
    run. The fixture's class Named has one; the AST says so (read from the source), and both
    compilers refuse the conversion with a diagnostic."""

    SNIPPET = """#include <string>
class Named {
public:
    explicit Named(std::string text) : name(std::move(text)) {}
private:
    std::string name;
};
void keep(Named) {}
int main() { keep(std::string("rose")); }
"""

    def test_refused_by_both_compilers(self):
        with tempfile.TemporaryDirectory() as directory:
            source = os.path.join(directory, "refused.cpp")
            with open(source, "w", encoding="utf-8") as out:
                out.write(self.SNIPPET)
            for compiler, words in (("g++", "could not convert"), ("clang++", "no matching function")):
                with self.subTest(compiler=compiler):
                    done = subprocess.run([compiler, "-std=c++17", "-fsyntax-only", source], capture_output=True,
                                          text=True, check=False)
                    self.assertNotEqual(done.returncode, 0)
                    self.assertIn(words, done.stderr)

    def test_the_facts_say_explicit(self):
        read = why.read_facts(PATHS.why_learner)
        constructors = read.classes.get("Named")["constructors"]
        self.assertEqual([c["explicit"] for c in constructors if c["parameters"] == ["std::string"]], [True])
        self.assertEqual([c["explicit"] for c in constructors if c["kind"] == "move"], [False])


class WhyStandardTest(unittest.TestCase):
    """A program built by clang++ without -std or -grecord-command-line is read as its
    compiler's default standard, and the run says so once: before C++17 a returned prvalue
    is a temporary that the copy may be elided from (C++14 [class.temporary]/1), not built in place."""

    SOURCE = """#include <cstdio>
struct A { A() { std::puts("A()"); } A(const A&) { std::puts("copy A"); } ~A() { std::puts("~A"); } };
A make() { return A(); }
int main() {
    A a = make();
    (void)a;
}
"""

    def test_default_standard(self):
        version = subprocess.run(["clang++", "--version"], capture_output=True, text=True, check=True).stdout
        major = int(version.split("clang version ")[1].split(".")[0])
        standard = "gnu++14" if major < 16 else "gnu++17"
        with tempfile.TemporaryDirectory() as directory:
            source = os.path.join(directory, "plain.cpp")
            with open(source, "w", encoding="utf-8") as out:
                out.write(self.SOURCE)
            program = os.path.join(directory, "plain")
            subprocess.run(["clang++", "-g", "-O0", "-o", program, source], check=True)
            with tempfile.TemporaryDirectory() as events_directory:
                events = os.path.join(events_directory, "events.json")
                status, _, err = run_tool("--why", "--events", events, program)
                with open(events, encoding="utf-8") as document:
                    born = [event for event in json.load(document)["events"] if event["kind"] == "born"]
        self.assertEqual(status, 0, err)
        self.assertEqual(err.count("\n"), 1, err)
        self.assertIn(f"{standard}, clang {major}'s default", err)
        text = why.explain(born[0]["why"])
        self.assertIn("before C++17" if major < 16 else "C++17 builds", text)


class WhyUnavailableTest(unittest.TestCase):
    """Without clang++, or with sources it cannot parse, the run goes on without whys and says so once."""

    def test_without_clang(self):
        status, out, err = run_tool("--why", "--clang", "/nonexistent/clang++", PATHS.why_learner, "movedButCopied")
        self.assertEqual(status, 0, err)
        self.assertEqual(err.count("\n"), 1, err)
        self.assertIn("clang++ not found", err)
        self.assertIn("#2 born: target", out)
        self.assertNotIn("why:", out)

    def test_unparsable_sources(self):
        with tempfile.TemporaryDirectory() as directory:
            source = os.path.join(directory, "broken.cpp")
            with open(source, "w", encoding="utf-8") as out:
                out.write("struct A { A() {} ~A() {} };\nint main() { A a; return 0; }\n")
            program = os.path.join(directory, "broken")
            subprocess.run([PATHS.cxx, "-g", "-O0", "-o", program, source], check=True)
            built = os.stat(source).st_mtime
            with open(source, "a", encoding="utf-8") as out:
                out.write("this does not parse\n")
            os.utime(source, (built, built))  # the tool refuses a source newer than its program
            status, out, err = run_tool("--why", program)
        self.assertEqual(status, 0, err)
        self.assertEqual(err.count("\n"), 1, err)
        self.assertIn("cannot parse", err)
        self.assertIn("#1 born: a", out)


    def test_one_unparsable_source_of_two(self):
        # other.cpp no longer parses: its own code has no whys, main.cpp's keep theirs.
        with tempfile.TemporaryDirectory() as directory:
            sources = {"main.cpp": "#include <cstdio>\nstruct A { A() { std::puts(\"A\"); } ~A() {} };\n"
                                   "void other();\nint main() {\n    A a;\n    other();\n}\n",
                       "other.cpp": "void other() {}\n"}
            for name, text in sources.items():
                with open(os.path.join(directory, name), "w", encoding="utf-8") as out:
                    out.write(text)
            program = os.path.join(directory, "two")
            subprocess.run([PATHS.cxx, "-g", "-O0", "-o", program, "main.cpp", "other.cpp"], cwd=directory,
                           check=True)
            other = os.path.join(directory, "other.cpp")
            built = os.stat(other).st_mtime
            with open(other, "a", encoding="utf-8") as out:
                out.write("this does not parse\n")
            os.utime(other, (built, built))
            status, out, err = run_tool("--why", program)
        self.assertEqual(status, 0, err)
        # (A clang++ build without -grecord-command-line adds a line of the standard assumed.)
        (line,) = [line for line in err.splitlines() if "cannot parse" in line]
        self.assertIn("other.cpp", line)
        self.assertIn("#   why: A(), for variable a (default-initialised)", out)


def main():
    parser = argparse.ArgumentParser()
    for name in ("tool", "gdb", "rational-demo", "friend-demo", "why-learner", "why-faults", "why-faults-no-elision",
                 "why-rivals", "why-header", "cxx"):
        parser.add_argument("--" + name)
    parser.add_argument("--save-ast", action="store_true", help="dump why_snippet.cpp into why-ast.json, and stop")
    options, rest = parser.parse_known_args()
    if options.save_ast:
        save_ast()
        return
    vars(PATHS).update(vars(options))
    if options.tool is None:
        rest = rest or ["AstReaderTest", "RecordedOptionsTest", "ExplainTest", "ConstructorOfTest", "RivalsTest", "AttachTest", "FactsTest", "DeletableTest"]
    unittest.main(argv=[sys.argv[0], *rest])


if __name__ == "__main__":
    main()
