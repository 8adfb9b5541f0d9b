"""Library waits whose answer goes through names, fields, containers and arithmetic before it reaches
a decision, or seems to: drawn from a seed, each with a twin that really decides.

Whether a drawn wait decides is worked out here, by running its arithmetic with the answer a yes and a
no, never by the checker's reading. ChecksAttacked hands each to every_wait_for_a_state.py, which must
name every one that decides nothing and none that decides.
"""
import operator
import random

WAITS = ["p.waitForReadyRead({ms})", "p.waitForFinished({ms})", "p.waitForStarted({ms})", "p.waitForBytesWritten({ms})"]
NAMES = ["ok", "got", "read", "answer", "done", "seen"]
# Looks at the process that no wait of these moves, and for each wait one it does move.
UNMOVED = ["p.isOpen()", "p.isReadable()", "!p.program().isEmpty()", "p.processId() >= 0", "!p.arguments().isEmpty()"]
MOVED = {"waitForReadyRead": ["!p.atEnd()", "p.bytesAvailable() == 0", "!p.canReadLine()"],
         "waitForFinished": ["p.state() != QProcess::NotRunning"],
         "waitForStarted": ["p.state() != QProcess::Running", "p.state() == QProcess::NotRunning"],
         "waitForBytesWritten": ["p.bytesToWrite() > 0"]}
COMPARISONS = {"EQ": operator.eq, "NE": operator.ne, "LT": operator.lt, "LE": operator.le, "GT": operator.gt,
               "GE": operator.ge}
# Other parts of a claim: (text, whether it is the same on both sides of a comparison with itself).
STATES = ["p.state()", "p.processId()", "p.program()", "p.exitCode()", "p.bytesAvailable()"]


def decides_by(claim):
    """Whether claim (a function of the answer, 0 or 1) comes out different for the two answers."""
    return bool(claim(0)) != bool(claim(1))


def drawn(seed, count):
    """(body, whether the answer decides) for count waits drawn from seed; each shape gives a decoy and its twin."""
    chance = random.Random(f"answers followed {seed}")
    made = []
    shapes = ["loop", "pushed", "or-ed", "self", "constant", "maxmin", "field", "both", "compared", "returned", "choice",
              "compound", "handed"]
    while len(made) < count:
        wait = chance.choice(WAITS).format(ms=chance.choice([3000, 4000, 5000]))
        called = wait.split(".")[1].split("(")[0]
        name = chance.choice(NAMES)
        shape = chance.choice(shapes)
        if shape == "loop":
            turns = chance.randint(2, 9)
            for look, decides in ((chance.choice(UNMOVED), False), (chance.choice(MOVED[called]), True)):
                made.append((f"    for (int i = 0; i < {turns} && {look}; ++i)\n        {wait};\n", decides))
        elif shape == "pushed":
            keep = chance.choice(["push_back", "emplace_back"])
            start = f"    std::vector<bool> log;\n    const bool {name} = {wait};\n    log.{keep}({name});\n"
            made.append((start + chance.choice(["", "    EXPECT_EQ(log.size(), 1u);\n", "    EXPECT_FALSE(log.empty());\n"]),
                         False))
            made.append((start + chance.choice(["    EXPECT_TRUE(log.back());\n", "    EXPECT_TRUE(log[0]);\n"]), True))
        elif shape == "or-ed":
            idle = chance.choice([f"{name} = {name} || true;", f"{name} |= true;", f"{name} = true || {name};",
                                  f"{name} = {name} || !false;", f"{name} = {name} || 1 == 1;"])
            real = chance.choice([f"{name} = {name} && p.exitCode() == 0;", f"{name} &= p.error() == QProcess::UnknownError;",
                                  f"{name} = {name} || false;", f"{name} = !!{name};"])
            for step, decides in ((idle, False), (real, True)):
                made.append((f"    bool {name} = {wait};\n    {step}\n    EXPECT_TRUE({name});\n", decides))
        elif shape == "self":
            state = chance.choice(STATES)
            made.append((f"    EXPECT_TRUE({wait} || {state} == {state});\n", False))
            made.append((f"    EXPECT_TRUE({wait} || {state} == {chance.choice([s for s in STATES if s != state])});\n",
                         True))
        elif shape == "constant":
            constant, value = chance.choice(["one", "kBase", "least"]), chance.randint(0, 5)
            claim, compare = chance.choice(sorted(COMPARISONS.items()))
            offset = chance.choice([0, 1, -1])
            right = constant if offset == 0 else f"{constant} + 1" if offset == 1 else f"{constant} - 1"
            made.append((f"    constexpr int {constant} = {value};\n    EXPECT_{claim}({wait} + {constant}, {right});\n",
                         decides_by(lambda answer: compare(answer + value, value + offset))))
        elif shape == "maxmin":
            function, pick = chance.choice([("max", max), ("min", min)])
            bound = chance.choice([0, 1, 2])
            tail, test = chance.choice([("", bool), (" >= 0", lambda v: v >= 0), (" != -1", lambda v: v != -1),
                                        (" == 1", lambda v: v == 1), (" > 0", lambda v: v > 0)])
            made.append((f"    EXPECT_TRUE(std::{function}(int({wait}), {bound}){tail});\n",
                         decides_by(lambda answer: test(pick(answer, bound)))))
        elif shape == "field":
            start = f"    struct {{\n        bool {name} = false;\n    }} r;\n    r.{name} = {wait};\n"
            made.append((start + f"    const bool {name} = true;\n    EXPECT_TRUE({name});\n", False))
            made.append((start + f"    EXPECT_TRUE(r.{name});\n", True))
        elif shape == "both":
            idle = chance.choice([f"{name} || !{name}", f"!{name} || {name}", f"{name} == {name}", f"({name} || !{name})"])
            real = chance.choice([f"{name} || !p.isOpen()", f"{name} == true", f"!!{name}", f"{name} && !{name} == false"])
            for claim, decides in ((idle, False), (real, True)):
                made.append((f"    const bool {name} = {wait};\n    EXPECT_TRUE({claim});\n", decides))
        elif shape == "compared":
            limit = chance.randint(-1, 9)
            claim, compare = chance.choice(sorted(COMPARISONS.items()))
            plus = chance.choice([0, 1])
            left = f"int({name})" + (" + 1" if plus else "")
            made.append((f"    const bool {name} = {wait};\n    EXPECT_{claim}({left}, {limit});\n",
                         decides_by(lambda answer: compare(answer + plus, limit))))
        elif shape == "returned":
            idle = chance.choice([f"{wait} || true", f"{wait} || !false", f"int({wait}) >= 0"])
            real = chance.choice([f"{wait}", f"{wait} && p.exitCode() == 0", f"{wait} || p.state() == QProcess::NotRunning"])
            for returned, decides in ((idle, False), (real, True)):
                made.append((f"    const auto {name} = [&p] {{ return {returned}; }};\n    EXPECT_TRUE({name}());\n",
                             decides))
            # The caller that drops what the lambda returns, and one that decides on it.
            made.append((f"    const auto {name} = [&p] {{ return {real}; }};\n    {chance.choice(['', '(void)'])}{name}();\n",
                         False))
            made.append((f"    const auto {name} = [&p] {{ return {real}; }};\n    if (!{name}())\n        FAIL();\n", True))
        elif shape == "choice":
            first, second = chance.choice([("1", "1u"), ("2", "2"), ("true", "1")]), chance.choice([("1", "0"), ("2", "3")])
            for (yes, no), decides in ((first, False), (second, True)):
                made.append((f"    const bool {name} = {wait};\n    const int x = {name} ? {yes} : {no};\n"
                             f"    EXPECT_EQ(x, {yes});\n", decides))
        elif shape == "handed":
            # Handed to a lambda of the test whose parameter is asserted, or not; or to a function out of sight.
            parameter = chance.choice([n for n in NAMES if n != name])
            idle = chance.choice([f"EXPECT_TRUE({parameter} || !{parameter});", f"(void){parameter};",
                                  f"EXPECT_GE(int({parameter}), 0);"])
            start = f"    const bool {name} = {wait};\n"
            made.append((start + f"    const auto check = [](bool {parameter}) {{ {idle} }};\n    check({name});\n", False))
            made.append((start + f"    const auto check = [](bool {parameter}) {{ ASSERT_TRUE({parameter}); }};\n"
                                 f"    check({name});\n", True))
            made.append((start + f"    remember({name});\n", False))
        else:
            made.append((f"    bool {name} = false;\n    {name} |= {wait};\n    {name} = true;\n    EXPECT_TRUE({name});\n",
                         False))
            made.append((f"    bool {name} = false;\n    {name} |= {wait};\n    EXPECT_TRUE({name});\n", True))
    return made[:count]


HEAD = ("#include <QProcess>\n#include <QDebug>\n#include <algorithm>\n#include <vector>\n#include <gtest/gtest.h>\n"
        "void remember(bool answer);\nTEST(Followed, Answer)\n{\n    QProcess p;\n    p.start(\"cat\", {});\n")


def wrong(checker, seed, count=60):
    """The drawn waits the checker judges wrongly."""
    missed = []
    for body, decides in drawn(seed, count):
        if bool(checker.findings_in(HEAD + body + "}\n", "DecoyTest.cpp")) == decides:
            missed.append(f"  {'flagged' if decides else 'missed'}: {' '.join(body.split())}\n")
    return missed
