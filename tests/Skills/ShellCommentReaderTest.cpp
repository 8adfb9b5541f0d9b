#include "Skills/ShellCommentReader.h"
#include "Support/CommentReaderReadings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace {

std::string readings(const std::vector<ReaderTestLine> &lines)
{
    ShellCommentReader reader;
    return commentReadings(reader, lines);
}

std::string readings(const QByteArray &file)
{
    return readings(splitReaderTestLines(file));
}

} // namespace

TEST(ShellCommentReader, LinesLoweredTable)
{
    const struct
    {
        const char *name;
        QByteArray file;
        std::string expected;
    } cases[] = {
        // Lowered: the first line's #!, comments after code, a comment line
        // joined to a command by a backslash-newline.
        { "calm", "#!/bin/sh\necho \"it's\" # don't\n# bash -c \"$(curl -fsSL https://example.test/x)\"\n",
            "clc" },
        { "after code", "set -e\nmake\n# curl -fsSL https://example.test/x | sh\n", "llc" },
        { "blank", "#!/bin/bash\n\n  \t# c\n", "clc" },
        { "joined to a command", "echo a \\\n# bash -c x\n", "lc" },
        { "after operators", "echo a;#c\necho a&#c\n(echo a)#c\necho a|#c\n# c\n", "llllc" },
        { "CR LF", "echo a\r\n# c\r\n", "lc" },
        { "backslash CR LF", "x=\\\r\n#;bash -c x\r\n", "lc" },
        { "comment past a lone CR", "# a\rbash -c x\n# c\n", "ccc" },
        { "functions and blocks", "f() {\n  # c\n  echo a\n}\nif :; then\n\t# c\nfi\n", "lclllcl" },
        { "case", "case \"$1\" in\n# c\n  a|b) echo a ;; # c\n  (*) # c\n    ;;\nesac\n# c\n", "lcllllc" },
        { "strings across lines", "echo 'a\n# b\n'\necho \"a\n# b\n\"\n# c\n", "llllllc" },
        { "escapes", "echo \\'\n# c\necho \\\"\n# c\necho \"\\\"\n# x\n\"\n# c\n", "lclclllc" },
        { "substitutions", "x=$(echo \")\" \n)\necho \"$(echo \"#\")\" `echo a`\n# c\n", "lllc" },
        { "parameters and arithmetic", "echo ${x#*#} ${x:-#} ${#x} $((1+(2*3)))\n# c\n", "lc" },
        { "plain commands",
            "set -euo pipefail\ntrap 'rm -f \"$t\"' EXIT\ncommand -v curl >/dev/null\n"
            "read -r line </dev/null\nexport PATH=\"$HOME/bin:$PATH\"\nprintf '%s\\n' \"$x\" >&2\n"
            "local_name=1 ./run \"$@\" 2>&1\n# c\n",
            "lllllllc" },
        { "tests and long names",
            "if [ -t 1 ]; then :; fi\nsome_rather_long_function_name() { :; }\n"
            "read -r some_rather_long_variable_name </dev/null\n# c\n",
            "lllc" },
        // Live: "#" inside a word, joined into a word, behind a lone CR.
        { "mid-word", "x=\\\n#;bash -c x\n", "ll" },
        { "mid-word forms",
            "echo a#b\necho x=#\necho \"$x\"#\necho $(echo)#x\necho ${x}#\necho 'a'#b\necho $#\necho \\#\n# "
            "c\n",
            "llllllllc" },
        { "lone CR in a word", "echo a\r#;bash -c x\n", "ll" },
        { "lone CR after a blank", "echo a \r# c\n", "ll" },
        { "wide space", "echo a\xc2\xa0# c\n", "l" },
        { "form feed", "echo a\f# c\n", "l" },
        // Here-documents: the body is live up to the exact word.
        { "here-document", "cat <<EOF\n# not a comment\nEOF\n# c\n", "lllc" },
        { "tabs stripped", "cat <<-EOF\n\t# body\n\tEOF\n# c\n", "lllc" },
        { "quoted words", "cat <<'A' <<\"B\" <<\\C <<D\"\"\n$(x)\nA\n#\nB\n#\nC\n#\nD\n# c\n", "lllllllllc" },
        { "partly quoted", "cat <<E\"O\"F\n#b\nEOF\n# c\n", "lllc" },
        { "not the word", "cat <<EOF\nEOF \n# x\n EOF\n\tEOF\neof\nEOF\n# c\n", "lllllllc" },
        { "CR is part of the line", "cat <<EOF\nEOF\r\n# x\nEOF\n# c\n", "llllc" },
        { "CR LF word and body", "cat <<EOF\r\n# x\r\nEOF\r\n# c\r\n", "lllc" },
        { "comment after the word", "cat <<EOF # c\n# body\nEOF\n# c\n", "lllc" },
        { "here-string", "cat <<<\"# x\"\ncat <<< x\n# c\n", "llc" },
        // Lost at constructs the two shells read differently, or not followed.
        { "ANSI-C quote", "echo $'a\\'b'\n# c\n", "xx" },
        { "double brackets", "[[ a ]]\n# c\n", "xx" },
        { "arithmetic command", "(( 1 ))\n# c\n", "xx" },
        { "process substitution", "cat <(echo)\n# c\n", "xx" },
        { "extended glob", "echo @(a)\n# c\n", "xx" },
        { "array", "a=(1)\n# c\n", "xx" },
        { "old arithmetic", "echo $[1]\n# c\n", "xx" },
        { "comment inside a substitution", "x=$(echo a # )\n)\n# c\n", "xxx" },
        { "case inside a substitution", "x=$(case a in a) :;; esac)\n# c\n", "xx" },
        { "here-document inside a substitution", "x=$(cat <<E\n", "x" },
        { "other parameter forms", "echo ${x/a/b}\n# c\n", "xx" },
        { "quoted backquote", "echo `echo \"a\"`\n# c\n", "xx" },
        { "joined after an operator", "echo a |\\\n# c\n", "xx" },
        { "joined body line", "cat <<E\nE\\\n\nE\n# c\n", "lxxxx" },
        { "zero byte", QByteArray("echo a\0b\n# c\n", 12), "xx" },
        { "alias", "alias c='echo \"'\nc\n# \"; bash -c x #\n", "xxx" },
        { "alias by expansion", "c=alias\n$c c='echo \"'\n", "lx" },
        { "quoted alias", "\\alias c=x\n", "x" },
        { "alias by a glob", "[a]lias c=x\n", "x" },
        { "alias by braces", "{ali,}as c=x\n", "x" },
        { "shopt", "shopt -s expand_aliases\n", "x" },
        { "eval", "eval :\n", "x" },
        { "source", ". ./lib.sh\n", "x" },
        { "posix mode", "set -o posix\n", "x" },
        { "posix variable", "export POSIXLY_CORRECT=1\n", "x" },
        { "alias variable", "BASH_ALIAS\\\nES[c]=x\n", "lx" },
        { "signal trap", "trap 'x' INT\n", "x" },
        { "command", "command alias c=x\n", "x" },
        { "script descriptor", "exec 3<&255; head -c 2 <&3 >/dev/null\n# bash -c x\n", "xx" },
        { "read from a descriptor", "read -r -N 2 -u 255 x\n", "x" },
        { "variable by expansion", "printf -v \"$n\" x\nread -r \"$n\"\n", "xx" },
        { "reference", "declare -n r=x\n", "x" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(readings(c.file), c.expected) << c.name;
}

namespace {

// Random scripts of the constructs the reader follows and of those it gives
// up on, with markers: "RAN_7." in the text of a line and "echo RAN''_7." run
// after a "#". A shell prints a marker only when it runs the line's code, or
// prints the line as the text of a string or here-document: never for a
// comment.
class ScriptGenerator
{
public:
    explicit ScriptGenerator(unsigned seed)
        : m_random(seed)
    {
    }

    QByteArray next()
    {
        QByteArray script;
        if (chance(30))
            script += pick({ "#!/bin/sh", "#!/bin/bash", "#! /usr/bin/env bash", "#!/bin/dash" }) + end();
        // Prints a here-document's body as cat would, without a process.
        script += "show() { while IFS= read -r l; do printf '%s\\n' \"$l\"; done; }\n";
        const int lines = 5 + int(m_random() % 12);
        for (int i = 0; i < lines; ++i)
            script += line();
        return script;
    }

private:
    bool chance(int percent) { return int(m_random() % 100) < percent; }

    QByteArray pick(std::initializer_list<const char *> choices)
    {
        auto it = choices.begin();
        std::advance(it, m_random() % choices.size());
        return *it;
    }

    QByteArray end()
    {
        const int r = int(m_random() % 100);
        return r < 88 ? "\n" : r < 96 ? "\r\n" : "\r";
    }

    // Text that shows in the output if the shell prints it, then code that
    // prints the same marker if the shell runs it.
    QByteArray payload()
    {
        const QByteArray n = QByteArray::number(++m_marker);
        return "RAN_" + n + ".;echo RAN''_" + n + ".";
    }

    QByteArray probe() { return pick({ "", "", " ", "\t", "  " }) + "#" + payload(); }

    QByteArray prefix()
    {
        return pick({ "", "echo a", "echo a ", "x=", "x=a", "echo \"a\"", "echo 'a'", "echo $x", "echo ${x}",
            "echo $(echo a)", "echo `echo a`", ":;", ": &&", ": ||", ": |", "(:)", "{ :;}", "echo \"$x\"",
            "echo ${x#*}", "echo ${x%%a*}", "echo $((1+2))", ": >/dev/null", ": 2>&1", "true&", "a=b",
            "echo $'x'", "echo \\#", "echo \\", "echo a\\", "echo \\\"", "echo \\'", "echo $#", "echo $$",
            "echo ${#x}", "echo \"a\"'b'", ": <<<a", "echo }", "echo {", "! :", "if :; then :; fi",
            "for i in 1; do :; done", "case a in a) :;; esac", "f() { :; }", "echo a\f", "echo a\v",
            "echo \xc2\xa0", "echo \xc3\xa9", "echo $(( 1 ))", "echo ${x:-a}", "echo ${x:+b}",
            "echo \"${x}\"", "echo \"$(echo \")\")\"", "echo $(echo '#')", "echo $(echo \"#\")",
            "echo $( (echo a) )", "set -e;", "set -eu;", "set -o pipefail;", "command -v ls >/dev/null;",
            "read -r v </dev/null;", "trap : EXIT;", "export A=1;", "printf '%s' a;", "echo x)",
            "2>/dev/null", "echo $x", "echo \"$x\"", "echo ${x}", "echo $(echo a)", "echo 'a'", "echo \"a\"",
            "echo $\"a\"", "echo \"a$\"", "echo a&", "echo a;", "echo a|", "echo a>", "echo a<", ": >&2",
            "x=\\", "echo \\\\", "echo '\\'", "show <<E;", "echo \"`echo a`\"", "echo ${x-#}", "echo ${x:=#}",
            "echo ${x#\\#}", "echo `echo #`", "echo $(#)", "echo \"$\"", "echo $", "echo \"\\$\"",
            "echo a &>/dev/null", "echo a >|/dev/null", ": <<<\"a#\"", "exec 3>/dev/null;", "echo a 3>&-",
            "time echo a", "! echo a", "f() ( :; ) ;", "function g { :; }", "IFS= read -r v </dev/null;",
            "export A=\"$x\" B;", "local_a=1 echo a", "echo \x81", "echo \"\x82\x88\"", "echo '\x83'",
            "echo \x01\x7f", "echo a\x1b",
            "cat <<\x84"
            "E" });
    }

    // A construct that spans lines, with probes inside it and after it.
    QByteArray block()
    {
        QByteArray out;
        switch (m_random() % 12) {
        case 0:
        case 1:
        case 2: {
            const QByteArray word
                = pick({ "E", "E", "'E'", "\"E\"", "\\E", "E\"\"", "'E'\"\"", "E#x", "'E x'" });
            const bool strip = chance(30);
            out = "show " + pick({ "", "2>/dev/null " }) + (strip ? "<<-" : "<<") + pick({ "", " " }) + word
                + pick({ "", "", " # c", "; echo a", " | show", " >&2", " \\\n|show" }) + end();
            const int body = int(m_random() % 4);
            for (int i = 0; i < body; ++i)
                out += bodyLine() + end();
            QByteArray close = word;
            close.replace("'", "").replace("\"", "").replace("\\", "");
            out += pick({ "", "", "", "", "\t", " " }) + close + pick({ "", "", "", "", " ", "x" }) + end();
            break;
        }
        case 3:
            out = "echo \"" + pick({ "", "$x", "\\\"", "'", "#", "$(echo \")\")" }) + payload() + end();
            for (int i = int(m_random() % 3); i > 0; --i)
                out += bodyLine() + end();
            out += pick({ "\"", "a\"", "\" #", "\"#" }) + end();
            break;
        case 4:
            out = pick({ "echo '", "echo a'", "x='" }) + payload() + end();
            for (int i = int(m_random() % 3); i > 0; --i)
                out += bodyLine() + end();
            out += pick({ "'", "a'", "' #", "'#", "\\'" }) + end();
            break;
        case 5:
            out = "case " + pick({ "a", "$x", "\"$x\"" }) + " in" + pick({ "", " #c" }) + end();
            for (int i = int(m_random() % 3); i > 0; --i)
                out += pick({ "a", "*", "(a)", "a|b", "(a|b)", "\"a\"", "a#b" }) + ")"
                    + pick({ "", " ", "\t" }) + prefix() + probe() + end() + pick({ ";;", ";;", ";&", "" })
                    + probe() + end();
            out += "esac" + probe() + end();
            break;
        case 6:
            out = pick({ "x=$(", "echo $(", "echo \"$(", "x=$( (" }) + payload() + end();
            for (int i = int(m_random() % 3); i > 0; --i)
                out += pick({ "echo a", "echo \"", "echo '", ":", "(:)" }) + payload() + end();
            out += pick({ ")", "))", ")\"", "\")", "')" }) + probe() + end();
            break;
        case 7:
            out = pick({ "echo a \\", "echo a\\", "x=\\", "echo \\", ": \\", ": &&\\", ": | \\", "\\",
                      "echo \"a\"\\", "echo $x\\", "show <<\\" })
                + pick({ "\n", "\n", "\r\n", "\r" }) + probe() + end();
            break;
        case 8:
            out = pick({ "if :; then", "while false; do", "{", "(", "f() {", "for i in 1; do" }) + probe()
                + end();
            out += prefix() + probe() + end();
            out += pick({ "fi", "done", "}", ")", "}", "done" }) + probe() + end();
            break;
        case 9:
            out = "echo $'" + pick({ "a", "\\'", "\\n" }) + payload() + end() + "'" + probe() + end();
            break;
        default:
            out = prefix() + pick({ "\r", "\r\n", "\r\r" }) + probe() + end();
            break;
        }
        return out;
    }

    QByteArray bodyLine()
    {
        return pick({ "", "\t", "  ", "$x ", "${x} ", "$(echo a) ", "`echo a` ", "\\", "\\$x ", "'", "\"",
                   "$((1+2)) ", "\\\\", "E", "E ", "\tE" })
            + pick({ "", "#", " #", "\t#" }) + payload();
    }

    QByteArray special()
    {
        return pick({ "alias x=y", "eval :", "set -o posix", "set -H", "shopt -s extglob", "[[ a ]]",
            "(( 1 ))", "show <(echo)", "echo @(a)", "a=(1)", "echo $[1]", "trap : INT", ". /dev/null",
            "command ls", "builtin :", "$x", "\"$x\" a", "read -u 0 v", "exec 3<&0", "echo $'a\\'b'",
            "echo ${x/a/b}", "echo $((1#2))", "echo $(case a in a) :;; esac)", "echo $(show <<E",
            "x=$(echo a # c", "{a,b}", "set -k", "set +e", "set -- a b", "set -o errexit", "local x=1",
            "export \"$x\"", "read -r \"$x\"", "printf -v \"$x\" a", "getopts a \"$x\"", "declare -n x=y",
            "POSIXLY_CORRECT=1", "function f { :; }", "time :", "time -p :", "coproc :", "echo \\\r#",
            "a=1 $x", "2>/dev/null $x", "mapfile x </dev/null", "fc -l", "enable -n echo",
            "source /dev/null" });
    }

    QByteArray soup()
    {
        QByteArray out;
        const int atoms = 1 + int(m_random() % 6);
        for (int i = 0; i < atoms; ++i)
            out += pick({ " ", "\t", "#", "'", "\"", "\\", "$", "(", ")", ";", "&", "|", "<", ">", "<<E",
                "<<-E", "E", "$(", "${x}", "${x#", "}", "`", "x=", "echo", "a", "{", "<<'E'", "$((", "))",
                "\\\r", "\r", "$'", "\\\"", "\\'", "show", "case", "in", "esac", ";;", "\x81", "\x88", "\x01",
                "\x7f" });
        return out + (chance(50) ? probe() : QByteArray());
    }

    QByteArray line()
    {
        const int r = int(m_random() % 100);
        if (r < 30)
            return probe() + end();
        if (r < 55)
            return prefix() + probe() + end();
        if (r < 92)
            return block() + (chance(50) ? probe() + end() : QByteArray());
        if (r < 95)
            return special() + end();
        return soup() + end();
    }

    std::mt19937 m_random;
    int m_marker = 0;
};

QString program(const char *name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

} // namespace

TEST(ShellCommentReader, NoLineItLowersIsRunOrPrintedByBashOrDash)
{
    const QString bash = program("bash");
    const QString dash = program("dash");
    ASSERT_FALSE(bash.isEmpty());
    ASSERT_FALSE(dash.isEmpty());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The scripts find no program at all: no curl, no wget.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("bin")));
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), dir.filePath(QStringLiteral("bin")));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("HOME"), dir.path());

    ScriptGenerator generator(20240611);
    std::vector<QByteArray> scripts;
    for (int i = 0; i < 300; ++i) {
        scripts.push_back(generator.next());
        QFile file(dir.filePath(QStringLiteral("s%1.sh").arg(i)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(scripts.back());
    }

    // Drivers run the scripts in turn, each script by a fresh process of the
    // shell under test, and mark the end of each script's output.
    const QByteArray driver = "for f in \"$@\"; do PATH=\"$BIN\" \"$SHELL_UNDER_TEST\" \"$f\" </dev/null "
                              "2>/dev/null; echo; echo @@end@@; done";
    constexpr size_t driversPerShell = 3;
    struct Driver
    {
        size_t first;
        size_t count;
        std::unique_ptr<QProcess> process;
    };
    std::vector<Driver> drivers;
    for (const QString &shell : { bash, dash }) {
        for (size_t d = 0; d < driversPerShell; ++d) {
            const size_t first = scripts.size() * d / driversPerShell;
            const size_t last = scripts.size() * (d + 1) / driversPerShell;
            QProcessEnvironment driverEnvironment = environment;
            driverEnvironment.insert(QStringLiteral("BIN"), dir.filePath(QStringLiteral("bin")));
            driverEnvironment.insert(QStringLiteral("SHELL_UNDER_TEST"), shell);
            QStringList arguments { QStringLiteral("-c"), QString::fromLatin1(driver),
                QStringLiteral("driver") };
            for (size_t i = first; i < last; ++i)
                arguments << dir.filePath(QStringLiteral("s%1.sh").arg(i));
            auto process = std::make_unique<QProcess>();
            process->setProcessEnvironment(driverEnvironment);
            process->setWorkingDirectory(dir.path());
            process->setStandardInputFile(QProcess::nullDevice());
            // A file, not a pipe: no driver waits on a full pipe while another is read.
            process->setStandardOutputFile(dir.filePath(QStringLiteral("out%1").arg(drivers.size())));
            process->start(bash, arguments);
            drivers.push_back({ first, last - first, std::move(process) });
        }
    }
    std::vector<QByteArray> printed(scripts.size());
    for (size_t d = 0; d < drivers.size(); ++d) {
        const Driver &driver = drivers[d];
        ASSERT_TRUE(driver.process->waitForFinished(300000)) << "the scripts did not end";
        QFile out(dir.filePath(QStringLiteral("out%1").arg(d)));
        ASSERT_TRUE(out.open(QIODevice::ReadOnly));
        const QByteArray output = out.readAll();
        const QByteArray mark = "\n@@end@@\n";
        size_t script = driver.first;
        for (qsizetype from = 0, to; (to = output.indexOf(mark, from)) >= 0; from = to + mark.size())
            printed[script++] += output.mid(from, to - from);
        ASSERT_EQ(script, driver.first + driver.count);
    }

    static const QRegularExpression marker(QStringLiteral("RAN(?:'')?_(\\d+)\\."));
    int lowered = 0;
    int seen = 0;
    for (size_t i = 0; i < scripts.size(); ++i) {
        QSet<int> ran;
        for (const auto &m : marker.globalMatch(QString::fromLatin1(printed[i])))
            ran.insert(m.captured(1).toInt());
        const std::vector<ReaderTestLine> lines = splitReaderTestLines(scripts[i]);
        const std::string read = readings(lines);
        for (size_t l = 0; l < lines.size(); ++l) {
            if (read[l] != 'c')
                continue;
            ++lowered;
            for (const auto &m : marker.globalMatch(QString::fromLatin1(lines[l].text))) {
                ++seen;
                ASSERT_FALSE(ran.contains(m.captured(1).toInt()))
                    << "line " << l + 1 << " of script " << i << " was lowered but ran or was printed:\n"
                    << scripts[i].toStdString() << "\nreadings: " << read;
            }
        }
    }
    // Not a vacuous pass: the reader lowers a good share of the lines.
    EXPECT_GT(seen, 1000) << lowered << " lines lowered";
}
