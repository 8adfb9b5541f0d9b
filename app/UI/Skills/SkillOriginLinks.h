#pragma once

#include <QStringList>
#include <QWidget>

class LibraryModel;
class QVBoxLayout;
struct SkillMetadata;

// "Origin" under a skill: links to the project and the session it was made
// from, each shown only while that project or session still exists; hidden
// when the skill names neither.
class SkillOriginLinks : public QWidget
{
    Q_OBJECT

public:
    explicit SkillOriginLinks(LibraryModel *library, QWidget *parent = nullptr);

    void showOrigin(const SkillMetadata &metadata);
    // The heading and the links as shown; empty while hidden.
    QStringList texts() const;

private:
    void clear();

    LibraryModel *m_library;
    QVBoxLayout *m_layout;
};
