#pragma once

#include <QWidget>

class CaptureCoordinator;
class RecordButton;

// The Skill Creator screen: a narrated workflow recording that belongs to no
// project step, as the source material for a skill.
class SkillCreatorView : public QWidget
{
    Q_OBJECT

public:
    SkillCreatorView(CaptureCoordinator *coordinator, QWidget *parent = nullptr);

    RecordButton *recordButton() const { return m_record; }

private:
    RecordButton *m_record;
};
