#pragma once

#include "UI/Skills/EntryFields.h"

#include <QWidget>

#include <functional>

class QBoxLayout;
class QLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

// The name, description, collection and tags fields of the skill and prompt
// editors. It holds the texts being typed (collection, new tag); the draft
// belongs to the editor, which applies each commit and hands the result back.
class EntryFieldsForm : public QWidget
{
    Q_OBJECT

public:
    EntryFieldsForm(const QString &namePlaceholder, std::function<QStringList()> collectionNames,
        QWidget *parent = nullptr);

    // A new entry opens with the keys on its name, the first thing to give
    // it: once what its creation set going has run, and only if `shown`
    // still gives the form (its editor is the screen showing).
    static void focusNameOnceShown(QObject *context, std::function<EntryFieldsForm *()> shown);

    // Shows the draft; fields the user is typing in keep their text when it already matches.
    void setEntry(const EntryFields &fields);
    void setEnabledForDraft(bool hasDraft);

    QString collectionDraft() const;
    void setCollectionDraft(const QString &text);
    QString newTag() const;
    void setNewTag(const QString &text);

    QLineEdit *nameField() const { return m_name; }
    QLineEdit *descriptionField() const { return m_description; }
    QLineEdit *collectionField() const { return m_collection; }
    QPushButton *pickButton() const { return m_pick; }
    QMenu *pickMenu() const { return m_pickMenu; }
    QLineEdit *tagField() const { return m_tag; }
    QPushButton *addTagButton() const { return m_addTag; }
    // The chips' texts ("#tag"), or "No tags".
    QStringList tagTexts() const;
    // The remove button of a tag's chip.
    QPushButton *removeButton(const QString &tag) const;

    // Collection and tags side by side where both fit, else one above the other.
    bool showsMetadataSideBySide() const;

signals:
    void nameEdited(const QString &text);
    void descriptionEdited(const QString &text);
    void collectionCommitRequested();
    void tagCommitRequested();
    void tagRemoveRequested(const QString &tag);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildPickMenu();
    void rebuildChips(const QStringList &tags);

    std::function<QStringList()> m_collectionNames;
    QLineEdit *m_name;
    QLineEdit *m_description;
    QLineEdit *m_collection;
    QPushButton *m_pick;
    QMenu *m_pickMenu;
    QWidget *m_chips;
    QLayout *m_chipsLayout;
    QBoxLayout *m_metadata;
    QStringList m_shownTags;
    QLineEdit *m_tag;
    QPushButton *m_addTag;
};
