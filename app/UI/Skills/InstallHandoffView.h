#pragma once

#include "Skills/ExternalSkillReview.h"
#include "UI/Skills/InstallPackageSource.h"
#include "UI/Skills/InstallTargetCard.h"

#include <QList>
#include <QWidget>

#include <optional>

class InstallTargetGrid;
class InstallTargetsView;
class LibraryModel;
class QComboBox;
class QLabel;

// Install handoff under the Install Skills header: the Package panel with its
// picker (vault skills, then approved reviews) and a card per agent target
// for the chosen package. The screen owns the selection and the notice; this
// view shows them and reports the user's choice and each copy's confirmation.
class InstallHandoffView : public QWidget
{
    Q_OBJECT

public:
    explicit InstallHandoffView(LibraryModel *library, QWidget *parent = nullptr);

    // Puts a new view in the screen's handoff slot, fed by its reviews and
    // selection and reporting back to them.
    static InstallHandoffView *installInto(InstallTargetsView *screen);

    void setReviews(const QList<ExternalSkillReview> &reviews);
    void setSelectedPackageID(const std::optional<QString> &id);
    const std::optional<QString> &selectedPackageID() const { return m_selectedPackageID; }
    void setOpenActions(const InstallTargetCard::OpenActions &actions);

    QList<InstallPackageSource> packageSources() const;
    std::optional<InstallPackageSource> selectedPackage() const;
    // Re-reads the packages and tests every target folder again.
    void refresh();

    QComboBox *packagePicker() const { return m_picker; }
    QLabel *packagePathLabel() const { return m_packagePath; }
    InstallTargetGrid *targetGrid() const { return m_grid; }
    const QList<InstallTargetCard *> &cards() const { return m_cards; }

signals:
    // The user picked an item; none for "Select a package".
    void packageChosen(const std::optional<QString> &id);
    void noticed(const QString &notice);

protected:
    void showEvent(QShowEvent *event) override;

private:
    LibraryModel *m_library;
    QList<ExternalSkillReview> m_reviews;
    std::optional<QString> m_selectedPackageID;

    QComboBox *m_picker;
    QLabel *m_packagePath;
    InstallTargetGrid *m_grid;
    QList<InstallTargetCard *> m_cards;
};
