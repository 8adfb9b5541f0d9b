#pragma once

#include <QByteArray>
#include <QByteArrayView>

// A package.json's "scripts" as the shell lines npm runs (their pre- and
// post- hooks included), each on the line of the file that holds its name,
// the rest of the lines left empty; nothing where the file is no JSON object.
namespace PackageScripts {

QByteArray lines(QByteArrayView json);

} // namespace PackageScripts
