#include "Support/ReferenceMarkdown.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace tandrel::test::ReferenceMarkdown {
namespace {

// Reads a JSON list of documents and writes the list of their HTML, so that
// one start of node serves a whole table.
const char *markdownItScript = R"(
const options = process.argv[1] === 'linkify' ? { html: true, linkify: true } : undefined;
const md = require('markdown-it')(options);
let input = '';
process.stdin.setEncoding('utf8');
process.stdin.on('data', (chunk) => { input += chunk; });
process.stdin.on('end', () => {
  process.stdout.write(JSON.stringify(JSON.parse(input).map((document) => md.render(document))));
});
)";

std::optional<QByteArray> run(const QString &program, const QStringList &arguments, const QByteArray &input,
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    // clock: runs a tool named by the caller; its end is the state waited for
    process.start(program, arguments);
    if (!process.waitForStarted(30000)) {
        ADD_FAILURE() << program.toStdString() << " did not start";
        return std::nullopt;
    }
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

// One cmark-gfm per document, a batch of them at a time.
QStringList cmarkGfm(const QStringList &documents, const QStringList &moreArguments = {})
{
    const QStringList arguments = QStringList { QStringLiteral("--unsafe"), QStringLiteral("-e"),
                                      QStringLiteral("autolink"), QStringLiteral("-e"), QStringLiteral("table"),
                                      QStringLiteral("-e"), QStringLiteral("strikethrough"), QStringLiteral("-e"),
                                      QStringLiteral("tagfilter") }
        + moreArguments;
    constexpr qsizetype batch = 16;
    QStringList html;
    for (qsizetype first = 0; first < documents.size(); first += batch) {
        std::vector<std::unique_ptr<QProcess>> running;
        for (qsizetype i = first; i < std::min(first + batch, documents.size()); ++i) {
            auto process = std::make_unique<QProcess>();
            process->start(QStringLiteral("cmark-gfm"), arguments);
            process->write(documents.at(i).toUtf8());
            process->closeWriteChannel();
            running.push_back(std::move(process));
        }
        for (const auto &process : running) {
            if (!process->waitForFinished(120000) || process->exitStatus() != QProcess::NormalExit
                || process->exitCode() != 0) {
                ADD_FAILURE() << "cmark-gfm failed: " << process->readAllStandardError().toStdString();
                return {};
            }
            html << QString::fromUtf8(process->readAllStandardOutput());
        }
    }
    return html;
}

QStringList markdownIt(const QStringList &documents, bool linkify)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NODE_PATH"), QStringLiteral("/usr/share/nodejs"));
    const auto out = run(QStringLiteral("node"),
        { QStringLiteral("-e"), QString::fromUtf8(markdownItScript),
            linkify ? QStringLiteral("linkify") : QStringLiteral("default") },
        QJsonDocument(QJsonArray::fromStringList(documents)).toJson(QJsonDocument::Compact), environment);
    if (!out)
        return {};
    QStringList html;
    for (const QJsonValue &value : QJsonDocument::fromJson(*out).array())
        html << value.toString();
    EXPECT_EQ(html.size(), documents.size());
    return html;
}

QString decodedReferences(QString text)
{
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

} // namespace

QList<QList<RenderedCodeBlock>> fencedCodeBlocks(const QStringList &documents)
{
    static const QRegularExpression block(QStringLiteral(
        R"re(<pre data-sourcepos="(\d+):\d+-\d+:\d+"><code class="language-([^"]*)">(.*?)</code></pre>)re"),
        QRegularExpression::DotMatchesEverythingOption);
    QList<QList<RenderedCodeBlock>> all;
    for (const QString &html :
        cmarkGfm(documents, { QStringLiteral("-e"), QStringLiteral("tasklist"), QStringLiteral("--sourcepos") })) {
        QList<RenderedCodeBlock> blocks;
        for (auto match = block.globalMatch(html); match.hasNext();) {
            const QRegularExpressionMatch found = match.next();
            blocks.append({ found.captured(1).toInt(), decodedReferences(found.captured(2)),
                decodedReferences(found.captured(3)) });
        }
        all.append(blocks);
    }
    return all;
}

const QList<Reader> &readers()
{
    static const QList<Reader> all { Reader::cmarkGfm, Reader::markdownItLinkify, Reader::markdownIt };
    return all;
}

QString readerName(Reader reader)
{
    switch (reader) {
    case Reader::cmarkGfm:
        return QStringLiteral("cmark-gfm");
    case Reader::markdownItLinkify:
        return QStringLiteral("markdown-it (html, linkify)");
    case Reader::markdownIt:
        return QStringLiteral("markdown-it (defaults)");
    }
    return {};
}

QStringList toHtml(const QStringList &documents, Reader reader)
{
    if (reader == Reader::cmarkGfm)
        return cmarkGfm(documents);
    return markdownIt(documents, reader == Reader::markdownItLinkify);
}

} // namespace tandrel::test::ReferenceMarkdown
