"""C++ source as the compiler reads it, before any check judges it.

Line splices, digraphs (`%:%:` pastes as `##` does), comments and the file's
own macros are the compiler's business: a check reading the text as written
sees a name cut by a backslash and a newline where the compiler sees one name. The real
preprocessor (`c++ -E`) reads the file with its comments kept (-C). Every file
it would include is judged, whatever its name, folder or how it is named: a C++
file of the tests or benchmarks is checked as a file of its own, a system
header (under /usr) and those of the application are not judged as tests (and a missing
system header must not stop the reading), and any other is taken whole in the
place of its #include (one named by a macro is left to the preprocessor, with the
include folders of the build); a quoted one not found is named. The line markers
of the preprocessor map every line it writes back to the file (the lines of an included
file to its #include). A reading is kept under the build folder by the hash
of its input, the compiler and the own sources of the check, sealed with a key this run
holds in memory only: an entry without its seal (one an earlier run or another hand wrote) is read again.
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
# Folders whose C++ files the check reads as files of their own (the tests' and benchmarks'), and
# those of the application under test: an #include of either is not read again in its place.
READ_APART = []
APPLICATION = []
# The system's own files: what the preprocessor reads from here is never judged.
SYSTEM = "/usr/"


def under(path, folders):
    return any(path == folder or path.startswith(folder.rstrip("/") + "/") for folder in folders)


def included_file(line, folders):
    """(the name an #include line names, the file it reads or None, whether it is read here): a file
    the preprocessor would read that is neither the system's, nor a C++ file read on its own, nor
    the application's, is read as part of the text including it, whatever its name or folder; one
    named by a macro is left for the preprocessor to find (None, None, True); a quoted one not
    found cannot be read."""
    named = INCLUDED.search(line)
    if not named:
        return None, None, True
    name = named.group(1) or named.group(2)
    places = [name] if os.path.isabs(name) else [os.path.join(folder, name) for folder in folders]
    for place in places:
        if os.path.isfile(place):
            path = os.path.realpath(place)
            if path.startswith(SYSTEM) or under(path, APPLICATION) or \
                    (name.endswith(OWN_FILES) and under(path, READ_APART)):
                return name, None, False
            return name, path, True
    if name.endswith(OWN_FILES):
        return name, None, False
    # Not found: a system header when named <...>, a file missing when named "...".
    return name, None, named.group(1) is not None


def without_includes(text, folders=(), read_none=False):
    """The text with every #include's physical lines left empty (so its line numbers stay), but
    those of a file read in its place (see included_file) pointed at it, and those named by a
    macro kept for the preprocessor to expand."""
    physical = text.split("\n")
    for first, last, line in logical_lines(text):
        if INCLUDE.match(re.sub(r"/\*.*?\*/", " ", line)):
            name, path, read = (None, None, False) if read_none else included_file(line, folders)
            if read and name is None:
                continue
            for index in range(first, last + 1):
                physical[index] = ""
            if read and path:
                physical[first] = '#include "' + path.replace("\\", "\\\\").replace('"', '\\"') + '"'
    return "\n".join(physical)


def unread_includes(text, folders=()):
    """The quoted #includes of files that are not C++ and are nowhere to be found: (line, name)."""
    missing = []
    for first, _, line in logical_lines(text):
        if INCLUDE.match(re.sub(r"/\*.*?\*/", " ", line)):
            name, path, read = included_file(line, folders)
            if read and name and not path:
                missing.append((first + 1, name))
    return missing


def preprocessed(text, timeout=60, folders=()):
    """(text the compiler reads, its line -> the file's line) or (None, why it cannot be read).
    A file of the tree it includes that is not C++ is read in its place, at the #include's line."""
    given = without_includes(text, folders, read_none=not folders)
    inlined = given != without_includes(text, read_none=True)
    if not CHANGEABLE.search(text) and not inlined:
        return text, list(range(1, text.count("\n") + 2))
    # A reading that holds another file's text is not kept: the key would not show that file change.
    kept = None if inlined else kept_reading(given)
    if kept:
        return kept
    try:
        # The folders searched as the build searches them: an #include named by a macro is found there.
        searched = [word for folder in folders for word in ("-I", os.path.abspath(folder))]
        run = subprocess.run(["c++", "-E", "-C", "-std=c++20", "-x", "c++"] + searched + ["-"], input=given, capture_output=True,
                             text=True, timeout=timeout, errors="replace")
    except (OSError, subprocess.TimeoutExpired) as error:
        return None, f"the preprocessor did not run: {error}"
    if run.returncode:
        return None, " ".join(run.stderr.strip().splitlines()[:3])
    reading = read_markers(run.stdout)
    return reading if inlined else keep_reading(given, reading)


def cache_file(given):
    """(where a reading of this input is kept, its key) or (None, None)."""
    if CACHE_FOLDER is None:
        return None, None
    key = hashlib.sha256(json.dumps([PREPROCESSOR, compiler_identity(), checker_identity(), given]).encode()).hexdigest()
    return os.path.join(CACHE_FOLDER, key[:2], key + ".json"), key


COMPILER = []


def compiler_identity():
    """The compiler's own words about itself: another compiler may read the same text otherwise."""
    if not COMPILER:
        try:
            COMPILER.append(subprocess.run(["c++", "--version"], capture_output=True, text=True, timeout=60).stdout)
        except (OSError, subprocess.TimeoutExpired):
            COMPILER.append("")
    return COMPILER[0]


CHECKER = []


def checker_identity():
    """The hash of the check's own sources: a reading kept by another version of it is not this one's."""
    if not CHECKER:
        digest = hashlib.sha256()
        here = os.path.dirname(os.path.abspath(__file__))
        for name in sorted(os.listdir(here)):
            if name.endswith(".py"):
                with open(os.path.join(here, name), "rb") as source:
                    digest.update(name.encode() + b"\0" + source.read())
        CHECKER.append(digest.hexdigest())
    return CHECKER[0]


# The kept readings' key: made at random for this run and held only in this process (and the
# workers it forks). Any key kept in a file, wherever, is one tree code run by the same user can
# read and seal a changed reading with; so a reading kept by an earlier run is read again, and
# the cache saves only the re-reading within a run. A fresh clone (as CI runs) loses nothing.
SECRET = os.urandom(32)
CLEARED = set()


def cache_secret():
    """This run's key; a key file an earlier version left beside the entries is removed."""
    if CACHE_FOLDER not in CLEARED:
        CLEARED.add(CACHE_FOLDER)
        try:
            os.remove(os.path.join(str(CACHE_FOLDER), "seal.key"))
        except OSError:
            pass
    return SECRET


def seal(key, reading):
    import hmac
    secret = cache_secret()
    if secret is None:
        return None
    return hmac.new(secret, (key + json.dumps(list(reading))).encode(), hashlib.sha256).hexdigest()


def kept_reading(given):
    """A reading kept earlier for this very input, sealed by this cache, or None."""
    import hmac
    path, key = cache_file(given)
    if path is None:
        return None
    try:
        with open(path, encoding="utf-8") as kept:
            entry = json.load(kept)
        compiled, origin = entry["reading"]
        expected = seal(key, (compiled, origin))
        if expected is None or not hmac.compare_digest(expected, str(entry["seal"])):
            return None
        return compiled, origin
    except (OSError, ValueError, TypeError, KeyError):
        return None


def keep_reading(given, reading):
    path, key = cache_file(given)
    sealed = seal(key, reading) if path is not None else None
    if sealed is not None:
        try:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            # Written whole under another name, then renamed: a reader beside it sees all or nothing.
            with tempfile.NamedTemporaryFile("w", dir=os.path.dirname(path), delete=False, encoding="utf-8") as out:
                json.dump({"reading": list(reading), "seal": sealed}, out)
            os.replace(out.name, path)
        except OSError:
            pass
    return reading


def read_markers(output):
    """(the file's own lines of the preprocessor's output, each line's line in the file): the lines
    of every file it read that is not the system's stand at the #include that brought them in."""
    lines, origin, current, ours = [], [], 1, False
    # The file's own line the preprocessor is at, and the #include line an included file stands at.
    own_line, including, judged = 1, None, False
    for line in output.split("\n"):
        marker = MARKER.match(line)
        if marker:
            name = marker.group(2)
            ours = name == "<stdin>"
            judged = not ours and not name.startswith("<") and not os.path.abspath(name).startswith(SYSTEM)
            if ours:
                including = None
            elif judged and including is None:
                including = own_line
            current = int(marker.group(1))
            if ours:
                own_line = current
            lines.append("")
            origin.append(0)
            continue
        if ours:
            lines.append(line)
            origin.append(current)
            own_line = current + 1
        else:
            lines.append(line if judged and including else "")
            origin.append(including if judged and including else 0)
        current += 1
    return "\n".join(lines), origin


def same_tokens(text, compiled):
    """Whether the compiler reads what the text shows: equal once blanks and directives are dropped."""
    kept = without_includes(text, read_none=True)
    physical = kept.split("\n")
    shown = "\n".join("" if re.match(r"\s*(?:#|%:)", line) else "\n".join(physical[first:last + 1])
                      for first, last, line in logical_lines(kept))
    return re.sub(r"\s+", "", shown) == re.sub(r"\s+", "", compiled)
