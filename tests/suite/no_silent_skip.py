#!/usr/bin/env python3
"""No test passes silently where a tool, file or model it needs is missing.

Reads every C++ source under tests/ and names each place that asks whether a
program, a system file or a model is there and, on the answer "no", skips,
`continue`s, `return`s or `break`s without a failure (ADD_FAILURE, FAIL,
GTEST_FAIL, an ASSERT_/EXPECT_): also an `if (present) { ... }` with no branch
for the absent case. A question through a helper defined in the tree counts
as the helper does: loud where its body fails, silent otherwise.

A tool that cannot be installed here is named, with the reason, in
tests/fixtures/not-installable-here.tsv; a question that names one is no hit.

usage: no_silent_skip.py ROOT            (exit 1 naming each hit)
       no_silent_skip.py --attack SEED   (seeded decoys, each with a loud twin: exit 1 naming each misread)
"""

import pathlib
import re
import sys

# Primitive questions: whether a program or a model is there.
PRIMITIVES = ["findExecutable", "isModelInstalled", "isExecutable", "which", "access", "installed", "isInstalled",
              "available", "isAvailable"]
# A file's presence is a tool's only where the path is the system's, not the test's own result.
SYSTEM_PATH = re.compile(r'exists\s*\(\s*[^;]*?"(/usr|/opt|/etc|/lib|/bin|/sbin|/snap|/var/lib)[^"]*"')
FAILS = re.compile(r"\b(ADD_FAILURE|FAIL|GTEST_FAIL|GTEST_FATAL_FAILURE_|GTEST_NONFATAL_FAILURE_|ASSERT_\w+|EXPECT_\w+|"
                   r"TANDREL_CONDITION_NOT_MADE)\b")
# Leaving a test's part: a value returned instead hands the answer to the caller, which is asked there.
EXITS = re.compile(r"\b(continue|break|GTEST_SKIP)\b|\breturn\s*;")
# A bool function, or a lambda held by a name.
DEFINITION = re.compile(r"(?:\bbool\s+(?:[A-Za-z_]\w*::)*|\bauto\s+)([A-Za-z_]\w*)\s*(?:=\s*\[[^\]]*\]\s*)?"
                        r"\([^;{)]*\)\s*(?:const\s*)?(?:->\s*bool\s*)?\{")


def strip_comments(text):
    """The source with comments blanked (strings kept: a path is read from them)."""
    out = []
    i = 0
    while i < len(text):
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = len(text) if end < 0 else end
            out.append(" " * (end - i))
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = len(text) if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif text[i] == '"':
            j = i + 1
            while j < len(text) and text[j] != '"' and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def blank_strings(text):
    """The text with each string literal's contents blanked: a failure word in a message is no failure."""
    return re.sub(r'"(?:\\.|[^"\\\n])*"', lambda m: '"' + " " * (len(m.group(0)) - 2) + '"', text)


# A check that cannot fail is no failure.
NEVER_FAILS = re.compile(r"\b(?:EXPECT|ASSERT)_TRUE\s*\(\s*true\s*\)|\b(?:EXPECT|ASSERT)_FALSE\s*\(\s*false\s*\)")
# A helper is loud only where it fails outright: any check in it may check something else.
FAILS_OUTRIGHT = re.compile(r"\b(ADD_FAILURE|FAIL|GTEST_FAIL|GTEST_FATAL_FAILURE_|GTEST_NONFATAL_FAILURE_)\b")


def fails(body, outright=False):
    """Whether the code (comments gone) fails: failure words in strings and checks that cannot fail do not count."""
    code = NEVER_FAILS.sub(" ", blank_strings(body))
    return bool((FAILS_OUTRIGHT if outright else FAILS).search(code))


def leaves(body):
    return bool(EXITS.search(blank_strings(body)))


def matching(text, start, opening, closing):
    """Index just past the bracket that closes the one at start."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] == opening:
            depth += 1
        elif text[i] == closing:
            depth -= 1
            if depth == 0:
                return i + 1
    return len(text)


def branch(text, at):
    """(body, end) of the statement or block starting at or after at."""
    i = at
    while i < len(text) and text[i].isspace():
        i += 1
    if i < len(text) and text[i] == "{":
        end = matching(text, i, "{", "}")
        return text[i:end], end
    end = text.find(";", i)
    end = len(text) if end < 0 else end + 1
    return text[i:end], end


def not_installable(root):
    """({tool: why}, [(path, the condition)]) from the table: a row naming a path under
    tests/ and an if's whole condition (spaces aside) justifies that one place."""
    table = root / "tests" / "fixtures" / "not-installable-here.tsv"
    names, places = {}, []
    if table.exists():
        for line in table.read_text().splitlines():
            if line.strip() and not line.startswith("#"):
                fields = line.split("\t")
                if fields[0].startswith("tests/") and len(fields) >= 3:
                    places.append((fields[0], squeezed(fields[1])))
                elif re.fullmatch(r"[A-Za-z0-9][\w.+-]*", fields[0].strip()) and len(fields) >= 2:
                    names[fields[0].strip()] = fields[-1].strip()
    return names, places


def squeezed(words):
    return re.sub(r"\s+", "", words)


def excused(condition, listed):
    """Whether a condition asks only about listed tools: every string in it is exactly a
    listed name, or a plain path (no `..`) to a program of that exact name."""
    strings = re.findall(r'"((?:\\.|[^"\\\n])*)"', condition)
    if not strings:
        return False
    for value in strings:
        name = value.rsplit("/", 1)[-1] if value.startswith("/") and ".." not in value.split("/") else value
        if value.startswith("/") and not re.fullmatch(r"/(usr/)?(local/)?s?bin/[^/]+", value):
            return False
        if name not in listed:
            return False
    return True


def terms(condition):
    """The condition's parts joined by || or && outside brackets."""
    parts, depth, start = [], 0, 0
    for i, c in enumerate(condition):
        depth += c in "([{"
        depth -= c in ")]}"
        if depth == 0 and condition.startswith(("||", "&&"), i):
            parts.append(condition[start:i])
            start = i + 2
    return parts + [condition[start:]]


def asks_missing(condition, name):
    """Whether the part asking `name` reads "missing": one `!` in front or a test for
    nothing after, not both (`!x.isEmpty()` asks whether it is there)."""
    part = next((t for t in terms(condition) if re.search(rf"\b{re.escape(name)}\b", t)), condition)
    if part.count("(") != part.count(")"):
        part = condition
    part = part.strip()
    while part.startswith("(") and part.endswith(")") and matching(part, 0, "(", ")") == len(part):
        part = part[1:-1].strip()
    # `== 0` is "there" for access(), "nothing" for a size.
    absent = re.search(r"\.isEmpty\(\)|==\s*(nullptr|false|-1)\b|\.(size|count|length)\(\)\s*==\s*0\b|!=\s*0\b|"
                       r"<\s*0\b|\bnot\b", part)
    return bool(re.match(r"!(?!=)", part)) != bool(absent)


def helpers(sources):
    """{name: loud} for each bool function of the tree that asks a question; loud only if every definition fails."""
    found = {}
    for text in sources.values():
        for match in DEFINITION.finditer(text):
            name = match.group(1)
            body, _ = branch(text, match.end() - 1)
            asks = any(re.search(rf"\b{p}\s*\(", body) for p in PRIMITIVES) or SYSTEM_PATH.search(body)
            if not asks:
                continue
            loud = fails(body, outright=True)
            found[name] = found.get(name, True) and loud
    return found


def questions(condition, known, unlisted):
    """The silent questions in an if's condition."""
    asked = []
    for name in set(PRIMITIVES) | set(known):
        for call in re.finditer(rf"(?<![\w.>]){name}\s*\(|(?:::|\.|->){name}\s*\(", condition):
            if unlisted(condition) and not known.get(name, False):
                asked.append(name)
    if SYSTEM_PATH.search(condition) and unlisted(condition):
        asked.append("exists")
    return asked


def hits(root):
    tests = root / "tests"
    sources = {}
    for path in sorted(tests.rglob("*")):
        if path.suffix in (".cpp", ".h", ".cc", ".hpp", ".cxx", ".hh") and path.is_file():
            sources[path] = strip_comments(path.read_text(errors="replace"))
    listed, justified = not_installable(root)

    def unlisted(words):
        return not excused(words, listed)

    known = helpers(sources)
    found = []
    for path, text in sources.items():
        # A helper's own body is judged by whether it fails, where it is called.
        inside = []
        for match in DEFINITION.finditer(text):
            if match.group(1) in known:
                inside.append((match.start(), branch(text, match.end() - 1)[1]))
        # A variable holding a question's answer asks it where it is read.
        holders = {}
        for match in re.finditer(r"\b(?:const\s+)?(?:bool|QString|auto|std::string)\s+(\w+)\s*=\s*([^;]+);", text):
            if not match.group(2).lstrip().startswith("[") and questions(match.group(2), known, unlisted):
                holders[match.group(1)] = True
        for match in re.finditer(r"\bif\s*\(", text):
            close = matching(text, match.end() - 1, "(", ")")
            condition = text[match.end():close - 1]
            if any(a <= match.start() < b for a, b in inside):
                continue
            if any(str(path.relative_to(root)) == place and words == squeezed(condition) for place, words in justified):
                continue
            asked = questions(condition, known, unlisted) or [
                h for h in holders if re.search(rf"(?<![\w.>]){h}\b", condition)]
            if not asked:
                continue
            body, end = branch(text, close)
            negated = asks_missing(condition, asked[0])
            line = text.count("\n", 0, match.start()) + 1
            where = f"{path.relative_to(root)}:{line}"
            if negated:
                if leaves(body) and not fails(body):
                    found.append(f"{where}: asks {asked[0]} and leaves without failing when it is missing")
            else:
                rest = text[end:end + 40]
                if not re.match(r"\s*else\b", rest) and not leaves(body):
                    found.append(f"{where}: asks {asked[0]} and runs its part only when it is there")
                elif re.match(r"\s*else\b", rest):
                    other, _ = branch(text, text.index("else", end) + 4)
                    if not fails(other):
                        found.append(f"{where}: asks {asked[0]}; its else fails nothing")
    return found


# Ways to ask, each (setup, condition when missing): the tool's name is {tool}.
ASKS = [
    ("", 'QStandardPaths::findExecutable("{tool}").isEmpty()'),
    ('    const QString found = QStandardPaths::findExecutable("{tool}");\n', "found.isEmpty()"),
    ("", '!PocketSphinxTranscriber::isModelInstalled()'),
    ("", '!QFileInfo("/usr/bin/{tool}").isExecutable()'),
    ("", '!QFile::exists("/usr/share/{tool}/model")'),
    ("", '!have("{tool}")'),
    ("", 'access("/usr/bin/{tool}", X_OK) != 0'),
    ('    const QString found = QStandardPaths::findExecutable("{tool}");\n', "(found.isEmpty())"),
]
# Ways to ask whether it is there, the run inside: the twin fails in its else.
PRESENT = ['have("{tool}")', '!QStandardPaths::findExecutable("{tool}").isEmpty()',
           'QFileInfo("/usr/bin/{tool}").isExecutable()', 'access("/usr/bin/{tool}", X_OK) == 0']
# Ways to leave: silent, and the loud twin of each.
LEAVES = [("GTEST_SKIP() << \"{tool} missing\";", "{{ ADD_FAILURE() << \"{tool}\"; GTEST_SKIP(); }}"),
          ("return;", "FAIL() << \"{tool} is not installed\";"),
          ("continue;", "{{ ADD_FAILURE() << \"{tool}\"; continue; }}"),
          ("break;", "{{ EXPECT_TRUE(false) << \"{tool}\"; break; }}"),
          ("GTEST_SKIP() << \"without {tool} this would FAIL\";", "GTEST_FAIL() << \"{tool} is not installed\";"),
          ("{{ EXPECT_TRUE(true); return; }}", "{{ EXPECT_TRUE(false) << \"{tool}\"; return; }}")]
TOOLS = ["strace", "gdb", "zstd", "lintian", "weston", "kwin"]
HELPER = ('bool have(const char *tool)\n{{\n    if (!QStandardPaths::findExecutable(tool).isEmpty())\n'
          '        return true;\n{loud}    return false;\n}}\n\n')


def attack(seed):
    """Seeded decoys in trees of their own: each silent one named, its loud twin and a listed tool not."""
    import random
    import tempfile
    chance = random.Random(f"no silent skip {seed}")
    wrong = []
    for k in range(40):
        setup, asked = chance.choice(ASKS)
        silent, loud = chance.choice(LEAVES)
        tool = chance.choice(TOOLS)
        present = chance.choice(PRESENT) if chance.random() < 0.3 else None
        if present and "have(" not in present:
            setup, asked = "", present
        # A program's own name or its path is excused by the table; a model's folder is not.
        listable = '"{tool}"' in setup + asked or '/bin/{tool}"' in setup + asked
        kinds = ["silent", "loud"] + (["listed", "mixed"] if listable else [])
        for kind in kinds:
            helper_loud = '    ADD_FAILURE() << tool << " is not installed";\n' if kind == "loud" else ""
            name = "sudo" if kind == "listed" else tool
            condition = asked.format(tool=name)
            if kind == "mixed":
                # A listed tool beside an unlisted one excuses nothing.
                condition = f'{condition} {"&&" if present else "||"} {asked.format(tool="sudo")}'
            if present and "have(" in present:
                body = (f'    if (have("{name}")) {{\n        ++ran;\n    }}\n'
                        + ("    else\n        FAIL();\n" if kind == "loud" and chance.random() < 0.5 else ""))
            elif present:
                body = (f'    if ({condition}) {{\n        ++ran;\n    }}\n'
                        + ('    else\n        ADD_FAILURE() << "missing";\n' if kind == "loud" else ""))
            else:
                leave = (loud if kind == "loud" and "have(" not in asked else silent).format(tool=name)
                body = f"    for (int i = 0; i < 2; ++i) {{\n        if ({condition})\n            {leave}\n    }}\n"
            source = (HELPER.format(loud=helper_loud) + "TEST(Decoy, Asks)\n{\n    int ran = 0;\n"
                      + setup.format(tool=name) + body + "    EXPECT_GE(ran, 0);\n}\n")
            with tempfile.TemporaryDirectory() as folder:
                root = pathlib.Path(folder)
                (root / "tests" / "Decoy").mkdir(parents=True)
                (root / "tests" / "fixtures").mkdir()
                (root / "tests" / "fixtures" / "not-installable-here.tsv").write_text("sudo\tno rights raised here\n")
                (root / "tests" / "Decoy" / "DecoyTest.cpp").write_text(source)
                named = bool(hits(root))
            if named != (kind in ("silent", "mixed")):
                wrong.append(f"decoy {k} ({kind}) {'missed' if kind in ('silent', 'mixed') else 'named'}:\n{source}")
    return wrong


def main(argv):
    if len(argv) == 3 and argv[1] == "--attack":
        wrong = attack(int(argv[2]))
        for text in wrong:
            print(text)
        return 1 if wrong else 0
    if len(argv) == 2:
        root = pathlib.Path(argv[1]).resolve()
    else:
        print(__doc__)
        return 2
    found = hits(root)
    for hit in found:
        print(hit)
    if found:
        print(f"{len(found)} place(s) where a missing tool passes silently: fail naming it, or have "
              "scripts/install-deps.sh install it, or name it in tests/fixtures/not-installable-here.tsv with why")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
