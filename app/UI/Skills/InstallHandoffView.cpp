#include "UI/Skills/InstallHandoffView.h"

#include "Model/LibraryModel.h"
#include "Skills/InstallInstructionBuilder.h"
#include "UI/Editors/DesktopReveal.h"
#include "UI/Library/LibraryStyle.h"
#include "UI/Skills/InstallPackageSources.h"
#include "UI/Skills/InstallTargetGrid.h"
#include "UI/Skills/InstallTargetsView.h"
#include "UI/Skills/TintedPanel.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

InstallHandoffView::InstallHandoffView(LibraryModel *library, QWidget *parent)
    : QWidget(parent)
    , m_library(library)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);

    auto *panel = new TintedPanel(this);
    auto *panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(0, 0, 0, 0);
    panelColumn->setSpacing(8);
    auto *heading = new QLabel(QStringLiteral("Package"), panel);
    LibraryStyle::headline(heading);
    m_picker = new QComboBox(panel);
    m_picker->setAccessibleName(QStringLiteral("Package"));
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_packagePath = new QLabel(panel);
    m_packagePath->setTextFormat(Qt::PlainText);
    m_packagePath->setWordWrap(true);
    LibraryStyle::caption(m_packagePath);
    LibraryStyle::setTone(m_packagePath, LibraryStyle::Tone::secondary);
    panelColumn->addWidget(heading);
    panelColumn->addWidget(m_picker, 0, Qt::AlignLeft);
    panelColumn->addWidget(m_packagePath);
    column->addWidget(panel);

    m_grid = new InstallTargetGrid(this);
    const InstallTargetCard::OpenActions actions { [](const QString &path) { DesktopReveal::reveal(path); },
        [](const QUrl &url) { QDesktopServices::openUrl(url); } };
    for (const InstallTargetDefinition &target : InstallInstructionBuilder::knownTargets(QDir::homePath())) {
        auto *card = new InstallTargetCard(target, actions, m_grid);
        m_grid->addCard(card);
        m_cards.append(card);
        connect(card, &InstallTargetCard::noticed, this, [this](const QString &notice) {
            emit noticed(notice);
            // A copy is a good moment to look at the folders again.
            refresh();
        });
    }
    column->addWidget(m_grid);

    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        const QString id = m_picker->itemData(index).toString();
        emit packageChosen(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
    });
    if (m_library)
        connect(m_library, &LibraryModel::skillsChanged, this, &InstallHandoffView::refresh);
    refresh();
}

InstallHandoffView *InstallHandoffView::installInto(InstallTargetsView *screen)
{
    auto *view = new InstallHandoffView(screen->library());
    screen->installHandoffSlot()->addWidget(view);
    QPointer<InstallTargetsView> target(screen);
    connect(screen, &InstallTargetsView::reviewsChanged, view, [view, target] {
        if (target)
            view->setReviews(target->reviews());
    });
    connect(screen, &InstallTargetsView::selectedPackageIDChanged, view, [view, target] {
        if (target)
            view->setSelectedPackageID(target->selectedPackageID());
    });
    connect(view, &InstallHandoffView::packageChosen, screen, &InstallTargetsView::setSelectedPackageID);
    connect(view, &InstallHandoffView::noticed, screen, &InstallTargetsView::setNotice);
    return view;
}

void InstallHandoffView::setReviews(const QList<ExternalSkillReview> &reviews)
{
    m_reviews = reviews;
    refresh();
}

void InstallHandoffView::setSelectedPackageID(const std::optional<QString> &id)
{
    m_selectedPackageID = id;
    refresh();
}

void InstallHandoffView::setOpenActions(const InstallTargetCard::OpenActions &actions)
{
    for (InstallTargetCard *card : m_cards)
        card->setOpenActions(actions);
}

QList<InstallPackageSource> InstallHandoffView::packageSources() const
{
    return InstallPackageSources::packageSources(
        m_library ? m_library->visibleSkills() : QList<Skill>(), m_reviews);
}

std::optional<InstallPackageSource> InstallHandoffView::selectedPackage() const
{
    return InstallPackageSources::selectedPackage(packageSources(), m_selectedPackageID);
}

void InstallHandoffView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
}

void InstallHandoffView::refresh()
{
    const QList<InstallPackageSource> sources = packageSources();
    const std::optional<InstallPackageSource> selected
        = InstallPackageSources::selectedPackage(sources, m_selectedPackageID);
    {
        QSignalBlocker block(m_picker);
        m_picker->clear();
        m_picker->addItem(QStringLiteral("Select a package"), QString());
        for (const InstallPackageSource &source : sources)
            m_picker->addItem(source.title, source.id);
        m_picker->setCurrentIndex(selected ? m_picker->findData(selected->id) : 0);
    }
    m_packagePath->setText(selected
            ? selected->packageURL
            : QStringLiteral("Choose a Tandrel skill or approved reviewed repo before "
                             "copying install commands."));
    m_packagePath->setTextInteractionFlags(selected ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
    for (InstallTargetCard *card : m_cards)
        card->setPackage(selected);
}
