#include "UI/Skills/SkillInstallSheet.h"

#include "UI/Access/StatusLine.h"

#include "Core/TandrelError.h"
#include "Install/SkillInstaller.h"
#include "Library/SkillStore.h"
#include "Model/LibraryModel.h"
#include "Model/LibrarySkills.h"
#include "UI/Editors/DesktopReveal.h"
#include "UI/Library/LibraryStyle.h"
#include "UI/Library/SheetButtons.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QVBoxLayout>

#include <variant>

namespace {

// The SKILL.md as UTF-8 text, or the reason it cannot be read.
std::variant<QString, QString> readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::variant<QString, QString>(std::in_place_index<1>, file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::variant<QString, QString>(std::in_place_index<1>, file.errorString());
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::variant<QString, QString>(
            std::in_place_index<1>, QStringLiteral("The file is not UTF-8 text."));
    return std::variant<QString, QString>(std::in_place_index<0>, text);
}

} // namespace

SkillInstallSheet::SkillInstallSheet(const QString &skillFile, SkillOrigin origin, LibraryModel *library,
    std::function<void(const QString &)> onInstalled, QWidget *parent)
    : QDialog(parent)
    , m_skillFile(skillFile)
    , m_origin(std::move(origin))
    , m_library(library)
    , m_onInstalled(std::move(onInstalled))
    , m_reveal(DesktopReveal::reveal)
{
    setWindowTitle(QStringLiteral("Save to Skill Library"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(560, 440);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    auto *heading = new QLabel(QStringLiteral("Save to Skill Library"), this);
    LibraryStyle::title2(heading);
    layout->addWidget(heading);
    m_error = new StatusLine(this, false);
    LibraryStyle::callout(m_error);
    layout->addWidget(m_error);

    auto *nameRow = new QHBoxLayout;
    auto *nameLabel = new QLabel(QStringLiteral("Name (folder):"), this);
    nameRow->addWidget(nameLabel);
    m_name = new QLineEdit(this);
    nameLabel->setBuddy(m_name);
    m_name->setPlaceholderText(QStringLiteral("my-new-skill"));
    m_name->setMinimumWidth(240);
    nameRow->addWidget(m_name, 1);
    layout->addLayout(nameRow);

    m_vaultPath = new QLabel(this);
    m_vaultPath->setTextFormat(Qt::PlainText);
    LibraryStyle::caption(m_vaultPath);
    LibraryStyle::setTone(m_vaultPath, LibraryStyle::Tone::secondary);
    layout->addWidget(m_vaultPath);
    auto *note
        = new QLabel(QStringLiteral("Saved skills stay in the Tandrel vault. Use Install Skills when you "
                                    "want to copy a package path or manual install command."),
            this);
    note->setWordWrap(true);
    LibraryStyle::caption(note);
    LibraryStyle::setTone(note, LibraryStyle::Tone::secondary);
    layout->addWidget(note);
    m_overwrite = new QCheckBox(QStringLiteral("Overwrite existing skill with this name"), this);
    m_overwrite->hide();
    layout->addWidget(m_overwrite);
    layout->addWidget(LibraryStyle::divider(this));

    m_preview = new QPlainTextEdit(this);
    m_preview->setAccessibleName(QStringLiteral("SKILL.md text"));
    m_preview->setReadOnly(true);
    m_preview->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_preview->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_preview->setMinimumHeight(240);
    m_preview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(m_preview, 1);

    SheetButtons buttons = SheetButtons::make(this, QStringLiteral("Save to Library"));
    m_revealButton = new QPushButton(QStringLiteral("Reveal in Files"), this);
    m_revealButton->setAutoDefault(false);
    buttons.row->insertWidget(2, m_revealButton);
    m_save = buttons.confirm;
    layout->addLayout(buttons.row);

    connect(m_name, &QLineEdit::textChanged, this, [this] {
        recheckExisting();
        refreshControls();
    });
    connect(m_overwrite, &QCheckBox::toggled, this, &SkillInstallSheet::refreshControls);
    connect(m_revealButton, &QPushButton::clicked, this, [this] {
        if (m_reveal)
            m_reveal(m_skillFile);
    });
    connect(m_save, &QPushButton::clicked, this, &SkillInstallSheet::install);
    load();
    refreshControls();
}

QString SkillInstallSheet::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

QString SkillInstallSheet::vaultPathText() const
{
    return m_vaultPath->text();
}

QString SkillInstallSheet::previewText() const
{
    return m_preview->toPlainText();
}

bool SkillInstallSheet::overwriteShown() const
{
    return !m_overwrite->isHidden();
}

void SkillInstallSheet::fail(const QString &message)
{
    m_error->report(message, StatusLine::Kind::error);
}

void SkillInstallSheet::load()
{
    const auto read = readText(m_skillFile);
    if (read.index() == 1) {
        fail(QStringLiteral("Couldn't read SKILL.md: ") + std::get<1>(read));
        return;
    }
    m_contents = std::get<0>(read);
    m_preview->setPlainText(m_contents);
    // Setting the name runs the existing-skill check through textChanged.
    const QString proposed = SkillInstaller::proposedName(m_contents, QDateTime::currentDateTimeUtc());
    if (proposed == m_name->text())
        recheckExisting();
    m_name->setText(proposed);
}

void SkillInstallSheet::recheckExisting()
{
    // A name without a slug hides the box but keeps its tick.
    if (SkillStore::sanitize(m_name->text()).isEmpty()) {
        m_existingSlug.reset();
        return;
    }
    m_existingSlug = SkillInstaller::existingSlug(m_name->text(), LibrarySkills::readIndex());
    if (!m_existingSlug)
        m_overwrite->setChecked(false);
}

void SkillInstallSheet::refreshControls()
{
    m_vaultPath->setText(SkillInstaller::vaultPathLine(m_name->text()));
    m_overwrite->setVisible(m_existingSlug.has_value());
    m_save->setEnabled(!m_name->text().isEmpty() && !(m_existingSlug && !m_overwrite->isChecked()));
}

void SkillInstallSheet::install()
{
    if (!m_save->isEnabled())
        return;
    Skill skill;
    try {
        skill = SkillInstaller::skillToSave(m_name->text(), m_contents, m_origin, m_overwrite->isChecked(),
            LibrarySkills::readIndex(), QDateTime::currentDateTimeUtc());
    } catch (const TandrelError &error) {
        fail(SkillInstaller::failureMessage(error));
        return;
    }
    if (!m_library->saveSkill(skill, false)) {
        // The library words it as its own operation; the sheet names the save.
        QString reason = m_library->lastErrorText();
        const QString prefix = QStringLiteral("Couldn't save skill: ");
        if (reason.startsWith(prefix))
            reason = reason.mid(prefix.size());
        fail(QStringLiteral("Save failed: ") + reason);
        return;
    }
    const std::optional<Skill> saved = m_library->skill(skill.metadata.slug);
    if (!saved)
        return;
    const QString reported = saved->metadata.name.isEmpty() ? saved->metadata.slug : saved->metadata.name;
    if (m_onInstalled)
        m_onInstalled(reported);
    accept();
}
