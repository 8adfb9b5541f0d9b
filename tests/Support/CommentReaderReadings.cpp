#include "Support/CommentReaderReadings.h"

std::vector<ReaderTestLine> splitReaderTestLines(const QByteArray &file)
{
    std::vector<ReaderTestLine> lines;
    qsizetype start = 0;
    while (start < file.size()) {
        qsizetype stop = start;
        while (stop < file.size() && file[stop] != '\n' && file[stop] != '\r')
            ++stop;
        SourceLineEnd end = SourceLineEnd::lf;
        qsizetype next = stop + 1;
        if (stop < file.size() && file[stop] == '\r') {
            if (stop + 1 < file.size() && file[stop + 1] == '\n') {
                end = SourceLineEnd::crLf;
                ++next;
            } else {
                end = SourceLineEnd::loneCr;
            }
        }
        lines.push_back({ file.mid(start, stop - start), end });
        start = next;
    }
    return lines;
}

std::string commentReadings(CommentReader &reader, const std::vector<ReaderTestLine> &lines)
{
    std::string out;
    bool lost = false;
    for (const auto &line : lines) {
        const LineReading r = lost ? LineReading::lost : reader.read(line.text, line.end);
        lost = r == LineReading::lost;
        out += r == LineReading::comment ? 'c' : r == LineReading::live ? 'l' : 'x';
    }
    return out;
}
