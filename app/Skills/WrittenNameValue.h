#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// The name a program of another language writes to, where every part of it
// is a literal: concatenation, interpolation, path joins, a list joined and a
// name assigned once are put together; the home folder (~, $HOME, $ENV{HOME},
// os.environ['HOME'], os.homedir(), Path.home()) reads as "~", the program's
// own folder (__dirname, os.getcwd()) as ".". Anything else (a variable
// assigned twice or never, a glob, a format, a call) has no value: the name
// may be any.
class WrittenNameValue
{
public:
    enum class Language { pythonOrJavaScript, perl, ruby };

    // `expression` is the target's text, `program` the whole text it stands in
    // (where a name it uses is assigned).
    static std::optional<QByteArray> of(QByteArrayView expression, QByteArrayView program, Language language);
};
