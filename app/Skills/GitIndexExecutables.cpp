#include "Skills/GitIndexExecutables.h"

namespace GitIndexExecutables {
namespace {

// Undoes git's C-style quoting: "\t", "\"", "\\", three-digit octal bytes.
QByteArray unquoted(QByteArrayView quoted)
{
    if (quoted.size() < 2 || !quoted.startsWith('"') || !quoted.endsWith('"'))
        return quoted.toByteArray();
    const QByteArrayView inner = quoted.sliced(1, quoted.size() - 2);
    QByteArray out;
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const char c = inner[i];
        if (c != '\\' || i + 1 == inner.size()) {
            out += c;
            continue;
        }
        const char next = inner[++i];
        if (next >= '0' && next <= '7' && i + 2 < inner.size()) {
            out += static_cast<char>(
                ((next - '0') << 6) | ((inner[i + 1] - '0') << 3) | (inner[i + 2] - '0'));
            i += 2;
            continue;
        }
        // Named escapes; any other escaped character stands for itself ("\"", "\\").
        const QByteArrayView named("a\ab\bt\tn\nv\vf\fr\r");
        const qsizetype at = named.indexOf(next);
        out += at >= 0 && at % 2 == 0 ? named[at + 1] : next;
    }
    return out;
}

} // namespace

QSet<QByteArray> fromStageListing(const QString &listing)
{
    QSet<QByteArray> paths;
    const QList<QByteArray> lines = listing.toUtf8().split('\n');
    for (const QByteArray &line : lines) {
        const qsizetype tab = line.indexOf('\t');
        if (tab < 0 || !line.startsWith("100755 "))
            continue;
        paths.insert(unquoted(QByteArrayView(line).sliced(tab + 1)));
    }
    return paths;
}

} // namespace GitIndexExecutables
