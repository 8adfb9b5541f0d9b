#include "Skills/MakefileRecipes.h"

#include <QList>

namespace MakefileRecipes {
namespace {

bool isNameByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.'
        || c == '-';
}

// make's references in a text, written as the shell's.
QByteArray references(QByteArrayView text, int nest = 0)
{
    QByteArray out;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c != '$' || at + 1 >= text.size()) {
            out += c;
            continue;
        }
        const char next = text[at + 1];
        if (next == '$') {
            out += '$';
            ++at;
            continue;
        }
        if (next != '(' && next != '{') {
            // $@, $<, $X: one character.
            out += "${MAKE_";
            out += isNameByte(next) ? next : '_';
            out += '}';
            ++at;
            continue;
        }
        const char shut = next == '(' ? ')' : '}';
        int depth = 0;
        qsizetype close = -1;
        for (qsizetype k = at + 1; k < text.size(); ++k) {
            if (text[k] == next)
                ++depth;
            else if (text[k] == shut && --depth == 0) {
                close = k;
                break;
            }
        }
        const QByteArrayView inside = text.sliced(at + 2, (close < 0 ? text.size() : close) - at - 2);
        qsizetype nameEnd = 0;
        while (nameEnd < inside.size() && isNameByte(inside[nameEnd]))
            ++nameEnd;
        const QByteArrayView name = inside.first(nameEnd);
        if (nameEnd == inside.size() && nameEnd > 0) {
            out += "${" + name.toByteArray().replace('.', '_').replace('-', '_') + '}';
        } else if (name == "shell" && nest < 8) {
            out += "$(" + references(inside.sliced(nameEnd), nest + 1) + ')';
        } else {
            // Another of make's functions: its words stand as text.
            out += "mk";
        }
        at = close < 0 ? text.size() : close;
    }
    return out;
}

} // namespace

bool isMakefileName(QByteArrayView name)
{
    const QByteArrayView base = name.sliced(name.lastIndexOf('/') + 1);
    return base == "Makefile" || base == "makefile" || base == "GNUmakefile" || base.endsWith(".mk");
}

QByteArray asShellText(QByteArrayView makefile)
{
    QByteArray out;
    out.reserve(makefile.size());
    const QList<QByteArray> lines = makefile.toByteArray().split('\n');
    for (qsizetype k = 0; k < lines.size(); ++k) {
        QByteArrayView line = QByteArrayView(lines[k]);
        if (k > 0)
            out += '\n';
        if (line.startsWith('\t')) {
            line = line.sliced(1);
            while (!line.isEmpty()
                && (line.front() == '@' || line.front() == '-' || line.front() == '+' || line.front() == ' '
                    || line.front() == '\t'))
                line = line.sliced(1);
            // make puts its values into the line before a shell reads it: the
            // shell parses them as code, as eval would.
            const QByteArray shellLine = references(line);
            if (shellLine != QByteArray(line.data(), line.size()).replace("$$", "$"))
                out += "eval ";
            out += shellLine;
            continue;
        }
        QByteArrayView rest = line.trimmed();
        const bool exported = rest.startsWith("export ");
        if (exported)
            rest = rest.sliced(7).trimmed();
        qsizetype nameEnd = 0;
        while (nameEnd < rest.size() && isNameByte(rest[nameEnd]))
            ++nameEnd;
        qsizetype op = nameEnd;
        while (op < rest.size() && (rest[op] == ' ' || rest[op] == '\t'))
            ++op;
        const QByteArrayView assignment = rest.sliced(op);
        qsizetype opSize = 0;
        for (const char *one : { ":::=", "::=", ":=", "?=", "+=", "!=", "=" }) {
            if (assignment.startsWith(one)) {
                opSize = qsizetype(qstrlen(one));
                break;
            }
        }
        if (nameEnd == 0 || opSize == 0)
            continue;
        QByteArray value = references(assignment.sliced(opSize).trimmed());
        value.replace('"', "");
        if (assignment.startsWith("!="))
            value = "$(" + value + ')';
        if (exported)
            out += "export ";
        out += rest.first(nameEnd).toByteArray().replace('.', '_').replace('-', '_') + "=\"" + value + '"';
    }
    return out;
}

} // namespace MakefileRecipes
