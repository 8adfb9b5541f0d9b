// libFuzzer target: any bytes another program may write as a window title,
// under each type. Reading never crashes and gives well-formed text without NUL.
#include "Platform/X11Text.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const auto type = static_cast<X11Text::Type>(data[0] % 4);
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    const std::optional<QString> text = X11Text::decode(bytes, type);
    if (!text)
        return 0;
    if (text->isEmpty() || !text->isValidUtf16() || text->contains(QChar(0))) {
        std::fprintf(stderr, "malformed title: %s\n", text->toUtf8().constData());
        std::abort();
    }
    return 0;
}
