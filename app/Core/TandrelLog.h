#pragma once

#include <QString>

// Diagnostics: one line each, prefixed "Tandrel: ", to stderr through Qt's
// logging so journald keeps it.
namespace TandrelLog {
void line(const QString &message);
}
