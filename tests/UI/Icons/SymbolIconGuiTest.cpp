#include "UI/Icons/SymbolIcon.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

// On a desktop without an icon theme every symbol the UI names must still be told
// apart: each has its own bundled drawing, never the shared fallback ring.
namespace {

// Symbol names as the UI's sources spell them, e.g. "doc.text.fill".
QSet<QString> symbolsNamedInSources()
{
    const QRegularExpression call(
        QStringLiteral(R"re((?:icon|Icon|symbol|Symbol)\w*\(QStringLiteral\("([a-z0-9.]+)"\))re"));
    QSet<QString> symbols;
    QDirIterator files(QStringLiteral(TANDREL_TEST_FIXTURES "/../../app"), { QStringLiteral("*.cpp") },
        QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = call.globalMatch(text); match.hasNext();)
            symbols.insert(match.next().captured(1));
    }
    return symbols;
}

} // namespace

TEST(SymbolIconGuiTest, EverySymbolTheUINamesHasItsOwnBundledDrawing)
{
    QIcon::setThemeSearchPaths({});
    QIcon::setThemeName(QString());
    QIcon::setFallbackThemeName(QString());
    const QSet<QString> symbols = symbolsNamedInSources();
    ASSERT_GT(symbols.size(), 20);
    QHash<QByteArray, QString> byPixels;
    for (const QString &symbol : symbols) {
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/icons/") + symbol + QStringLiteral(".svg")))
            << symbol.toStdString();
        const QImage image = SymbolIcon::icon(symbol).pixmap(24, 24).toImage();
        ASSERT_FALSE(image.isNull()) << symbol.toStdString();
        const QByteArray pixels(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes());
        const QString previous = byPixels.value(pixels);
        EXPECT_TRUE(previous.isEmpty()) << symbol.toStdString() << " draws like " << previous.toStdString();
        byPixels.insert(pixels, symbol);
    }
}
