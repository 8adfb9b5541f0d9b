#include "Skills/InterpreterLine.h"

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArrayView nextWord(QByteArrayView text, qsizetype &at)
{
    while (at < text.size() && isBlank(text[at]))
        ++at;
    const qsizetype start = at;
    while (at < text.size() && !isBlank(text[at]))
        ++at;
    return text.sliced(start, at - start);
}

QByteArrayView baseName(QByteArrayView path)
{
    return path.sliced(path.lastIndexOf('/') + 1);
}

} // namespace

std::optional<InterpreterLine> InterpreterLine::read(QByteArrayView firstLine)
{
    if (!firstLine.startsWith("#!"))
        return std::nullopt;
    qsizetype end = 2;
    while (end < firstLine.size() && firstLine[end] != '\n' && firstLine[end] != '\r')
        ++end;
    const QByteArrayView rest = firstLine.sliced(2, end - 2);
    InterpreterLine line;
    qsizetype at = 0;
    line.program = baseName(nextWord(rest, at));
    if (line.program == "env") {
        QByteArrayView word = nextWord(rest, at);
        while (!word.isEmpty() && (word.startsWith('-') || word.contains('='))) {
            line.envWords.append(word);
            word = nextWord(rest, at);
        }
        line.program = baseName(word);
    }
    for (QByteArrayView word = nextWord(rest, at); !word.isEmpty(); word = nextWord(rest, at))
        line.arguments.append(word);
    return line;
}

QList<QByteArrayView> InterpreterLine::allBaseNames() const
{
    QList<QByteArrayView> names { program };
    for (const QList<QByteArrayView> *words : { &envWords, &arguments }) {
        for (const QByteArrayView word : *words)
            names.append(baseName(word));
    }
    return names;
}
