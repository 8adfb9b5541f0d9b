#pragma once

#include <QWidget>

// The skill pane while no skill is selected: "Pick a skill".
class SkillsEmptyDetailView : public QWidget
{
    Q_OBJECT

public:
    explicit SkillsEmptyDetailView(QWidget *parent = nullptr);
};
