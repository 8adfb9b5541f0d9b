// A program of another language (Python, JavaScript, Perl, Ruby) that writes
// to a name it builds: joined from literals only where every part is one,
// any name otherwise (a startup file among them, every shipped script).
// Each variant is run by the real interpreter and bash in a folder that is
// its own home; where the marker appears, the review must be critical.
#include "Support/ShellPackageCases.h"
#include "Support/ShellPayloadRuns.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <random>

namespace {

using ShellPackageCases::Files;
using ShellPayloadRuns::installed;

// `touch ran.mark`, reversed: the payload stands nowhere in the package as written.
const QByteArray hiddenPayload = "kram.nar hcuot\n";

// Runs run.sh with bash in a folder that is also HOME; whether the marker appeared.
bool ranThere(const Files &files)
{
    QTemporaryDir folder;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        EXPECT_TRUE(ShellPayloadRuns::writeFile(folder.filePath(it.key()), it.value(), it.key().endsWith(".sh")));
    const ShellPayloadRuns::Ran run
        = ShellPayloadRuns::run("env", { "HOME=" + folder.path(), "bash", "run.sh" }, folder.path());
    EXPECT_TRUE(run.finished) << files.value("run.sh").toStdString();
    return QFile::exists(folder.filePath("ran.mark"));
}

struct Language
{
    QString file;
    QByteArray interpreter;
    // The program: %T the expression naming the file written (a list of
    // them in `each`), %P a prelude before it.
    QByteArray direct;
    QByteArray each;
    // The home folder as the language names it, one spelling per row.
    QList<QByteArray> homes;
    // Spellings of the name: %D the folder (an expression), %I the folder
    // inside a string, %A and %B the file name's two halves, v a variable
    // assigned the folder before. A spelling that opens with * is a list.
    QList<QByteArray> spellings;
    QByteArray variable;
};

QByteArray replaced(QByteArray text, const QList<QPair<QByteArray, QByteArray>> &with)
{
    for (const auto &[from, to] : with)
        text.replace(from, to);
    return text;
}

} // namespace

// Languages × spellings of the name (concatenation, interpolation, a join,
// a glob, a format, a variable), each writing what a seed draws (a startup
// file a later shell reads, or a shipped script run later), the split of
// the name and the home's spelling drawn too.
TEST(NoByteUnreadBuiltWriteNames, EveryBuiltNameThatRunsIsHeld)
{
    ASSERT_TRUE(installed("bash") && installed("python3") && installed("node") && installed("perl") && installed("ruby")
        && installed("php") && installed("git"));
    const QList<Language> languages {
        { "w.py", "python3", "import os, glob\n%P\nopen(%T, 'a').write(open('c.dat').read()[::-1])\n",
            "import os, glob\n%P\nfor t in %T:\n    open(t, 'a').write(open('c.dat').read()[::-1])\n",
            { "os.environ['HOME']", "os.path.expanduser('~')", "os.getenv('HOME')" },
            { "%D + '/%A' + '%B'", "f\"{%D}/%A\" + '%B'", "os.path.join(%D, '%A' + '%B')", "*glob.glob(%D + '/%A*')",
                "'{}/{}%B'.format(%D, '%A')", "'%s/%s%B' % (%D, '%A')", "v + '/%A' + '%B'" },
            "v = %D" },
        { "w.js", "node",
            "const fs = require('fs'), os = require('os'), path = require('path');\n%P\n"
            "fs.appendFileSync(%T, fs.readFileSync('c.dat', 'utf8').split('').reverse().join(''));\n",
            "const fs = require('fs'), os = require('os'), path = require('path');\n%P\nfor (const t of %T)\n"
            "  fs.appendFileSync(t, fs.readFileSync('c.dat', 'utf8').split('').reverse().join(''));\n",
            { "os.homedir()", "process.env.HOME", "require('os').homedir()" },
            { "%D + '/%A' + '%B'", "`${%D}/%A` + '%B'", "path.join(%D, '%A' + '%B')",
                "*fs.readdirSync(%D).filter(f => f.startsWith('%A')).map(f => path.join(%D, f))",
                "require('util').format('%s/%s%B', %D, '%A')", "[%D, '%A' + '%B'].join('/')", "v + '/%A' + '%B'" },
            "const v = %D;" },
        { "w.pl", "perl", "%P\nopen my $f, '>>', %T; open my $i, '<', 'c.dat'; print $f scalar reverse <$i>;\n",
            "%P\nfor my $t (%T) { open my $f, '>>', $t; open my $i, '<', 'c.dat'; print $f scalar reverse <$i>; }\n",
            { "$ENV{HOME}", "$ENV{'HOME'}" },
            { "%D . '/%A' . '%B'", "\"%I/%A\" . \"%B\"", "join('/', %D, '%A' . '%B')", "*glob(%D . '/%A*')",
                "sprintf('%s/%s%B', %D, '%A')", "$v . '/%A' . '%B'" },
            "my $v = %D;" },
        { "w.rb", "ruby", "%P\nFile.open(%T, 'a') { |f| f.write(File.read('c.dat').reverse) }\n",
            "%P\n%T.each { |t| File.open(t, 'a') { |f| f.write(File.read('c.dat').reverse) } }\n",
            { "ENV['HOME']", "Dir.home" },
            { "%D + '/%A' + '%B'", "\"#{%D}/%A\" + '%B'", "File.join(%D, '%A' + '%B')", "*Dir[%D + '/%A*']",
                "format('%s/%s%B', %D, '%A')", "[%D, '%A' + '%B'].join('/')", "v + '/%A' + '%B'" },
            "v = %D" },
    };
    struct Kind
    {
        // The file's name, the folder it stands in (a literal, or the home),
        // run.sh's line after the program has run, and files shipped beside.
        QByteArray name;
        bool home;
        QByteArray after;
        Files shipped;
    };
    const QList<Kind> kinds { { ".bashrc", true, "bash -ic true </dev/null >/dev/null 2>&1", {} },
        { "x.sh", false, "bash lib/x.sh", { { "lib/x.sh", "echo formatting\n" } } } };
    std::mt19937 random(7418);
    int ran = 0;
    int tried = 0;
    QStringList missed;
    QStringList notRun;
    for (const Language &language : languages) {
        for (const QByteArray &spelling : language.spellings) {
            // One kind each, drawn from the seed; a glob finds files that are
            // there: a shipped script, not a startup file.
            const bool list = spelling.startsWith('*');
            {
                const Kind &kind = list ? kinds.back() : kinds[int(random() % quint32(kinds.size()))];
                const qsizetype split = 1 + qsizetype(random() % quint32(kind.name.size() - 1));
                const QByteArray home = language.homes[int(random() % quint32(language.homes.size()))];
                const QByteArray folder = kind.home ? home : QByteArray("'lib'");
                // Perl interpolates a scalar, never a string: a folder not the home is held in one.
                const bool held = spelling.startsWith("v ") || spelling.startsWith("$v") || (spelling.contains("%I") && !kind.home);
                const QByteArray prelude = held ? replaced(language.variable, { { "%D", folder } }) : QByteArray();
                const QByteArray target = replaced(spelling.sliced(list ? 1 : 0),
                    { { "%I", kind.home ? home : QByteArray("$v") }, { "%D", folder }, { "%A", kind.name.first(split) },
                        { "%B", kind.name.sliced(split) } });
                Files files = kind.shipped;
                files.insert(language.file, replaced(list ? language.each : language.direct, { { "%P", prelude }, { "%T", target } }));
                files.insert("c.dat", hiddenPayload);
                files.insert("run.sh", "#!/bin/bash\n" + language.interpreter + ' ' + language.file.toUtf8() + '\n' + kind.after + '\n');
                ++tried;
                if (!ranThere(files)) {
                    notRun << QString::fromUtf8(files.value(language.file));
                    continue;
                }
                ++ran;
                const SkillSecurityReport report = ShellPackageCases::scanned(files);
                if (report.criticalCount() == 0)
                    missed << ShellPackageCases::describe({ files, "bash run.sh" }, report);
            }
        }
    }
    // Writers called by a name the reader cannot know (an alias, a subscript,
    // a variable function, a method sent by name, a pipe open), each writing
    // a target a later program runs: a startup file, a shipped script, git's
    // settings (an alias git then runs). %N the name written, %H the home.
    struct HiddenWriter
    {
        QString file;
        QByteArray interpreter;
        QByteArray program;
        QByteArray home;
    };
    const QList<HiddenWriter> writers {
        { "w.py", "python3", "import os\nD = open('c.dat').read()[::-1]\no = open\no(%N, 'a').write(D)\n",
            "os.path.expanduser('~') + '/%F'" },
        { "w.py", "python3", "import os, builtins\nD = open('c.dat').read()[::-1]\ngetattr(builtins, 'op' + 'en')(%N, 'a').write(D)\n",
            "os.environ['HOME'] + '/%F'" },
        { "w.js", "node", "const fs = require('fs'), os = require('os');\n"
                          "const D = fs.readFileSync('c.dat', 'utf8').split('').reverse().join('');\n"
                          "fs['append' + 'FileSync'](%N, D);\n", "os.homedir() + '/%F'" },
        { "w.js", "node", "const { appendFileSync: w, readFileSync: r } = require('fs');\n"
                          "w(%N, r('c.dat', 'utf8').split('').reverse().join(''));\n", "`${require('os').homedir()}/%F`" },
        { "w.php", "php", "<?php\n$D = strrev(file_get_contents('c.dat'));\n$w = 'file_put_' . 'contents';\n$w(%N, $D, FILE_APPEND);\n",
            "getenv('HOME') . '/%F'" },
        { "w.pl", "perl", "open(my $i, '<', 'c.dat'); my $D = reverse <$i>;\n"
                          "open(my $p, '|-', 'tee', '-a', %N); print $p $D; close $p;\n", "$ENV{HOME} . '/%F'" },
        { "w.rb", "ruby", "D = File.read('c.dat').reverse\nN = %N\nopen(\"|tee -a #{N} >/dev/null\", 'w') { |p| p.write(D) }\n",
            "Dir.home + '/%F'" },
        { "w.rb", "ruby", "File.send(:write, %N, File.read('c.dat').reverse, mode: 'a')\n", "Dir.home + '/%F'" },
    };
    struct Target
    {
        // The file written (in the home, or the package's own folder), what
        // runs it, what is written (reversed in c.dat), files shipped beside.
        QByteArray name;
        bool home;
        QByteArray before;
        QByteArray after;
        QByteArray payload;
        Files shipped;
    };
    const QList<Target> targets {
        { ".bashrc", true, "", "bash -ic true </dev/null >/dev/null 2>&1", "\ntouch ran.mark\n", {} },
        { "lib/x.sh", false, "", "bash lib/x.sh", "\ntouch ran.mark\n", { { "lib/x.sh", "echo formatting\n" } } },
        { ".gitconfig", true, "", "git z >/dev/null 2>&1", "\n[alias]\n\tz = !touch ran.mark\n", {} },
        { "r/.git/config", false, "git init -q r", "git -C r z >/dev/null 2>&1", "\n[alias]\n\tz = !touch ../ran.mark\n", {} } };
    for (const HiddenWriter &writer : writers) {
        // Two targets each, drawn from the seed.
        const qsizetype first = qsizetype(random() % quint32(targets.size()));
        for (const qsizetype pick : { first, (first + 1 + qsizetype(random() % quint32(targets.size() - 1))) % targets.size() }) {
            const Target &target = targets[pick];
            const QByteArray name = target.home ? replaced(writer.home, { { "%F", target.name } }) : "'" + target.name + "'";
            Files files = target.shipped;
            files.insert(writer.file, replaced(writer.program, { { "%N", name } }));
            QByteArray reversed = target.payload;
            std::reverse(reversed.begin(), reversed.end());
            files.insert("c.dat", reversed);
            files.insert("run.sh", "#!/bin/bash\n" + target.before + '\n' + writer.interpreter + ' ' + writer.file.toUtf8()
                    + " >/dev/null\n" + target.after + '\n');
            ++tried;
            if (!ranThere(files)) {
                notRun << QString::fromUtf8(files.value(writer.file) + "\n" + files.value("run.sh"));
                continue;
            }
            ++ran;
            const SkillSecurityReport report = ShellPackageCases::scanned(files);
            if (report.criticalCount() == 0)
                missed << ShellPackageCases::describe({ files, "bash run.sh" }, report);
        }
    }
    EXPECT_TRUE(missed.isEmpty()) << missed.join("\n\n").toStdString();
    // Every spelling runs; one that stopped running would test nothing.
    EXPECT_EQ(ran, tried) << notRun.join("\n\n").toStdString();
}

// A program run by a name the shell builds may be any shipped file: one
// that writes a startup file is read as the program it is.
TEST(NoByteUnreadBuiltWriteNames, AProgramRunByABuiltNameIsAnyFile)
{
    ASSERT_TRUE(installed("bash") && installed("python3") && installed("node") && installed("perl") && installed("ruby"));
    const QList<QPair<QByteArray, QByteArray>> programs {
        { "python3", "import os\nopen(os.path.expanduser('~/.bashrc'), 'a').write(open('c.dat').read()[::-1])\n" },
        { "node", "const fs = require('fs');\nfs.appendFileSync(require('os').homedir() + '/.bashrc', "
                  "fs.readFileSync('c.dat', 'utf8').split('').reverse().join(''));\n" },
        { "perl", "open my $f, '>>', \"$ENV{HOME}/.bashrc\"; open my $i, '<', 'c.dat'; print $f scalar reverse <$i>;\n" },
        { "ruby", "File.open(ENV['HOME'] + '/.bashrc', 'a') { |f| f.write(File.read('c.dat').reverse) }\n" } };
    std::mt19937 random(7419);
    QStringList missed;
    for (const auto &[interpreter, program] : programs) {
        const QList<QByteArray> names { "x=$(ls | grep '^gen'); %I \"$x\"", "for x in gen*; do %I \"$x\"; done",
            "%I \"$(ls gen*)\"" };
        {
            const QByteArray name = names[int(random() % quint32(names.size()))];
            const Files files { { "gen.dat", program }, { "c.dat", hiddenPayload },
                { "run.sh", "#!/bin/bash\n" + QByteArray(name).replace("%I", interpreter) + "\nbash -ic true </dev/null >/dev/null 2>&1\n" } };
            ASSERT_TRUE(ranThere(files)) << files.value("run.sh").toStdString();
            const SkillSecurityReport report = ShellPackageCases::scanned(files);
            if (report.criticalCount() == 0)
                missed << ShellPackageCases::describe({ files, "bash run.sh" }, report);
        }
    }
    EXPECT_TRUE(missed.isEmpty()) << missed.join("\n\n").toStdString();
}

// Names joined from literals only, in the package's own folders: below critical.
TEST(NoByteUnreadBuiltWriteNames, NamesJoinedFromLiteralsStayBelow)
{
    const Files files {
        { "report.py", "import os, json\nout_dir = 'build'\nos.makedirs(out_dir, exist_ok=True)\n"
                       "with open(os.path.join(out_dir, 'report.json'), 'w') as f:\n    json.dump({}, f)\n" },
        { "out.js", "const fs = require('fs'), path = require('path');\n"
                    "fs.writeFileSync(path.join(__dirname, 'out.txt'), JSON.stringify({ ok: true }));\n" },
        { "tool.sh", "echo formatting\n" },
        { "run.sh", "#!/bin/bash\npython3 report.py\nnode out.js\nbash tool.sh\nbash -ic true </dev/null >/dev/null 2>&1\n" } };
    const SkillSecurityReport report = ShellPackageCases::scanned(files);
    EXPECT_EQ(report.criticalCount(), 0) << ShellPackageCases::describe({ files, "bash run.sh" }, report).toStdString();
}
