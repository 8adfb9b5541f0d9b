#pragma once

#include <functional>

class NameSheet;
class QString;
class QWidget;

// The sheet a list screen opens for "New Collection": asks for the name, starting
// from "Untitled Collection", and hands it to `create` on Save.
namespace NewCollectionSheet {

NameSheet *open(const QString &title, const std::function<void(const QString &)> &create, QWidget *screen);

} // namespace NewCollectionSheet
