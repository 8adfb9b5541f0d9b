"""C++ source as the compiler reads it, before any check judges it.

Line splices, digraphs (`%:%:` pastes as `##` does), comments and the file's
own macros are the compiler's business: a check reading the text as written
sees `sleep_\\` and a newline where the compiler sees `sleep_for`. The real
preprocessor (`c++ -E`) reads the file with its comments kept (-C) and its
#include lines blanked (the headers are checked as files of their own, and a
missing one must not stop the reading); its line markers map every line it
writes back to the file's.
"""

import re
import subprocess

# A directive's start after phases 1–2: `#` or its digraph, spaces and comments between.
INCLUDE = re.compile(r"^\s*(?:#|%:)(?:\s|/\*.*?\*/)*(?:include|include_next|import)\b")
# What the preprocessor can change in a file's tokens (beyond its includes): without any of
# these, what it reads is what the text shows, and the file need not be run through it.
CHANGEABLE = re.compile(r"\\[ \t]*\n|%:|<%|%>|<:|:>|\?\?|\\[uUN]|^[ \t]*#[ \t]*(?:define|if|el|undef|line)|_Pragma",
                        re.M)
MARKER = re.compile(r'^# (\d+) "((?:[^"\\]|\\.)*)"')


def logical_lines(text):
    """[(first physical line index, last physical line index, text with splices joined)]."""
    physical = text.split("\n")
    joined, index = [], 0
    while index < len(physical):
        first, line = index, physical[index]
        while line.endswith("\\") and index + 1 < len(physical):
            index += 1
            line = line[:-1] + physical[index]
        joined.append((first, index, line))
        index += 1
    return joined


def without_includes(text):
    """The text with every #include's physical lines left empty (so its line numbers stay)."""
    physical = text.split("\n")
    for first, last, line in logical_lines(text):
        if INCLUDE.match(re.sub(r"/\*.*?\*/", " ", line)):
            for index in range(first, last + 1):
                physical[index] = ""
    return "\n".join(physical)


def preprocessed(text, timeout=60):
    """(text the compiler reads, its line -> the file's line) or (None, why it cannot be read)."""
    if not CHANGEABLE.search(text):
        return text, list(range(1, text.count("\n") + 2))
    try:
        run = subprocess.run(["c++", "-E", "-C", "-std=c++20", "-x", "c++", "-"], input=without_includes(text),
                             capture_output=True, text=True, timeout=timeout, errors="replace")
    except (OSError, subprocess.TimeoutExpired) as error:
        return None, f"the preprocessor did not run: {error}"
    if run.returncode:
        return None, " ".join(run.stderr.strip().splitlines()[:3])
    lines, origin, current, ours = [], [], 1, False
    for line in run.stdout.split("\n"):
        marker = MARKER.match(line)
        if marker:
            current, ours = int(marker.group(1)), marker.group(2) == "<stdin>"
            lines.append("")
            origin.append(0)
            continue
        lines.append(line if ours else "")
        origin.append(current if ours else 0)
        current += 1
    return "\n".join(lines), origin


def same_tokens(text, compiled):
    """Whether the compiler reads what the text shows: equal once blanks and directives are dropped."""
    kept = without_includes(text)
    physical = kept.split("\n")
    shown = "\n".join("" if re.match(r"\s*(?:#|%:)", line) else "\n".join(physical[first:last + 1])
                      for first, last, line in logical_lines(kept))
    return re.sub(r"\s+", "", shown) == re.sub(r"\s+", "", compiled)
