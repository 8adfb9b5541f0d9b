#include "UI/Library/SkillSaveSheet.h"

#include "Session/LibraryModel.h"
#include "Session/SkillStore.h"
#include "Session/TandrelError.h"
#include "UI/Library/LibraryStyle.h"
#include "UI/Library/SheetButtons.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

SkillSaveSheet::SkillSaveSheet(const QString &skillFile, SkillOrigin origin, LibraryModel *library,
    std::function<void(const QString &)> onInstalled, QWidget *parent)
    : QDialog(parent)
    , m_skillFile(skillFile)
    , m_origin(std::move(origin))
    , m_library(library)
    , m_onInstalled(std::move(onInstalled))
{
    setWindowTitle(QStringLiteral("Save to Skill Library"));
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(420);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    auto *heading = new QLabel(QStringLiteral("Save to Skill Library"), this);
    LibraryStyle::title2(heading);
    layout->addWidget(heading);
    auto *path = new QLabel(skillFile, this);
    path->setTextFormat(Qt::PlainText);
    path->setWordWrap(true);
    LibraryStyle::monospacedCaption(path);
    LibraryStyle::setTone(path, LibraryStyle::Tone::secondary);
    layout->addWidget(path);

    m_name = new QLineEdit(this);
    m_name->setPlaceholderText(QStringLiteral("Skill name"));
    layout->addWidget(m_name);
    m_overwrite = new QCheckBox(QStringLiteral("Overwrite"), this);
    layout->addWidget(m_overwrite);
    m_error = new QLabel(this);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    LibraryStyle::caption(m_error);
    LibraryStyle::setTone(m_error, LibraryStyle::Tone::red);
    m_error->hide();
    layout->addWidget(m_error);

    SheetButtons buttons = SheetButtons::make(this, QStringLiteral("Save to Library"));
    m_save = buttons.confirm;
    layout->addLayout(buttons.row);
    connect(m_save, &QPushButton::clicked, this, &SkillSaveSheet::save);

    QFile file(skillFile);
    if (file.open(QIODevice::ReadOnly)) {
        m_text = QString::fromUtf8(file.readAll());
        m_readable = true;
        m_name->setText(proposedName(m_text));
    } else {
        m_error->setText(QStringLiteral("Save failed: ") + file.errorString());
        m_error->show();
    }
}

QString SkillSaveSheet::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

QString SkillSaveSheet::proposedName(const QString &text)
{
    if (const auto name = SkillStore::frontmatterValue(QStringLiteral("name"), text)) {
        const QString trimmed = name->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.startsWith(QStringLiteral("# ")) && !line.mid(2).trimmed().isEmpty())
            return line.mid(2).trimmed();
    }
    return QStringLiteral("New Skill");
}

void SkillSaveSheet::save()
{
    if (!m_readable)
        return;
    const QString name = m_name->text().trimmed();
    QString slug = SkillStore::sanitize(name);
    if (slug.isEmpty())
        slug = QStringLiteral("skill");
    try {
        const std::optional<Skill> existing = SkillStore::loadSkill(slug);
        if (existing && !m_overwrite->isChecked()) {
            m_error->setText(QStringLiteral("A skill named '") + name
                + QStringLiteral("' already exists. Tick 'Overwrite' to replace it."));
            m_error->show();
            return;
        }
        Skill skill;
        if (existing)
            skill.metadata = existing->metadata;
        skill.metadata.slug = slug;
        skill.metadata.name = name;
        skill.metadata.description = SkillStore::frontmatterValue(QStringLiteral("description"), m_text)
                                         .value_or(QString())
                                         .trimmed();
        skill.metadata.originSessionId = m_origin.originSessionId();
        skill.metadata.originProjectId = m_origin.originProjectId();
        if (!existing)
            skill.metadata.createdAt = QDateTime::currentDateTimeUtc();
        skill.body = m_text;
        const Skill saved = SkillStore::save(skill);
        if (m_library)
            m_library->reloadSkills();
        const QString reported = saved.metadata.name.isEmpty() ? saved.metadata.slug : saved.metadata.name;
        accept();
        if (m_onInstalled)
            m_onInstalled(reported);
    } catch (const TandrelError &error) {
        m_error->setText(QStringLiteral("Save failed: ") + error.description());
        m_error->show();
    }
}
