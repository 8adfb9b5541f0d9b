#pragma once

#include <QString>

// The capture session that browser frames are admitted for: what the companion
// needs of it (its id to compare, its folder to write evidence into).
struct BrowserEvidenceSession
{
    QString id;
    QString folder;

    bool operator==(const BrowserEvidenceSession &) const = default;
};
