#include "UI/Library/DependencyEditorSheet.h"

#include "Model/LibraryModel.h"
#include "UI/Library/LibraryDisplayName.h"
#include "UI/Library/LibraryStyle.h"
#include "UI/Library/SheetButtons.h"
#include "UI/Text/MnemonicText.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

DependencyEditorSheet::DependencyEditorSheet(
    LibraryModel *library, StepRequest request, StepSheetPresenter presenter, QWidget *parent)
    : QDialog(parent)
    , m_library(library)
    , m_request(std::move(request))
{
    setWindowTitle(QStringLiteral("Edit Dependencies"));
    setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    auto *heading = new QLabel(QStringLiteral("Edit Dependencies"), this);
    LibraryStyle::title2(heading);
    layout->addWidget(heading);

    // Only the model's list: a project it does not hold offers nothing.
    const std::optional<Project> project = library->project(m_request.projectID);
    QList<ProjectStep> earlier;
    if (project) {
        earlier = project->earlierSteps(m_request.stepID);
        if (const std::optional<ProjectStep> step = project->step(m_request.stepID)) {
            // Stale ids stay in the set without a toggle; the library drops them on save.
            m_selected = QSet<QString>(step->dependsOn.begin(), step->dependsOn.end());
        }
    }
    if (earlier.isEmpty()) {
        m_empty = new QLabel(emptyTextFor(presenter), this);
        m_empty->setMinimumWidth(380);
        LibraryStyle::setTone(m_empty, LibraryStyle::Tone::secondary);
        layout->addWidget(m_empty);
    } else {
        auto *toggles = new QVBoxLayout;
        toggles->setSpacing(8);
        for (const ProjectStep &step : earlier) {
            auto *toggle = new QCheckBox(MnemonicText::literal(LibraryDisplayName::of(step)), this);
            toggle->setMinimumWidth(380);
            toggle->setChecked(m_selected.contains(step.id));
            const QString id = step.id;
            connect(toggle, &QCheckBox::toggled, this, [this, id](bool on) {
                if (on)
                    m_selected.insert(id);
                else
                    m_selected.remove(id);
            });
            toggles->addWidget(toggle);
            m_toggles.append(toggle);
        }
        layout->addLayout(toggles);
    }

    SheetButtons buttons = SheetButtons::make(this, QStringLiteral("Save"));
    m_save = buttons.confirm;
    layout->addLayout(buttons.row);
    connect(m_save, &QPushButton::clicked, this, [this] {
        const QStringList ids(m_selected.begin(), m_selected.end());
        accept();
        m_library->setDependencies(m_request.projectID, m_request.stepID, ids);
    });
}

QString DependencyEditorSheet::emptyTextFor(StepSheetPresenter presenter)
{
    return presenter == StepSheetPresenter::sidebar
        ? QStringLiteral("This is the first step, so it cannot depend on an earlier step.")
        : QStringLiteral("This step has no earlier steps available.");
}
