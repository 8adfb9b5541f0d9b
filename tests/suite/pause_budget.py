"""How long the pauses a `clock:` reason excuses add up to, body by body.

Each function's body (and a file's or script's top level) has one budget: every
pause in it of any kind counts (a sleep, the time-out of poll, select, epoll or
a condition's wait, a Python event's wait, a shell's sleep, read -t or timeout),
with its length from the call's own unit and a pause of a function of the file
it calls counted at its call. A C++ file is read as the compiler reads it (its
macros expanded). A length the reading cannot show, a pause repeated by a loop,
a goto, a lambda or recursion, and a unit or clamp the file itself may define,
are unknown; an unknown length fails the budget. Pauses between two looks at a
state inside a loop with its own deadline are the wait rule's business, not the
budget's.
"""

import ast
import re

UNKNOWN = None
# How long a chrono duration's one unit lasts, in ms (the standard library's own names only).
CHRONO_MS = {"nanoseconds": 1e-6, "microseconds": 1e-3, "milliseconds": 1, "seconds": 1000, "minutes": 60000, "hours": 3600000}
CHRONO_LITERAL_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1, "s": 1000, "min": 60000, "h": 3600000}
# A C++ pause: the call's last name -> (which argument holds the length, how many ms one unit is, or
# "chrono" when the argument is a duration); None: a length this reading does not take apart.
CPP_PAUSES = {"qWait": (0, 1), "qSleep": (0, 1), "msleep": (0, 1), "usleep": (0, 1e-3), "g_usleep": (0, 1e-3),
              "sleep": (0, 1000), "sleep_for": (0, "chrono"), "wait_for": (-1, "chrono"), "poll": (2, 1),
              "epoll_wait": (3, 1), "epoll_pwait": (3, 1), "epoll_pwait2": None, "sleep_until": None,
              "wait_until": None, "nanosleep": None, "clock_nanosleep": None, "ppoll": None, "select": None,
              "pselect": None}
CPP_PAUSE_CALL = re.compile(r"(?<![\w$])(" + "|".join(sorted(CPP_PAUSES, key=len, reverse=True)) + r")\s*\(")
NUMBER = re.compile(r"(?:0[xX][0-9a-fA-F']+|0[bB][01']+|\d[\d']*(?:\.\d*)?(?:[eE][-+]?\d+)?|\.\d+(?:[eE][-+]?\d+)?)[uUlLfF]*")
NOT_DECLARING = {"return", "case", "else", "throw", "new", "delete", "sizeof", "co_return", "co_await", "goto", "do"}


def balanced_end(code, opened):
    """Just past the bracket that closes the one at opened."""
    pairs = {"(": ")", "{": "}", "[": "]"}
    depth = 0
    for index in range(opened, len(code)):
        ch = code[index]
        if ch in pairs:
            depth += 1
        elif ch in ")}]":
            depth -= 1
            if depth == 0:
                return index + 1
    return len(code)


def top_parts(text):
    parts, depth, part = [], 0, ""
    for ch in text:
        depth += {"(": 1, "[": 1, "{": 1, ")": -1, "]": -1, "}": -1}.get(ch, 0)
        if ch == "," and depth == 0:
            parts.append(part)
            part = ""
        else:
            part += ch
    return parts + [part] if part.strip() or parts else parts


class CppLengths:
    """Reads a pause's length from the code as the compiler reads it (comments and strings blanked)."""

    def __init__(self, code):
        self.code = code
        # A range-for's name while a pause in its body is read: the largest of its list.
        self.fixed = {}
        # A literal operator, or a unit or clamp of the file's own, may mean anything.
        self.own_literals = bool(re.search(r"\boperator\s*\"\"", code))
        self.own_units = {u for u in CHRONO_MS if re.search(r"\b(?:struct|class|using|typedef|enum)\b[^;{]*\b" + u + r"\b", code)}

    def constant(self, name, depth):
        """A name's value: only one declaration in the file, const or constexpr, from a readable
        value, and never set again."""
        if name in self.fixed:
            return self.fixed[name]
        declared = [m for m in re.finditer(r"(?<![\w.>:])" + re.escape(name) + r"\b", self.code)
                    if self.declares(m.start())]
        if len(declared) != 1:
            return UNKNOWN
        at = declared[0]
        start = max(self.code.rfind(";", 0, at.start()), self.code.rfind("{", 0, at.start()),
                    self.code.rfind("}", 0, at.start())) + 1
        if not re.search(r"\b(?:constexpr|const)\b", self.code[start:at.start()]):
            return UNKNOWN
        given = re.match(r"\s*(?:=\s*([^;,]+)|\{([^{};]*)\})\s*[;,]", self.code[at.end():])
        if not given:
            return UNKNOWN
        for use in re.finditer(r"(?<![\w.>])" + re.escape(name) + r"\s*(?:[-+*/%&|^]|<<|>>)?=(?!=)|(?:\+\+|--)\s*"
                               + re.escape(name) + r"\b|\b" + re.escape(name) + r"\s*(?:\+\+|--)", self.code):
            if use.start() != at.start():
                return UNKNOWN
        return self.amount(given.group(1) or given.group(2), depth + 1)

    def declares(self, offset):
        before = re.search(r"([\w>*&\]]+)\s*$", self.code[max(0, offset - 80):offset])
        if not before:
            return False
        word = before.group(1)
        return word not in NOT_DECLARING and not re.fullmatch(r"\d\w*", word)

    def amount(self, expression, depth=0):
        """A number, or UNKNOWN."""
        if depth > 8:
            return UNKNOWN
        value = expression.strip()
        cast = re.fullmatch(r"(?:static_cast|reinterpret_cast)\s*<[^<>]*>\s*\((.*)\)", value, re.S) or \
            re.fullmatch(r"(?:unsigned\s+)?(?:int|long|unsigned|qint64|int64_t|uint64_t|time_t|useconds_t|double|"
                         r"size_t|ulong)\s*[({](.*)[)}]", value, re.S)
        if cast and balanced_end(value, value.find("(" if "(" in value else "{")) == len(value):
            return self.amount(cast.group(1), depth + 1)
        clamp = re.fullmatch(r"(?:std\s*::\s*(min|max)|(qMin|qMax|qBound))\s*(?:<[^<>()]*>)?\s*\(", value[:value.find("(") + 1]
                             if "(" in value else "", re.S)
        if clamp and balanced_end(value, value.find("(")) == len(value):
            parts = [self.amount(p, depth + 1) for p in top_parts(value[value.find("(") + 1:-1])]
            how = clamp.group(1) or clamp.group(2)
            if how in ("min", "qMin"):
                known = [p for p in parts if p is not UNKNOWN]
                return min(known) if known else UNKNOWN
            if how == "qBound":
                return parts[-1] if len(parts) == 3 else UNKNOWN
            return max(parts) if parts and UNKNOWN not in parts else UNKNOWN
        # Arithmetic of literals and constants, nothing else.
        names = {}
        tokens = re.findall(r"[A-Za-z_]\w*(?:\s*::\s*[A-Za-z_]\w*)*|" + NUMBER.pattern + r"|\S", value)
        spelled = []
        for token in tokens:
            if NUMBER.fullmatch(token):
                spelled.append(repr(self.number(token)))
            elif re.fullmatch(r"[A-Za-z_][\w: ]*", token):
                if token not in names:
                    names[token] = self.constant(token.split("::")[-1].strip(), depth)
                if names[token] is UNKNOWN:
                    return UNKNOWN
                spelled.append(repr(names[token]))
            elif token in "+-*/()":
                spelled.append(token)
            else:
                return UNKNOWN
        if not spelled:
            return UNKNOWN
        try:
            return float(eval("".join(spelled), {"__builtins__": {}}))
        except Exception:
            return UNKNOWN

    @staticmethod
    def number(token):
        text = token.replace("'", "").rstrip("uUlLfF") if not token.lower().startswith("0x") else \
            token.replace("'", "").rstrip("uUlL")
        if re.fullmatch(r"0[xX][0-9a-fA-F]+", text):
            return int(text, 16)
        if re.fullmatch(r"0[bB][01]+", text):
            return int(text[2:], 2)
        if re.fullmatch(r"0[0-7]+", text):
            return int(text, 8)
        return float(text)

    def duration(self, expression):
        """A chrono duration's length in ms, or UNKNOWN."""
        value = expression.strip()
        made = re.match(r"(?:std\s*::\s*)?(?:chrono\s*::\s*)?(\w+)\s*([({])", value)
        if made and made.group(1) in CHRONO_MS and made.group(1) not in self.own_units and \
                balanced_end(value, made.end() - 1) == len(value):
            count = self.amount(value[made.end():-1])
            return UNKNOWN if count is UNKNOWN else count * CHRONO_MS[made.group(1)]
        literal = re.fullmatch(r"(\d[\d']*(?:\.\d+)?)(ns|us|ms|s|min|h)", value)
        if literal and not self.own_literals:
            return self.number(literal.group(1)) * CHRONO_LITERAL_MS[literal.group(2)]
        clamp = re.match(r"(?:std\s*::\s*(min|max)|(qMin|qMax))\s*(?:<[^<>()]*>)?\s*\(", value)
        if clamp and balanced_end(value, clamp.end() - 1) == len(value):
            parts = [self.duration(p) for p in top_parts(value[clamp.end():-1])]
            known = [p for p in parts if p is not UNKNOWN]
            if (clamp.group(1) or clamp.group(2)) in ("min", "qMin"):
                return min(known) if known else UNKNOWN
            return max(parts) if parts and UNKNOWN not in parts else UNKNOWN
        sum_of = top_level_sum(value)
        if sum_of:
            parts = [self.duration(p) for p in sum_of]
            return UNKNOWN if UNKNOWN in parts else sum(parts)
        return UNKNOWN

    def pause_ms(self, name, arguments):
        how = CPP_PAUSES[name]
        if how is None:
            return UNKNOWN
        index, unit = how
        if not arguments:
            return UNKNOWN
        if name == "wait_for":
            index = 1 if len(arguments) >= 2 else 0
        if name == "poll" and len(arguments) != 3 or name.startswith("epoll") and len(arguments) < 4:
            return UNKNOWN
        argument = arguments[index]
        if unit == "chrono" or re.search(r"\bchrono\b|\d(?:ms|s|us|min|h|ns)\b", argument):
            return self.duration(argument)
        count = self.amount(argument)
        if count is UNKNOWN or count < 0:
            return UNKNOWN  # a negative time-out waits for ever
        return count * unit


def top_level_sum(value):
    parts, depth, part = [], 0, ""
    for ch in value:
        depth += {"(": 1, ")": -1}.get(ch, 0)
        if ch == "+" and depth == 0:
            parts.append(part)
            part = ""
        else:
            part += ch
    return parts + [part] if parts else None


FUNCTION_OPENING = re.compile(r"\)\s*(?:(?:const|noexcept|override|final|mutable|volatile|&&?|->\s*[\w:<>,\s*&]+?)\s*)*$")


def cpp_bodies(code):
    """[(name, start, end)] of every outermost function body, and the file's top level as ''."""
    bodies, index = [], 0
    while True:
        opened = code.find("{", index)
        if opened < 0:
            break
        before = code[max(0, opened - 300):opened]
        if FUNCTION_OPENING.search(before):
            close = before.rfind(")")
            head_end = opened - len(before) + close
            start_paren = head_end
            depth = 0
            for at in range(head_end, -1, -1):
                depth += {")": 1, "(": -1}.get(code[at], 0)
                if depth == 0:
                    start_paren = at
                    break
            name = re.search(r"([A-Za-z_]\w*)\s*$", code[max(0, start_paren - 200):start_paren])
            end = balanced_end(code, opened)
            bodies.append((name.group(1) if name else "", opened, end))
            index = end
        else:
            index = opened + 1
    return bodies


def answers_nothing(name, arguments):
    """A wait that only its time-out ends: a sleep, or poll, select or epoll on nothing, or a
    condition's wait without a predicate."""
    if name in ("poll", "ppoll"):
        return len(arguments) >= 2 and (re.fullmatch(r"\s*(?:nullptr|NULL|0)\s*", arguments[0]) is not None or
                                        re.fullmatch(r"\s*0[uUlL]*\s*|\s*nfds_t\s*\(\s*0\s*\)\s*", arguments[1]) is not None)
    if name in ("select", "pselect"):
        return len(arguments) >= 4 and (re.fullmatch(r"\s*0\s*", arguments[0]) is not None or all(
            re.fullmatch(r"\s*(?:nullptr|NULL|0)\s*", part) for part in arguments[1:4]))
    if name.startswith("epoll"):
        return False
    if name in ("wait_for", "wait_until"):
        return len(arguments) == 2
    return True


def cpp_pauses(code, lengths, start, end):
    """[(offset, name, ms or UNKNOWN)] of the pause calls between start and end."""
    found = []
    for call in CPP_PAUSE_CALL.finditer(code, start, end):
        opened = call.end() - 1
        close = balanced_end(code, opened)
        after = re.match(r"\s*(?:const\b|override\b|noexcept\b)?\s*[{;:]", code[close:close + 40])
        before = re.search(r"([\w>*&]+)\s*$", code[max(0, call.start() - 60):call.start()])
        if before and before.group(1) not in NOT_DECLARING and not before.group(1).endswith(">") and \
                after and re.match(r"\s*(?:const\b|override\b|noexcept\b)?\s*[{;]", code[close:close + 40]) and \
                not re.search(r"(?:\.|->|::)\s*$", code[max(0, call.start() - 4):call.start()]):
            continue  # a declaration or definition of a function of that name, not a call
        arguments = top_parts(code[opened + 1:close - 1])
        if not answers_nothing(call.group(1), arguments):
            continue  # a wait a descriptor or a notifier ends: a wait for a state, the wait rules' business
        found.append((call.start(), call.group(1), lengths.pause_ms(call.group(1), arguments)))
    return found


# A Python pause: the call's last name -> (which argument holds the length, how many ms one unit is).
PYTHON_PAUSES = {"sleep": (0, 1000), "wait": (0, 1000), "wait_for": (1, 1000), "select": (3, 1000),
                 "poll": (0, 1000), "epoll_wait": (0, 1000), "acquire": ("timeout", 1000)}


class PythonLengths:
    def __init__(self, tree):
        self.stored = {}
        for node in ast.walk(tree):
            targets = []
            if isinstance(node, ast.Name) and isinstance(node.ctx, ast.Store):
                targets = [node.id]
            elif isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
                targets = [node.name]
            elif isinstance(node, ast.arg):
                targets = [node.arg]
            elif isinstance(node, ast.alias):
                targets = [(node.asname or node.name).split(".")[0]]
            for name in targets:
                self.stored[name] = self.stored.get(name, 0) + 1
        self.values = {}
        for node in tree.body:
            if isinstance(node, ast.Assign) and len(node.targets) == 1 and isinstance(node.targets[0], ast.Name):
                self.values[node.targets[0].id] = node.value
        self.fixed = {}

    def amount(self, node, depth=0):
        if depth > 8 or node is None:
            return UNKNOWN
        if isinstance(node, ast.Constant) and isinstance(node.value, (int, float)) and not isinstance(node.value, bool):
            return float(node.value)
        if isinstance(node, ast.Name):
            if node.id in self.fixed:
                return self.fixed[node.id]
            # A constant of the module: set once, to what can be read.
            if self.stored.get(node.id) == 1 and node.id in self.values:
                return self.amount(self.values[node.id], depth + 1)
            return UNKNOWN
        if isinstance(node, ast.UnaryOp) and isinstance(node.op, ast.USub):
            value = self.amount(node.operand, depth + 1)
            return UNKNOWN if value is UNKNOWN else -value
        if isinstance(node, ast.BinOp) and isinstance(node.op, (ast.Add, ast.Sub, ast.Mult, ast.Div, ast.FloorDiv)):
            left, right = self.amount(node.left, depth + 1), self.amount(node.right, depth + 1)
            if UNKNOWN in (left, right):
                return UNKNOWN
            try:
                return {ast.Add: left + right, ast.Sub: left - right, ast.Mult: left * right}.get(type(node.op)) \
                    if not isinstance(node.op, (ast.Div, ast.FloorDiv)) else left / right
            except ZeroDivisionError:
                return UNKNOWN
        if isinstance(node, ast.Call) and isinstance(node.func, ast.Name) and node.func.id in ("min", "max", "float", "int") \
                and node.func.id not in self.stored and not node.keywords:
            parts = [self.amount(a, depth + 1) for a in node.args]
            if node.func.id == "min":
                known = [p for p in parts if p is not UNKNOWN]
                return min(known) if known else UNKNOWN
            return UNKNOWN if not parts or UNKNOWN in parts else max(parts)
        return UNKNOWN

    def pause_ms(self, call):
        name = call.func.attr if isinstance(call.func, ast.Attribute) else call.func.id if isinstance(call.func, ast.Name) else None
        where, unit = PYTHON_PAUSES[name]
        given = next((k.value for k in call.keywords if k.arg == "timeout"), None)
        if given is None and isinstance(where, int) and len(call.args) > where:
            given = call.args[where]
        if given is None:
            # No length: waits until something happens (a wait on nothing waits for ever).
            return UNKNOWN if name in ("sleep", "wait", "select", "epoll_wait", "wait_for") else 0.0
        if isinstance(given, ast.Constant) and given.value is None:
            return UNKNOWN
        value = self.amount(given)
        return UNKNOWN if value is UNKNOWN or value < 0 else value * unit


def python_answers_nothing(call, tree):
    """A wait only its time-out ends: a sleep, a select on nothing, a wait on a fresh event or on
    one the file never sets or notifies."""
    name = pause_name(call)
    if name in ("sleep",):
        return True
    if name == "select":
        return len(call.args) >= 3 and all(isinstance(a, (ast.List, ast.Tuple)) and not a.elts for a in call.args[:3])
    if name in ("wait", "wait_for") and isinstance(call.func, ast.Attribute):
        held = call.func.value
        if isinstance(held, ast.Call):
            return True  # a fresh one: nothing else holds it to set it
        return False  # one held by a name: something may set it, the wait rules judge it
    return False


def pause_name(call):
    name = call.func.attr if isinstance(call.func, ast.Attribute) else call.func.id if isinstance(call.func, ast.Name) else None
    return name if name in PYTHON_PAUSES else None


def python_budget(text, reasoned, looking, limit_ms):
    """[(line, total ms or UNKNOWN)] of the scopes (functions, the module) holding a reasoned pause
    whose pauses together pass limit_ms or cannot be read."""
    try:
        tree = ast.parse(text)
    except SyntaxError:
        return [(1, UNKNOWN)]
    lengths = PythonLengths(tree)
    scopes = [tree] + [n for n in ast.walk(tree) if isinstance(n, (ast.FunctionDef, ast.AsyncFunctionDef))]
    by_name = {}
    for scope in scopes[1:]:
        by_name.setdefault(scope.name, []).append(scope)
    totals = {}

    def walk(scope):
        """(node, its loops and lambdas within the scope) of every node of the scope's own."""
        out = []

        def visit(node, around):
            for child in ast.iter_child_nodes(node):
                if isinstance(child, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
                    continue
                inner = around + [child] if isinstance(child, (ast.For, ast.AsyncFor, ast.While, ast.Lambda, ast.ListComp,
                                                               ast.SetComp, ast.DictComp, ast.GeneratorExp)) else around
                out.append((child, around))
                visit(child, inner)
        visit(scope, [])
        return out

    def total_of(scope, visiting):
        if id(scope) in totals:
            return totals[id(scope)]
        if id(scope) in visiting:
            return UNKNOWN, getattr(scope, "lineno", 1), False
        visiting = visiting | {id(scope)}
        total, where = 0.0, 0
        first, last = getattr(scope, "lineno", 1), getattr(scope, "end_lineno", None) or text.count("\n") + 1
        judged = any(first <= line <= last for line in reasoned)
        for node, around in walk(scope):
            if not isinstance(node, ast.Call):
                continue
            line = node.lineno
            called = node.func.id if isinstance(node.func, ast.Name) else None
            if called in by_name:
                if line in looking:
                    continue
                inner = [total_of(s, visiting) for s in by_name[called]]
                if all(t == 0 for t, _, _ in inner):
                    continue  # it pauses nowhere
                judged = judged or any(j for _, _, j in inner)
                ms = UNKNOWN if any(t is UNKNOWN for t, _, _ in inner) else max(t for t, _, _ in inner)
            elif pause_name(node) and python_answers_nothing(node, tree):
                if line in looking:
                    continue
                ms = "later"
            else:
                continue
            factor = 1
            for loop in around:
                listed = isinstance(loop, ast.For) and isinstance(loop.target, ast.Name) and \
                    isinstance(loop.iter, (ast.Tuple, ast.List)) and loop.iter.elts
                values = [lengths.amount(e) for e in loop.iter.elts] if listed else []
                if not values or UNKNOWN in values:
                    factor = UNKNOWN
                    break
                factor *= len(values)
                lengths.fixed[loop.target.id] = max(values)
            if ms == "later":
                ms = lengths.pause_ms(node)
            lengths.fixed = {}
            if ms is UNKNOWN or factor is UNKNOWN:
                if total is not UNKNOWN:
                    total, where = UNKNOWN, line
                continue
            if total is not UNKNOWN:
                total += ms * factor
                if total > limit_ms and not where:
                    where = line
        totals[id(scope)] = (total, where, judged)
        return totals[id(scope)]

    found = []
    for scope in scopes:
        total, where, judged = total_of(scope, frozenset())
        if judged and (total is UNKNOWN or total > limit_ms):
            found.append((where or getattr(scope, "lineno", 1), total))
    return sorted(set(found), key=lambda f: f[0])


SHELL_PAUSE = re.compile(r"(?:^|[;&|(`]|\bthen|\bdo|\belse)\s*(?:command\s+|builtin\s+|exec\s+)?"
                         r"(sleep|read|timeout)\b([^;&|)`#\n]*)")
SHELL_UNITS_MS = {"": 1000, "s": 1000, "m": 60000, "h": 3600000, "d": 86400000}


def shell_budget(text, reasoned, looking, limit_ms):
    """[(line, total ms or UNKNOWN)] for each of a script's functions and its top level holding a
    reasoned pause, its pauses read as one budget (what a loop repeats, the loop rules judge)."""
    scopes = {}  # scope's first line -> [total, where, first line, last line]
    depth_loops, function = 0, None
    top = [0.0, 0, 1, text.count("\n") + 1]
    for number, line in enumerate(text.split("\n"), start=1):
        code = re.sub(r"(^|\s)#.*$", "", line)
        if function is None and re.search(r"^\s*(?:function\s+)?[\w-]+\s*\(\)|^\s*function\s+\w+", code):
            function = scopes.setdefault(number, [0.0, 0, number, number])
        if re.search(r"\b(?:while|until|for)\b", code):
            depth_loops += 1
        scope = function or top
        for pause in SHELL_PAUSE.finditer(code):
            name, rest = pause.group(1), pause.group(2).split()
            if name == "read":
                flagged = next((i for i, w in enumerate(rest) if re.fullmatch(r"-\w*t\w*", w)), None)
                if flagged is None:
                    continue
                given = rest[flagged][rest[flagged].index("t") + 1:] or (rest[flagged + 1] if flagged + 1 < len(rest) else "")
            else:
                given = next((w for w in rest if not w.startswith("-")), "")
                if name == "timeout" and any(w.startswith("-") for w in rest):
                    given = ""  # -k and -s take their own values: not read here
            if number in looking:
                continue
            read = re.fullmatch(r"(\d+(?:\.\d*)?|\.\d+)([smhd]?)", given)
            ms = UNKNOWN if not read or name == "read" and read.group(2) else \
                float(read.group(1)) * SHELL_UNITS_MS[read.group(2)]
            if name == "sleep" and len([w for w in rest if not w.startswith("-")]) > 1:
                ms = UNKNOWN  # sleep adds its arguments up: not read here
            if depth_loops:
                continue  # what a loop repeats, the loop rules judge
            if ms is UNKNOWN:
                if scope[0] is not UNKNOWN:
                    scope[0], scope[1] = UNKNOWN, number
                continue
            if scope[0] is not UNKNOWN:
                scope[0] += ms
                if scope[0] > limit_ms and not scope[1]:
                    scope[1] = number
        if re.search(r"\bdone\b", code):
            depth_loops = max(0, depth_loops - len(re.findall(r"\bdone\b", code)))
        if function is not None:
            function[3] = number
            if re.match(r"^\s*\}", code):
                function = None
    found = []
    for total, where, first, last in [top] + list(scopes.values()):
        judged = any(first <= line <= last for line in reasoned)
        if judged and (total is UNKNOWN or total > limit_ms):
            found.append((where or first, total))
    return found
