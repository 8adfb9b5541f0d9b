#pragma once

#include <QMetaType>

// Which pane the SOP editor shows beside its step list.
enum class SOPEditorMode { edit, preview };

Q_DECLARE_METATYPE(SOPEditorMode)
