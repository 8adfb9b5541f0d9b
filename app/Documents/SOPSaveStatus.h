#pragma once

#include <QMetaType>
#include <QString>

// What the SOP editor's header says about saving.
struct SOPSaveStatus
{
    enum class Kind {
        saved, // the document on screen is the one in sop.json
        saving, // an edit waits for its save, or a save runs
        error, // the last load, save or restore failed; message says why
    };

    Kind kind = Kind::saved;
    QString message;

    static SOPSaveStatus saved() { return {}; }
    static SOPSaveStatus saving() { return { Kind::saving, {} }; }
    static SOPSaveStatus error(QString message) { return { Kind::error, std::move(message) }; }

    bool isSaving() const { return kind == Kind::saving; }
    bool isError() const { return kind == Kind::error; }

    bool operator==(const SOPSaveStatus &) const = default;
};

Q_DECLARE_METATYPE(SOPSaveStatus)
