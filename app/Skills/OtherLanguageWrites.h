#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>
#include <QStringView>

// Files a program of another language shipped in the package (Python,
// JavaScript, TypeScript) may write: every name its string literals hold
// (a path's last part, each word of a command line), and every name at all
// where it writes or runs a path it builds at run time. A shell that runs
// such a file runs text the shell texts never saw.
class OtherLanguageWrites
{
public:
    // A Python or JavaScript program: by its name, or a first line naming the interpreter.
    static bool isProgram(QStringView relativePath, QByteArrayView firstLine);

    void read(QByteArrayView source);
    bool mayWrite(QByteArrayView fileName) const;
    bool empty() const { return !m_any && m_names.isEmpty(); }

private:
    void addLiteralWords(QByteArrayView literal);

    QSet<QByteArray> m_names;
    bool m_any = false;
};
