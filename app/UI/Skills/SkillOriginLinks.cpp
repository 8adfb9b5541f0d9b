#include "UI/Skills/SkillOriginLinks.h"

#include "Library/SessionStore.h"
#include "Library/SkillMetadata.h"
#include "Model/LibraryModel.h"
#include "UI/Library/LibraryStyle.h"
#include "UI/Text/MnemonicText.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SkillOriginLinks::SkillOriginLinks(LibraryModel *library, QWidget *parent)
    : QWidget(parent)
    , m_library(library)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(4);
}

void SkillOriginLinks::clear()
{
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
}

void SkillOriginLinks::showOrigin(const SkillMetadata &metadata)
{
    clear();
    setVisible(metadata.originSessionId || metadata.originProjectId);
    if (isHidden())
        return;
    auto *heading = new QLabel(QStringLiteral("Origin"), this);
    LibraryStyle::caption(heading);
    LibraryStyle::setTone(heading, LibraryStyle::Tone::secondary);
    m_layout->addWidget(heading);
    const auto link = [this](const QString &text, const LibrarySelection &target) {
        auto *button = new QPushButton(MnemonicText::literal(text), this);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(
            QStringLiteral("QPushButton { color: palette(link); text-align: left; border: none; }"));
        connect(button, &QPushButton::clicked, this, [this, target] { m_library->navigate(target); });
        m_layout->addWidget(button, 0, Qt::AlignLeft);
    };
    if (metadata.originProjectId) {
        if (const std::optional<Project> project = m_library->project(*metadata.originProjectId))
            link(QStringLiteral("Project: ") + (project->name.isEmpty() ? project->id : project->name),
                LibrarySelection::project(*metadata.originProjectId));
    }
    if (metadata.originSessionId) {
        const QString &id = *metadata.originSessionId;
        bool known = false;
        for (const Session &session : m_library->sessions())
            known = known || session.id == id;
        if (!known && !id.isEmpty() && !id.contains(QLatin1Char('/')))
            known = QFileInfo(QDir(SessionStore::sessionsRoot()).filePath(id)).isDir();
        if (known) {
            const Session session = m_library->session(id);
            link(QStringLiteral("Session: ")
                    + (session.name && !session.name->isEmpty() ? *session.name : session.id),
                LibrarySelection::session(id));
        }
    }
}

QStringList SkillOriginLinks::texts() const
{
    QStringList texts;
    if (isHidden())
        return texts;
    for (int index = 0; index < m_layout->count(); ++index) {
        if (auto *button = qobject_cast<QPushButton *>(m_layout->itemAt(index)->widget()))
            texts.append(button->text());
        else if (auto *label = qobject_cast<QLabel *>(m_layout->itemAt(index)->widget()))
            texts.append(label->text());
    }
    return texts;
}
