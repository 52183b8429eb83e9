"""What the compiler decided in the program's own functions, read from their AST (ast.py):
each construction, each class value a call returns, each assignment and each operator call,
with what it initialises and why, keyed by the place where it happens. Data only; why.py
joins them to the run's events, and explain() there puts them in words."""

import os
import re

# Nodes that pass a value through unchanged, for what the value initialises.
TRANSPARENT = {"ParenExpr", "CXXBindTemporaryExpr", "ExprWithCleanups", "ConstantExpr", "CXXFunctionalCastExpr"}
CALLS = {"CallExpr", "CXXOperatorCallExpr", "CXXMemberCallExpr"}
# A construction: Rational(1, 2) written as an expression is a CXXTemporaryObjectExpr.
CONSTRUCTIONS = {"CXXConstructExpr", "CXXTemporaryObjectExpr"}
FUNCTIONS = {"FunctionDecl", "CXXMethodDecl", "CXXConstructorDecl", "CXXDestructorDecl", "CXXConversionDecl"}
# Binary operators whose operands C++17 leaves unsequenced: g++ evaluates a non-member's right to left.
UNSEQUENCED_OPERATORS = {f"operator{op}" for op in ("+", "-", "*", "/", "%", "==", "!=", "<", ">", "<=", ">=",
                                                     "&", "|", "^")}
CONTAINER_MEMBERS = {"push_back", "emplace_back", "insert", "emplace", "resize", "reserve", "assign", "erase", "clear",
                     "pop_back"}
# Members whose one argument is the element put in: push_back(const T&) or push_back(T&&)
# ([vector.overview]), emplace_back forwarding it as it is given ([sequence.reqmts]).
ARGUMENT_MEMBERS = {"push_back", "emplace_back"}


def begin(node):
    location = node.get("range", {}).get("begin", {})
    return location.get("file"), location.get("line"), location.get("col")


def unqualified(type_name):
    """A class's name as its definition names it: 'Named' for 'const (anonymous namespace)::Named'."""
    plain = re.sub(r"^(const |volatile )+", "", type_name.replace("(anonymous namespace)::", "")).strip()
    if "<" not in plain:
        plain = plain.split("::")[-1]
    return plain


def class_name(node):
    return unqualified(node.get("type", {}).get("qualType", ""))


def parameters_of(function_type):
    """The parameters of 'void (const A &, int) noexcept(false)', split at the outer commas."""
    text = function_type or ""
    if "(" not in text:
        return []
    parts, depth, current = [], 0, ""
    for char in text[text.index("(") + 1:]:
        if char == ")" and depth == 0:
            break
        if char in "<(":
            depth += 1
        elif char in ">)":
            depth -= 1
        if char == "," and depth == 0:
            parts.append(current.strip())
            current = ""
        else:
            current += char
    parts.append(current.strip())
    if parts == [""] or parts == ["void"]:
        return []
    return [part.replace("(anonymous namespace)::", "") for part in parts]


def constructor_kind(klass, constructor_type):
    """'default', 'copy', 'move' or 'other', as the tracer names a constructor."""
    parameters = parameters_of(constructor_type)
    if not parameters:
        return "default"
    if len(parameters) == 1:
        plain = unqualified(parameters[0].replace("volatile ", ""))
        if plain == klass + " &&":
            return "move"
        if plain == klass + " &":
            return "copy"
    return "other"


class Classes:
    """The own classes' special members, from their definitions."""

    def __init__(self):
        self.classes = {}

    def add(self, record, source_lines):
        name = record.get("name")
        if not name or "definitionData" not in record:
            return
        data = record["definitionData"]
        described = {
            "copy_constructor": data.get("copyCtor", {}),
            "move_constructor": data.get("moveCtor", {}),
            "copy_assignment": data.get("copyAssign", {}),
            "move_assignment": data.get("moveAssign", {}),
            "destructor": data.get("dtor", {}),
            "constructors": [],
            "friends": [],
        }
        for member in record.get("inner", []):
            kind = member.get("kind")
            if kind == "CXXConstructorDecl" and not member.get("isImplicit"):
                signature = member.get("type", {}).get("qualType", "")
                described["constructors"].append({
                    "parameters": parameters_of(signature),
                    "kind": constructor_kind(name, signature),
                    "defaulted": bool(member.get("explicitlyDefaulted")),
                    "deleted": bool(member.get("explicitlyDeleted")),
                    "noexcept": "noexcept" in signature,
                    # The dump does not say explicit: the declaration's own words do.
                    "explicit": declared_explicit(member, source_lines),
                    "line": begin(member)[1],
                })
            elif kind == "FriendDecl":
                for friend in member.get("inner", []):
                    if friend.get("kind") == "FunctionDecl":
                        described["friends"].append((friend.get("name"), (friend.get("type", {}).get(
                            "qualType") or "").replace("(anonymous namespace)::", "")))
        self.classes[name] = described

    def get(self, name):
        return self.classes.get(name)

    def is_friend(self, name, function_type):
        key = (name, (function_type or "").replace("(anonymous namespace)::", ""))
        return any(key in described["friends"] for described in self.classes.values())


def declared_explicit(member, source_lines):
    file, line, col = begin(member)
    lines = source_lines(file)
    if not lines or line is None or line > len(lines):
        return False
    return re.match(r"\s*(\[\[[^\]]*\]\]\s*)?(constexpr\s+|inline\s+)*explicit\b", lines[line - 1][col - 1:]) is not None


class Facts:
    """The facts of every own function, by (file's base name, line), in evaluation order."""

    def __init__(self):
        self.at = {}
        self.functions = {}  # name -> {"file", "line", "last_line", "returns": [...]}
        self.classes = Classes()
        self.elide = True  # -fno-elide-constructors turns the NRVO off
        self.standard = 17
        self.right_to_left = False  # g++ evaluates a call's arguments from the last
        self.assumed = None  # the standard taken where the build recorded none, said once
        self.failed = []  # what clang++ said of each unit it could not parse
        self.order = 0
        self.declared = []  # for each unit, declared_functions()
        self.templates = []  # for each unit, instantiations()

    def add(self, place, fact):
        file, line, col = place
        if file is None or line is None:
            return
        fact["line"], fact["col"], fact["order"] = line, col, self.order
        self.order += 1
        self.at.setdefault((os.path.basename(file), line), []).append(fact)

    def facts(self, file, line):
        return self.at.get((file, line), [])


def function_name(node, record=None):
    name = node.get("name", "")
    return f"{record}::{name}" if record else name


def referenced_callee(call):
    """The declaration a call's callee names: {'kind', 'name', 'type'}, or None."""
    kind = call["kind"]
    inner = call.get("inner", [])
    if kind == "CXXMemberCallExpr" and inner and inner[0].get("kind") == "MemberExpr":
        member = inner[0]
        return {"kind": "CXXMethodDecl", "name": member.get("name"), "type": None,
                "object": member.get("inner", [None])[0]}
    stack = list(inner[:1])
    while stack:
        node = stack.pop()
        if node.get("kind") == "DeclRefExpr":
            return dict(node.get("referencedDecl", {}))
        stack.extend(node.get("inner", []))
    return None


def unwrapped(node):
    """The expression under casts, parentheses and temporaries' bookkeeping."""
    while node.get("inner") and (node.get("kind") in TRANSPARENT or node.get("kind") in (
            "ImplicitCastExpr", "MaterializeTemporaryExpr")):
        node = node["inner"][0]
    return node


def source_of(expression):
    """What a copy or a move was made from: its value category, whether it is const (as
    written, not as bound to the constructor's const parameter), a variable's name, and
    whether std::move made it an xvalue."""
    # A prvalue bound to the copy constructor's const& is materialised first ([class.temporary]/2):
    # the source is that prvalue, not an lvalue, whatever category the binding gives it.
    materialised = expression
    while materialised.get("inner") and materialised.get("kind") in TRANSPARENT | {"ImplicitCastExpr"}:
        materialised = materialised["inner"][0]
    node = unwrapped(expression)
    moved = False
    if node.get("kind") == "CallExpr" and (referenced_callee(node) or {}).get("name") == "move" \
            and len(node.get("inner", [])) > 1:
        moved = True
        node = unwrapped(node["inner"][1])
    constant = node.get("type", {}).get("qualType", "").startswith("const ")
    described = {"category": "prvalue" if materialised.get("kind") == "MaterializeTemporaryExpr" and not moved
                 else expression.get("valueCategory"), "const": constant, "moved": moved}
    if node.get("kind") == "DeclRefExpr":
        referenced = node.get("referencedDecl", {})
        described["variable"] = referenced.get("name")
        if referenced.get("kind") == "ParmVarDecl":
            described["parameter"] = True
        described["const"] = constant or referenced.get("type", {}).get("qualType", "").startswith("const ")
    elif node.get("kind") in CALLS:
        described["call"] = (referenced_callee(node) or {}).get("name")
        described["category"] = node.get("valueCategory")
    return described


class Walker:
    """Walks one function's body, the parents of each node at hand."""

    def __init__(self, facts, function, traced, unit=0, instance=None):
        self.facts = facts
        self.unit = unit
        self.function = function
        self.traced = traced  # whether a class name is one of the own classes
        self.nrvo = {}  # local variable name -> whether the NRVO applies to it
        self.instance = instance  # 'twice<Item>' in an instantiation of a function template

    def add(self, place, fact):
        if self.instance:
            fact["instance"] = self.instance
        self.facts.add(place, fact)

    def walk(self, node, parents):
        kind = node.get("kind")
        if kind == "VarDecl" and "nrvo" in node:
            self.nrvo[node.get("name")] = node["nrvo"] and self.facts.elide
        if kind == "VarDecl" and node.get("type", {}).get("qualType", "").endswith("&") and \
                self.traced(unqualified(node["type"]["qualType"].rstrip("&").strip())):
            # Where a reference to a traced class is bound: the run lists it from the next statement.
            self.add(begin(node), {"kind": "reference", "name": node.get("name"), "function": self.function})
        for child in self.evaluated(node):
            if isinstance(child, dict):
                parents.append(node)
                self.walk(child, parents)
                parents.pop()
        # After the children: the order in which the run evaluates them.
        if kind in CONSTRUCTIONS and self.traced(class_name(node)):
            self.construct(node, parents)
        elif kind == "CXXStdInitializerListExpr":
            array = unwrapped(node["inner"][0]) if node.get("inner") else {}
            element = re.sub(r"\[\d*\]$", "", array.get("type", {}).get("qualType", ""))
            if self.traced(unqualified(element)):
                self.add(begin(node), {"kind": "list", "class": unqualified(element), "function": self.function})
        elif kind == "CXXDeleteExpr":
            self.add(begin(node), {"kind": "delete", "function": self.function})
        elif kind == "CXXMemberCallExpr" and (node.get("inner") or [{}])[0].get("name", "").startswith("~"):
            self.add(begin(node), {"kind": "destructor call", "function": self.function})
        elif kind in CALLS:
            self.call(node, parents)
        elif kind == "ReturnStmt":
            self.returned(node)

    def evaluated(self, node):
        """node's children in the order the build evaluates them. A call's arguments are
        indeterminately sequenced ([expr.call]): g++ evaluates them right to left, clang++
        left to right; a braced list is evaluated left to right ([dcl.init.list]/4), and an
        operator whose C++17 order is fixed ([expr.shift]/4, [expr.ass]/1) keeps it."""
        inner = node.get("inner", [])
        kind = node.get("kind")
        if not self.facts.right_to_left or len(inner) < 2:
            return inner
        if kind in ("CallExpr", "CXXMemberCallExpr"):
            return inner[:1] + inner[:0:-1]  # the callee first ([expr.call]), then the arguments
        if kind in CONSTRUCTIONS and not node.get("list"):
            return inner[::-1]
        if kind == "CXXOperatorCallExpr" and (referenced_callee(node) or {}).get("kind") == "FunctionDecl" and \
                (referenced_callee(node) or {}).get("name") in UNSEQUENCED_OPERATORS:
            return inner[:1] + inner[:0:-1]
        return inner

    def context(self, node, parents, through_copies=False):
        """What the value of node initialises or becomes, seen from its parents; through_copies:
        where, before C++17, an elidable copy or move copies it on, what that copy initialises."""
        child = node
        for parent in reversed(parents):
            kind = parent.get("kind")
            if kind in TRANSPARENT or (kind == "ImplicitCastExpr" and parent.get("castKind") in (
                    "NoOp", "ConstructorConversion", "UserDefinedConversion")):
                child = parent
                continue
            if kind == "MaterializeTemporaryExpr":
                above = parents[: parents.index(parent)]
                copy = next((node for node in reversed(above) if node.get("kind") not in TRANSPARENT
                             and node.get("kind") != "ImplicitCastExpr"), {})
                if through_copies and copy.get("kind") in CONSTRUCTIONS and copy.get("elidable"):
                    # Before C++17 a call's result is a temporary, copied to where it goes.
                    return self.context(copy, above[: above.index(copy)], through_copies)
                return {"kind": "temporary", **self.materialised(parent, above)}
            if kind == "VarDecl":
                init = parent.get("init")
                if init == "call" and child.get("kind") == "CXXConstructExpr" and not child.get("inner"):
                    init = "default"  # T x; names no initializer: default-initialisation ([dcl.init]/12)
                return {"kind": "variable", "name": parent.get("name"), "init": init,
                        "reference": "&" in parent.get("type", {}).get("qualType", "")}
            if kind == "ReturnStmt":
                return {"kind": "return", "function": self.function}
            if kind == "LambdaExpr":
                return {"kind": "capture"}  # a closure's member ([expr.prim.lambda.capture]/15)
            if kind == "CXXCtorInitializer":
                # A mem-initializer: a member's, or a base class's ([class.base.init]).
                if "anyInit" in parent:
                    return {"kind": "field", "name": parent["anyInit"].get("name")}
                return {"kind": "base"}
            if kind == "CXXThrowExpr":
                return {"kind": "exception"}  # copy-initialised from the operand ([except.throw]/3)
            if kind == "CXXNewExpr":
                # new (place) T: an operator new of more than the size, given the storage.
                allocator = parent.get("operatorNewDecl", {}).get("type", {}).get("qualType")
                return {"kind": "new", "placement": len(parameters_of(allocator)) > 1}
            if kind in CALLS or kind in CONSTRUCTIONS:
                arguments = parent.get("inner", [])
                index = arguments.index(child) if child in arguments else -1
                if kind in CONSTRUCTIONS:
                    return {"kind": "construction", "class": class_name(parent), "index": index}
                callee = referenced_callee(parent) or {}
                if kind == "CallExpr":
                    index -= 1  # the callee comes first
                elif kind == "CXXOperatorCallExpr":
                    index -= 1
                    if callee.get("kind") == "CXXMethodDecl":
                        index -= 1  # then the object
                return {"kind": "parameter", "function": callee.get("name"), "index": index}
            if kind == "CompoundStmt" or kind.endswith("Stmt"):
                # A discarded prvalue is materialised all the same ([expr]/12).
                return {"kind": "temporary", "cause": "discarded"}
            if kind == "InitListExpr":
                outer = [node for node in parents[: parents.index(parent)]
                         if node.get("kind") not in TRANSPARENT | {"MaterializeTemporaryExpr"}]
                if outer and outer[-1].get("kind") == "CXXStdInitializerListExpr":
                    # The array of const elements behind a std::initializer_list ([dcl.init.list]/5).
                    return {"kind": "list"}
                return {"kind": "member"}
            return {"kind": "other", "node": kind}
        return {"kind": "other"}

    def materialised(self, temporary, parents):
        """Why a prvalue became a temporary object."""
        extending = temporary.get("extendingDecl")
        if extending:
            # Bound to a reference that extends its life ([class.temporary]/6): a reference
            # variable's, or a member's of the aggregate being initialised.
            return {"cause": "reference", "variable": extending.get("name"), "extended": True,
                    "member": "&" not in extending.get("type", {}).get("qualType", "&")}
        above = [parent for parent in parents if parent.get("kind") not in TRANSPARENT
                 and not (parent.get("kind") == "ImplicitCastExpr" and parent.get("castKind") == "NoOp")]
        parent = above[-1] if above else {}
        kind = parent.get("kind")
        if kind == "MemberExpr":
            return {"cause": "member call", "function": parent.get("name")}
        if kind == "CXXOperatorCallExpr":
            callee = referenced_callee(parent) or {}
            arguments = [child for child in parent.get("inner", [])]
            chain = parents[parents.index(parent) + 1:] + [temporary] if parent in parents else [temporary]
            argument = chain[0] if chain else temporary
            if callee.get("kind") == "CXXMethodDecl" and len(arguments) > 1 and argument is arguments[1]:
                return {"cause": "member call", "function": callee.get("name")}
            return {"cause": "reference", "function": callee.get("name")}
        if kind in CONSTRUCTIONS and constructor_kind(class_name(parent), parent.get("ctorType", {}).get(
                "qualType")) in ("copy", "move"):
            outer = [node for node in parents[: parents.index(parent)] if node.get("kind") not in TRANSPARENT]
            if outer and outer[-1].get("kind") == "CXXThrowExpr":
                return {"cause": "exception copy"}  # before C++17: copied into the exception object
        if kind in ("CallExpr", "CXXMemberCallExpr") or kind in CONSTRUCTIONS:
            callee = referenced_callee(parent) if kind not in CONSTRUCTIONS else {"name": class_name(parent)}
            return {"cause": "reference", "function": (callee or {}).get("name")}
        if kind == "VarDecl":
            return {"cause": "reference", "variable": parent.get("name"),
                    "extended": temporary.get("extendingDecl") is not None or "extendingDecl" in temporary}
        return {"cause": "discarded"}

    def construct(self, node, parents):
        klass = class_name(node)
        constructor_type = node.get("ctorType", {}).get("qualType", "")
        kind = constructor_kind(klass, constructor_type)
        fact = {
            "kind": "construct",
            "class": klass,
            "constructor": kind,
            "parameters": parameters_of(constructor_type),
            # Where an elidable copy is elided, the value is built where the copy would put it.
            "context": self.context(node, parents, through_copies=self.facts.elide),
            "function": self.function,
        }
        if node.get("elidable"):
            fact["elidable"] = True
        arguments = [child for child in node.get("inner", []) if isinstance(child, dict)]
        if kind in ("copy", "move") and arguments:
            fact["source"] = source_of(arguments[0])
            if fact["context"]["kind"] == "return" and self.nrvo.get(fact["source"].get("variable")):
                fact["nrvo"] = True  # the local is built as the result: this copy is never made
        outer = [parent for parent in parents if parent.get("kind") != "CXXBindTemporaryExpr"]
        cast = node["kind"] == "CXXTemporaryObjectExpr" or bool(outer) and outer[-1].get(
            "kind") == "CXXFunctionalCastExpr"
        if cast:
            # T(x) written out: an explicit type conversion in functional notation ([expr.type.conv]).
            fact["cast"] = True
        elif parents and parents[-1].get("castKind") == "ConstructorConversion":
            fact["conversion"] = {"from": arguments[0].get("type", {}).get("qualType") if arguments else None}
        elif kind == "other" and len(arguments) == 1 and fact["context"]["kind"] == "temporary":
            # A bare construction of a temporary bound to a reference: an implicit conversion.
            fact["conversion"] = {"from": arguments[0].get("type", {}).get("qualType")}
        self.add(begin(node), fact)

    def call(self, node, parents):
        callee = referenced_callee(node)
        if callee is None:
            return
        deduced = self.facts.templates[self.unit].get(callee.get("id")) if self.unit < len(
            self.facts.templates) else None
        if deduced is not None and node["kind"] == "CallExpr" and not explicit_arguments(node):
            self.add(begin(node), {"kind": "template", "function": self.function, **deduced})
        name = callee.get("name") or ""
        returns_class = node.get("valueCategory") == "prvalue" and self.traced(class_name(node))
        if node["kind"] == "CXXOperatorCallExpr" or name.startswith("operator"):
            relation = "member" if callee.get("kind") == "CXXMethodDecl" else (
                "friend" if self.facts.classes.is_friend(name, callee.get("type", {}).get("qualType")) else "free")
            if self.traced_operands(node):
                self.add(operator_place(node), {
                    "kind": "operator",
                    "operator": name,
                    "type": (callee.get("type", {}).get("qualType") or "").replace("(anonymous namespace)::", "")
                    if isinstance(callee.get("type"), dict) else None,
                    "relation": relation,
                    # How many operands the call has: r++ has two, the int 0 marking it postfix.
                    "operands": len(node.get("inner", [])) - 1 if node["kind"] == "CXXOperatorCallExpr" else None,
                    "function": self.function,
                    # For the probe of its rivals (rivals.py): ids hold within one unit's dump only.
                    "unit": self.unit,
                    "declaration": callee.get("id"),
                    **({"source": source_of(node["inner"][-1]), "object": class_name(node["inner"][1])}
                       if name == "operator=" and len(node.get("inner", [])) == 3 else {}),
                })
        if node["kind"] == "CXXMemberCallExpr" and name in CONTAINER_MEMBERS:
            fact = {"kind": "container", "member": name, "function": self.function,
                    "container": class_name(callee["object"]) if callee.get("object") else None}
            arguments = node.get("inner", [])[1:]
            if name in ARGUMENT_MEMBERS and len(arguments) == 1:
                fact["argument"] = source_of(arguments[0])
            self.add(begin(node), fact)
        if returns_class:
            self.add(begin(node), {
                "kind": "result",
                "callee": name,
                "member": callee.get("kind") == "CXXMethodDecl",
                "context": self.context(node, parents, through_copies=True),
                "function": self.function,
            })

    def traced_operands(self, node):
        return any(self.traced(class_name(child)) for child in node.get("inner", [])[1:])

    def returned(self, node):
        inner = node.get("inner", [])
        if not inner:
            return
        value = unwrapped(inner[0])
        entry = {"line": begin(node)[1]}
        if value.get("kind") in CONSTRUCTIONS and value.get("inner") and \
                constructor_kind(class_name(value), value.get("ctorType", {}).get("qualType")) in ("copy", "move"):
            described = source_of(value["inner"][0])
            if "variable" in described:
                entry["variable"] = described["variable"]
                entry["nrvo"] = self.nrvo.get(described["variable"], False)
                entry["parameter"] = described.get("parameter", False)
        entry["local"] = "variable" in entry
        key = self.function
        self.facts.functions.setdefault(key, {"returns": []})["returns"].append(entry)


def explicit_arguments(call):
    """Whether the call names its template's arguments (twice<Item>(one)): the callee's name
    then ends past its first token."""
    stack = list(call.get("inner", [])[:1])
    while stack:
        node = stack.pop()
        if node.get("kind") == "DeclRefExpr":
            limits = node.get("range", {})
            return limits.get("begin", {}).get("offset") != limits.get("end", {}).get("offset")
        stack.extend(node.get("inner", []))
    return True


def tidy_type(text):
    return re.sub(r"\s+([&*]+)", r"\1", (text or "").replace("(anonymous namespace)::", "")).strip()


def instantiations(unit):
    """{id of an instantiation of an own function template: what its call deduced}: the
    template's name, each parameter with its argument, and the parameters that are a
    forwarding reference (T&& of the template's own T, [temp.deduct.call]/3). A template
    parameter that no function parameter names is not deduced (a default): none for it."""
    found = {}
    for declaration in unit:
        for node in walk_all(declaration):
            if node.get("kind") != "FunctionTemplateDecl":
                continue
            inner = node.get("inner", [])
            names = [child.get("name") for child in inner if child.get("kind", "").startswith("TemplateTypeParm")]
            patterns = [child for child in inner if child.get("kind") in FUNCTIONS and not instance_name(child)]
            functions = [child for child in inner if child.get("kind") in FUNCTIONS and instance_name(child)]
            parameters = [child for child in inner if child.get("kind") in (
                "TemplateTypeParmDecl", "NonTypeTemplateParmDecl", "TemplateTemplateParmDecl")]
            if len(patterns) != 1 or not names or len(names) != len(parameters):
                continue
            pattern = parameters_of(patterns[0].get("type", {}).get("qualType"))
            if not all(any(re.search(rf"\b{re.escape(name)}\b", written) for written in pattern) for name in names):
                continue
            forwarding = [name for name in names if any(tidy_type(written) == f"{name}&&" for written in pattern)]
            for function in functions:
                arguments = [tidy_type(child.get("type", {}).get("qualType")) for child in function.get("inner", [])
                             if child.get("kind") == "TemplateArgument"]
                if len(arguments) != len(names) or not all(arguments):
                    continue
                found[function.get("id")] = {"name": node.get("name"), "deduced": list(zip(names, arguments)),
                                             "forwarding": forwarding}
    return found


def walk_all(node):
    yield node
    for child in node.get("inner", []):
        if isinstance(child, dict):
            yield from walk_all(child)


def operator_place(node):
    """An operator call's place: that of its operator token, where g++'s line table puts it."""
    inner = node.get("inner", [])
    if inner and inner[0].get("kind") == "ImplicitCastExpr":
        return begin(inner[0])
    return begin(node)


def read(declarations, source_lines, options=(), right_to_left=False):
    """The facts of the own declarations of every unit (an iterable of lists); right_to_left
    for a g++ build."""
    facts = Facts()
    facts.right_to_left = right_to_left
    facts.elide = "-fno-elide-constructors" not in options
    for option in options:
        match = re.match(r"-std=(?:c|gnu)\+\+(\d\d|[0-9][a-z])", option)
        if match and match.group(1).isdigit():
            facts.standard = int(match.group(1))
    units = [list(unit) for unit in declarations]
    for unit in units:
        for declaration in unit:
            for node in walk_all(declaration):
                if node.get("kind") == "CXXRecordDecl" and node.get("completeDefinition"):
                    facts.classes.add(node, source_lines)
    seen = set()
    for index, unit in enumerate(units):
        facts.declared.append(declared_functions(unit, facts.classes))
        records = {node["id"]: node.get("name") for declaration in unit for node in walk_all(declaration)
                   if node.get("kind") == "CXXRecordDecl" and "id" in node}
        facts.templates.append(instantiations(unit))
        for declaration in unit:
            for function, record in function_definitions(declaration, None, records):
                instance = instance_name(function)
                key = (begin(function), function_name(function, record), instance)
                if key in seen:
                    continue  # a header's inline function, in each unit that includes it
                seen.add(key)
                name = function_name(function, record)
                Walker(facts, name, lambda klass: facts.classes.get(klass) is not None, index,
                       instance).walk(function, [])
    return facts


def declared_functions(unit, classes):
    """{id: where and what} of each function declared in the unit's own declarations: the
    chosen function's, for the probe that deletes it, and every candidate's, to name it."""
    found = {}

    def visit(node, record):
        kind = node.get("kind")
        if kind in FUNCTIONS and "id" in node:
            body = [child for child in node.get("inner", []) if child.get("kind") == "CompoundStmt"]
            end = node.get("range", {}).get("end", {})
            name = node.get("name")
            function_type = (node.get("type", {}).get("qualType") or "").replace("(anonymous namespace)::", "")
            found[node["id"]] = {
                "id": node["id"],
                "name": name,
                "type": function_type,
                "file": node.get("loc", {}).get("file"),
                "line": node.get("loc", {}).get("line"),
                "end": end.get("offset", 0) + end.get("tokLen", 0) if "offset" in end else None,
                "begin": node.get("range", {}).get("begin", {}).get("offset"),
                "previous": node.get("previousDecl"),
                "body": (body[0]["range"]["begin"].get("offset"), body[0]["range"]["end"].get("offset"))
                if body else None,
                "relation": "member" if kind != "FunctionDecl" else (
                    "friend" if classes.is_friend(name, function_type) else "free"),
                "record": record if kind != "FunctionDecl" else None,
            }
            return
        inside = node.get("name") if kind == "CXXRecordDecl" else record
        for child in node.get("inner", []):
            if isinstance(child, dict):
                visit(child, inside)

    for declaration in unit:
        visit(declaration, None)
    return found


def instance_name(function):
    """'twice<Item>' for an instantiation of a function template, else None."""
    arguments = [tidy_type(child.get("type", {}).get("qualType")) for child in function.get("inner", [])
                 if child.get("kind") == "TemplateArgument"]
    return f"{function.get('name')}<{', '.join(arguments)}>" if arguments else None


def function_definitions(node, record, records):
    """(function with a body, the class it is a member of) under node; records maps a class's
    id to its name, for a member defined outside its class. Of a function template, its
    instantiations: the template's own body is dependent, its calls not yet resolved."""
    kind = node.get("kind")
    if kind in FUNCTIONS and any(child.get("kind") == "CompoundStmt" for child in node.get("inner", [])):
        yield node, record or records.get(node.get("parentDeclContextId"))
        return
    if kind == "FunctionTemplateDecl":
        for child in node.get("inner", []):
            if child.get("kind") in FUNCTIONS and instance_name(child):
                yield from function_definitions(child, record, records)
        return
    inside = node.get("name") if kind == "CXXRecordDecl" else None
    for child in node.get("inner", []):
        if isinstance(child, dict):
            yield from function_definitions(child, inside, records)
