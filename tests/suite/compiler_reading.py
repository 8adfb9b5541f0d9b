"""C++ source as the compiler reads it, before any check judges it.

Line splices, digraphs (`%:%:` pastes as `##` does), comments and the file's
own macros are the compiler's business: a check reading the text as written
sees `sleep_\\` and a newline where the compiler sees `sleep_for`. The real
preprocessor (`c++ -E`) reads the file with its comments kept (-C) and its
#include lines of C++ files blanked (the headers are checked as files of their
own, and a missing system header must not stop the reading); a file of the tree
of any other kind (.inc, .txt, .def, none) is taken whole in its #include's place,
and one not found is named. The preprocessor's line markers map every line it
writes back to the file's (an included file's lines to its #include's).
"""

import hashlib
import json
import os
import re
import subprocess
import tempfile

# A directive's start after phases 1–2: `#` or its digraph, spaces and comments between.
INCLUDE = re.compile(r"^\s*(?:#|%:)(?:\s|/\*.*?\*/)*(?:include|include_next|import)\b")
# What the preprocessor can change in a file's tokens (beyond its includes): without any of
# these, what it reads is what the text shows, and the file need not be run through it.
CHANGEABLE = re.compile(r"\\[ \t]*\n|%:|<%|%>|<:|:>|\?\?|\\[uUN]|^[ \t]*#[ \t]*(?:define|if|el|undef|line)|_Pragma",
                        re.M)
MARKER = re.compile(r'^# (\d+) "((?:[^"\\]|\\.)*)"')
# The preprocessor's words (as run below): part of each kept reading's key.
PREPROCESSOR = ["c++", "-E", "-C", "-std=c++20", "-x", "c++", "-"]
# Where readings are kept by their input's hash (the build folder's), or None to keep none.
CACHE_FOLDER = None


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


# What is read as a C++ file of its own: an #include of one is left to its own reading.
OWN_FILES = (".cpp", ".h", ".hpp", ".cc", ".cxx", ".hh", ".c", ".hxx", ".inl", ".ipp", ".tpp")
INCLUDED = re.compile(r'(?:include|include_next|import)\s*(?:"([^"\n]+)"|<([^>\n]+)>)')


def included_file(line, folders):
    """(the name an #include line names, the file of the tree it reads or None, whether it is read
    here): a file of any other kind than C++ (a .inc, .txt, .def, none) is read as part of the text
    including it; a quoted one not found cannot be read."""
    named = INCLUDED.search(line)
    if not named:
        return None, None, False
    name = named.group(1) or named.group(2)
    if name.endswith(OWN_FILES):
        return name, None, False
    for folder in folders:
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            return name, os.path.abspath(path), True
    # Not in the tree: a system header when named <...>, a file missing when named "...".
    return name, None, named.group(1) is not None


def without_includes(text, folders=()):
    """The text with every #include's physical lines left empty (so its line numbers stay), but
    those of a file of the tree that is not C++ (found in folders), pointed at it to be read whole."""
    physical = text.split("\n")
    for first, last, line in logical_lines(text):
        if INCLUDE.match(re.sub(r"/\*.*?\*/", " ", line)):
            _, path, read = included_file(line, folders)
            for index in range(first, last + 1):
                physical[index] = ""
            if read and path:
                physical[first] = '#include "' + path.replace("\\", "\\\\").replace('"', '\\"') + '"'
    return "\n".join(physical)


def unread_includes(text, folders=()):
    """The quoted #includes of files that are not C++ and are nowhere in the tree: (line, name)."""
    missing = []
    for first, _, line in logical_lines(text):
        if INCLUDE.match(re.sub(r"/\*.*?\*/", " ", line)):
            name, path, read = included_file(line, folders)
            if read and not path:
                missing.append((first + 1, name))
    return missing


def preprocessed(text, timeout=60, folders=()):
    """(text the compiler reads, its line -> the file's line) or (None, why it cannot be read).
    A file of the tree it includes that is not C++ is read in its place, at the #include's line."""
    given = without_includes(text, folders)
    inlined = given != without_includes(text)
    if not CHANGEABLE.search(text) and not inlined:
        return text, list(range(1, text.count("\n") + 2))
    # A reading that holds another file's text is not kept: the key would not show that file change.
    kept = None if inlined else kept_reading(given)
    if kept:
        return kept
    try:
        run = subprocess.run(["c++", "-E", "-C", "-std=c++20", "-x", "c++", "-"], input=given, capture_output=True,
                             text=True, timeout=timeout, errors="replace")
    except (OSError, subprocess.TimeoutExpired) as error:
        return None, f"the preprocessor did not run: {error}"
    if run.returncode:
        return None, " ".join(run.stderr.strip().splitlines()[:3])
    reading = read_markers(run.stdout)
    return reading if inlined else keep_reading(given, reading)


def cache_file(given):
    if CACHE_FOLDER is None:
        return None
    key = hashlib.sha256(json.dumps([PREPROCESSOR, compiler_identity(), given]).encode()).hexdigest()
    return os.path.join(CACHE_FOLDER, key[:2], key + ".json")


COMPILER = []


def compiler_identity():
    """The compiler's own words about itself: another compiler may read the same text otherwise."""
    if not COMPILER:
        try:
            COMPILER.append(subprocess.run(["c++", "--version"], capture_output=True, text=True, timeout=60).stdout)
        except (OSError, subprocess.TimeoutExpired):
            COMPILER.append("")
    return COMPILER[0]


def kept_reading(given):
    """A reading kept earlier for this very input, or None."""
    path = cache_file(given)
    if path is None:
        return None
    try:
        with open(path, encoding="utf-8") as kept:
            compiled, origin = json.load(kept)
        return compiled, origin
    except (OSError, ValueError, TypeError):
        return None


def keep_reading(given, reading):
    path = cache_file(given)
    if path is not None:
        try:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            # Written whole under another name, then renamed: a reader beside it sees all or nothing.
            with tempfile.NamedTemporaryFile("w", dir=os.path.dirname(path), delete=False, encoding="utf-8") as out:
                json.dump(list(reading), out)
            os.replace(out.name, path)
        except OSError:
            pass
    return reading


def read_markers(output):
    """(the file's own lines of the preprocessor's output, each line's line in the file)."""
    lines, origin, current, ours = [], [], 1, False
    # A file read in an #include's place (its name a path of the tree) stands at that line.
    including = None
    for line in output.split("\n"):
        marker = MARKER.match(line)
        if marker:
            entering = marker.group(2) != "<stdin>" and not marker.group(2).startswith("<") and ours
            if marker.group(2) == "<stdin>":
                including = None
            elif entering and including is None and os.path.isabs(marker.group(2)):
                including = current
            current, ours = int(marker.group(1)), marker.group(2) == "<stdin>"
            lines.append("")
            origin.append(0)
            continue
        if ours:
            lines.append(line)
            origin.append(current)
        else:
            lines.append(line if including else "")
            origin.append(including or 0)
        current += 1
    return "\n".join(lines), origin


def same_tokens(text, compiled):
    """Whether the compiler reads what the text shows: equal once blanks and directives are dropped."""
    kept = without_includes(text)
    physical = kept.split("\n")
    shown = "\n".join("" if re.match(r"\s*(?:#|%:)", line) else "\n".join(physical[first:last + 1])
                      for first, last, line in logical_lines(kept))
    return re.sub(r"\s+", "", shown) == re.sub(r"\s+", "", compiled)
