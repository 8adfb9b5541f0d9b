#include "UI/Companion/BrowserCompanionInstallSheet.h"

#include "Browser/ChromeNativeHostInstaller.h"
#include "Core/TandrelError.h"
#include "UI/Access/AccessibleKind.h"
#include "UI/Access/Announcer.h"
#include "UI/Companion/StatusColors.h"
#include "UI/Companion/StatusDot.h"
#include "UI/Editors/DesktopReveal.h"
#include "UI/Icons/SymbolIcon.h"
#include "UI/Library/LibraryStyle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <variant>

namespace {

// A finished pass: what it wrote, or the error's description.
using PassOutcome = std::variant<ChromeNativeHostInstallResult, QString>;

QString names(const std::vector<ChromeNativeHostBrowser> &browsers)
{
    QStringList result;
    for (const ChromeNativeHostBrowser browser : browsers)
        result << ChromeNativeHostBrowsers::displayName(browser);
    return result.join(QStringLiteral(", "));
}

void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

} // namespace

BrowserCompanionInstallSheet::BrowserCompanionInstallSheet(QWidget *parent, HostLocator hostLocator)
    : QDialog(parent)
    , m_hostLocator(hostLocator ? std::move(hostLocator)
                                : HostLocator([] { return ChromeNativeHostInstaller::bundledHostPath(); }))
    , m_locateExtension([] { return extensionFolder(QCoreApplication::applicationDirPath()); })
    , m_revealFolder([](const QString &folder) { DesktopReveal::reveal(folder); })
{
    setWindowTitle(QStringLiteral("Install Browser Companion Helper"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(460);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *globe = new QLabel(this);
    AccessibleKind::hideDecoration(globe);
    globe->setPixmap(LibraryStyle::symbolPixmap(QStringLiteral("globe.americas"), 24));
    auto *title = new QLabel(QStringLiteral("Install Browser Companion Helper"), this);
    LibraryStyle::headline(title);
    header->addWidget(globe);
    header->addWidget(title, 1);
    column->addLayout(header);

    auto *explanation = new QLabel(this);
    explanation->setTextFormat(Qt::MarkdownText);
    explanation->setText(
        QStringLiteral("Tandrel will register `tandrel-native-host` with Chrome (and other "
                       "Chromium browsers that are installed) so the side panel can connect."));
    AccessibleKind::nameAsShown(explanation);
    explanation->setWordWrap(true);
    LibraryStyle::callout(explanation);
    LibraryStyle::setTone(explanation, LibraryStyle::Tone::secondary);
    column->addWidget(explanation);

    auto *idGroup = new QVBoxLayout;
    idGroup->setSpacing(6);
    auto *idLabel = new QLabel(QStringLiteral("Chrome Extension ID"), this);
    m_idField = new QLineEdit(this);
    m_idField->setPlaceholderText(QStringLiteral("32-character ID from chrome://extensions"));
    const QVariant saved = QSettings().value(QLatin1String(ChromeNativeHostInstaller::extensionIDKey));
    m_idField->setText(saved.typeId() == QMetaType::QString
            ? saved.toString()
            : QString::fromLatin1(ChromeNativeHostInstaller::defaultExtensionID));
    idLabel->setBuddy(m_idField);
    auto *hint
        = new QLabel(QStringLiteral("The internal load-unpacked extension is pre-filled. If Chrome Web "
                                    "Store or chrome://extensions shows a different ID, paste that ID "
                                    "here and install again."),
            this);
    hint->setWordWrap(true);
    LibraryStyle::caption(hint);
    LibraryStyle::setTone(hint, LibraryStyle::Tone::secondary);
    m_idProblem = new QLabel(this);
    m_idProblem->setTextFormat(Qt::PlainText);
    m_idProblem->setWordWrap(true);
    LibraryStyle::caption(m_idProblem);
    LibraryStyle::setTone(m_idProblem, LibraryStyle::Tone::red);
    m_idProblem->hide();
    idGroup->addWidget(idLabel);
    idGroup->addWidget(m_idField);
    idGroup->addWidget(m_idProblem);
    idGroup->addWidget(hint);
    column->addLayout(idGroup);

    m_statusArea = new QWidget(this);
    auto *statusLayout = new QVBoxLayout(m_statusArea);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_statusArea);

    m_detailLabel = new QLabel(this);
    m_detailLabel->setTextFormat(Qt::PlainText);
    m_detailLabel->setWordWrap(true);
    m_detailLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LibraryStyle::caption(m_detailLabel);
    LibraryStyle::setTone(m_detailLabel, LibraryStyle::Tone::secondary);
    column->addWidget(m_detailLabel);

    auto *buttons = new QHBoxLayout;
    m_reveal = new QPushButton(QStringLiteral("Reveal Extension Folder"), this);
    m_reveal->setAutoDefault(false);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setAutoDefault(false);
    m_primary = new QPushButton(QStringLiteral("Install"), this);
    m_primary->setDefault(true);
    buttons->addWidget(m_reveal);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_primary);
    column->addLayout(buttons);
    m_revealNote = new QLabel(this);
    m_revealNote->setTextFormat(Qt::PlainText);
    m_revealNote->setWordWrap(true);
    m_revealNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LibraryStyle::caption(m_revealNote);
    LibraryStyle::setTone(m_revealNote, LibraryStyle::Tone::secondary);
    m_revealNote->hide();
    column->addWidget(m_revealNote);
    m_announcer = new Announcer(this);

    connect(m_reveal, &QPushButton::clicked, this, &BrowserCompanionInstallSheet::revealExtensionFolder);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_primary, &QPushButton::clicked, this, &BrowserCompanionInstallSheet::performAction);
    connect(m_idField, &QLineEdit::textChanged, this, &BrowserCompanionInstallSheet::render);
    // Return in the field with Install out of use says why, where it would otherwise do nothing.
    connect(m_idField, &QLineEdit::returnPressed, this, [this] {
        if (!m_idProblem->text().isEmpty())
            m_announcer->announce(m_idProblem->text());
    });
    render();
}

QString BrowserCompanionInstallSheet::summarize(
    const std::vector<ChromeNativeHostBrowser> &written, const std::vector<ChromeNativeHostBrowser> &skipped)
{
    QStringList lines;
    if (!written.empty())
        lines << QStringLiteral("Wrote manifest for: ") + names(written);
    if (!skipped.empty())
        lines << QStringLiteral("Skipped (not installed): ") + names(skipped);
    return lines.join(QLatin1Char('\n'));
}

QString BrowserCompanionInstallSheet::installedExtensionFolder(const QString &applicationDir)
{
    return QDir::cleanPath(
        QDir(applicationDir)
            .absoluteFilePath(QStringLiteral("../share/tandrel/BrowserExtension/tandrel-chrome")));
}

std::optional<QString> BrowserCompanionInstallSheet::extensionFolder(const QString &applicationDir)
{
    // An empty or half-removed folder is no extension a browser could load.
    const QString candidates[] = {
        installedExtensionFolder(applicationDir),
        QDir(applicationDir).absoluteFilePath(QStringLiteral("Resources/BrowserExtension/tandrel-chrome")),
    };
    for (const QString &folder : candidates) {
        if (QFileInfo(folder).isDir()
            && QFileInfo(QDir(folder).filePath(QStringLiteral("manifest.json"))).isFile())
            return folder;
    }
    return std::nullopt;
}

void BrowserCompanionInstallSheet::setExtensionReveal(ExtensionLocator locate, FolderRevealer reveal)
{
    m_locateExtension = std::move(locate);
    m_revealFolder = std::move(reveal);
}

void BrowserCompanionInstallSheet::revealExtensionFolder()
{
    if (const std::optional<QString> folder = m_locateExtension()) {
        m_revealNote->hide();
        m_revealFolder(*folder);
    } else {
        m_revealNote->setText(QString::fromLatin1(noExtensionMessage)
                                  .arg(installedExtensionFolder(QCoreApplication::applicationDirPath())));
        m_revealNote->show();
    }
    fitHeight();
}

void BrowserCompanionInstallSheet::performAction()
{
    using Kind = BrowserCompanionInstallStatus::Kind;
    if (m_status.kind == Kind::ok) {
        accept();
        return;
    }
    if (m_status.kind == Kind::working)
        return;
    const QString typed = m_idField->text();
    if (!ChromeNativeHostInstaller::isValidExtensionID(typed)) {
        setStatus(BrowserCompanionInstallStatus::failed(QString::fromLatin1(idMessage)));
        return;
    }
    const QString home = ChromeNativeHostInstaller::userHomeDirectory();
    const std::optional<QString> host = m_hostLocator();
    // From an AppImage the host is copied out of the mount first; only a failed
    // copy stops here, before anything is saved.
    const std::optional<QString> registrable
        = host ? ChromeNativeHostInstaller::registrableHostPath(*host, home) : std::nullopt;
    if (host && !registrable) {
        setStatus(BrowserCompanionInstallStatus::failed(QString::fromLatin1(translocatedMessage)));
        return;
    }

    QSettings().setValue(QLatin1String(ChromeNativeHostInstaller::extensionIDKey), typed);
    m_detail.clear();
    m_focusBackToPrimary = m_primary->hasFocus();
    setStatus(BrowserCompanionInstallStatus::working());
    if (!registrable) {
        setStatus(BrowserCompanionInstallStatus::failed(QString::fromLatin1(hostMissingMessage)));
        return;
    }

    // The id as pressed: what the user types while the pass runs is not the id it writes.
    const QString extensionID = typed.trimmed();
    const QString hostPath = *registrable;
    QFuture<PassOutcome> pass = QtConcurrent::run([hostPath, extensionID, home]() -> PassOutcome {
        try {
            return ChromeNativeHostInstaller::writeManifests(hostPath, extensionID, home);
        } catch (const TandrelError &error) {
            return error.description();
        }
    });
    // Bound to the sheet: a sheet closed and gone meanwhile takes no result.
    pass.then(this, [this, hostPath](const PassOutcome &outcome) {
        if (const auto *result = std::get_if<ChromeNativeHostInstallResult>(&outcome)) {
            m_detail = QStringLiteral("Host binary: ") + hostPath;
            setStatus(BrowserCompanionInstallStatus::ok(result->written, result->skipped));
        } else {
            setStatus(BrowserCompanionInstallStatus::failed(std::get<QString>(outcome)));
        }
    });
}

void BrowserCompanionInstallSheet::setStatus(BrowserCompanionInstallStatus status)
{
    m_status = std::move(status);
    render();
    using Kind = BrowserCompanionInstallStatus::Kind;
    if (m_status.kind == Kind::ok || m_status.kind == Kind::failed) {
        if (std::exchange(m_focusBackToPrimary, false) && m_primary->isEnabled() && isVisible())
            m_primary->setFocus(Qt::OtherFocusReason);
        // The result is heard where the focus is, not only shown above the buttons.
        const QString result = m_status.kind == Kind::ok
            ? QStringLiteral("Installed. ") + summarize(m_status.written, m_status.skipped)
            : QStringLiteral("Install failed: ") + m_status.message;
        m_announcer->announce(QString(result).replace(QLatin1Char('\n'), QStringLiteral(". ")));
    }
    emit statusChanged();
}

QWidget *BrowserCompanionInstallSheet::statusBlock(
    const QColor &color, const QString &title, const QString &body)
{
    auto *block = new QWidget(m_statusArea);
    auto *row = new QHBoxLayout(block);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *dot = new StatusDot(color, 8, block);
    dot->setContentsMargins(0, 6, 0, 0);
    row->addWidget(dot, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLabel = new QLabel(title, block);
    titleLabel->setTextFormat(Qt::PlainText);
    QFont font = titleLabel->font();
    font.setWeight(QFont::DemiBold);
    titleLabel->setFont(font);
    auto *bodyLabel = new QLabel(body, block);
    bodyLabel->setObjectName(QStringLiteral("statusBody"));
    bodyLabel->setTextFormat(Qt::PlainText);
    bodyLabel->setWordWrap(true);
    bodyLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LibraryStyle::caption(bodyLabel);
    LibraryStyle::setTone(bodyLabel, LibraryStyle::Tone::secondary);
    texts->addWidget(titleLabel);
    texts->addWidget(bodyLabel);
    row->addLayout(texts, 1);
    return block;
}

void BrowserCompanionInstallSheet::render()
{
    using Kind = BrowserCompanionInstallStatus::Kind;
    QLayout *area = m_statusArea->layout();
    clearLayout(area);
    switch (m_status.kind) {
    case Kind::idle:
        break;
    case Kind::working: {
        auto *row = new QWidget(m_statusArea);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *spinner = new QProgressBar(row);
        spinner->setRange(0, 0);
        spinner->setMaximumWidth(120);
        layout->addWidget(spinner);
        layout->addWidget(new QLabel(QStringLiteral("Installing…"), row), 1);
        area->addWidget(row);
        break;
    }
    case Kind::ok:
        area->addWidget(statusBlock(StatusColors::green(), QStringLiteral("Installed"),
            summarize(m_status.written, m_status.skipped)));
        break;
    case Kind::failed:
        area->addWidget(statusBlock(StatusColors::red(), QStringLiteral("Install failed"), m_status.message));
        break;
    }
    m_statusArea->setVisible(m_status.kind != Kind::idle);
    m_detailLabel->setText(m_detail);
    m_detailLabel->setVisible(!m_detail.isEmpty());

    m_primary->setText(m_status.kind == Kind::ok ? QStringLiteral("Done") : QStringLiteral("Install"));
    bool enabled = true;
    if (m_status.kind == Kind::working)
        enabled = false;
    else if (m_status.kind != Kind::ok)
        enabled = ChromeNativeHostInstaller::isValidExtensionID(m_idField->text());
    // Disabled while it holds the keys, the button would hand them to the next
    // control (Cancel): a reader announces it, and a second Space cancels. The
    // keys rest nowhere until the result gives them back.
    if (!enabled && m_status.kind == Kind::working && m_primary->hasFocus())
        m_primary->clearFocus();
    m_primary->setEnabled(enabled);
    const bool badID = m_status.kind != Kind::working && m_status.kind != Kind::ok
        && !ChromeNativeHostInstaller::isValidExtensionID(m_idField->text());
    const QString problem = badID
        ? QStringLiteral("Install is off: an extension ID is 32 letters, each from a to p, as chrome://extensions "
                         "shows it.")
        : QString();
    if (problem != m_idProblem->text()) {
        m_idProblem->setText(problem);
        m_idProblem->setVisible(badID);
        // Heard with the field, as the reason it cannot be installed yet.
        m_idField->setAccessibleDescription(problem);
    }
    fitHeight();
    // New status widgets settle their sizes one event-loop turn later.
    QTimer::singleShot(0, this, &BrowserCompanionInstallSheet::fitHeight);
}

void BrowserCompanionInstallSheet::fitHeight()
{
    // Wrapped labels make the height depend on the width, which a top-level
    // window does not follow by itself: grow or shrink to what the content needs.
    QLayout *column = layout();
    column->activate();
    const int needed = std::max(column->totalSizeHint().height(),
        column->hasHeightForWidth() ? column->totalHeightForWidth(width()) : 0);
    setMinimumHeight(needed);
    resize(width(), needed);
}
