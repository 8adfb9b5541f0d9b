#pragma once

#include <QString>

// A path as screens and messages show it: below the home folder it starts with
// "~/", as a shell reads it back; anywhere else it is shown whole.
namespace HomePathText {
QString shown(const QString &path);
}
