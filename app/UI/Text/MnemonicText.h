#pragma once

#include <QString>

// Qt reads a lone "&" in menu and button texts as a mnemonic marker; "&&" shows one "&".
namespace MnemonicText {

inline QString literal(const QString &text)
{
    return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace MnemonicText
