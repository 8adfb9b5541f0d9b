#include "UI/Shell/InstallationView.h"

#include "Install/AppInstallation.h"
#include "UI/Access/AccessibleKind.h"
#include "UI/Icons/SymbolIcon.h"
#include "UI/Shell/AppDragIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

InstallationView::InstallationView(QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QHBoxLayout(this);
    auto *box = new QWidget(this);
    box->setMaximumWidth(680);
    outer->addWidget(box, 0, Qt::AlignCenter);

    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(48, 48, 48, 48);
    column->setSpacing(24);
    column->setAlignment(Qt::AlignHCenter);

    auto *icons = new QHBoxLayout;
    icons->setSpacing(36);
    icons->addWidget(new AppDragIcon(box));
    auto *arrow = new QLabel(box);
    AccessibleKind::hideDecoration(arrow);
    arrow->setPixmap(SymbolIcon::icon(QStringLiteral("arrow.right")).pixmap(32, 32));
    icons->addWidget(arrow);
    auto *folder = new QLabel(box);
    AccessibleKind::hideDecoration(folder);
    folder->setPixmap(SymbolIcon::icon(QStringLiteral("folder.fill")).pixmap(64, 64));
    icons->addWidget(folder);
    column->addLayout(icons);
    column->setAlignment(icons, Qt::AlignHCenter);

    auto *title = new QLabel(QStringLiteral("First, move Tandrel to Applications"), box);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);

    auto *explanation
        = new QLabel(QStringLiteral("Quit Tandrel, then drag Tandrel.AppImage into Applications in "
                                    "Files. Open the installed copy to set up permissions and your "
                                    "browser connection."),
            box);
    explanation->setWordWrap(true);
    explanation->setAlignment(Qt::AlignCenter);
    explanation->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(explanation);

    auto *buttons = new QHBoxLayout;
    m_reveal = new QPushButton(QString::fromLatin1(AppInstallation::revealInFilesTitle), box);
    m_quit = new QPushButton(QStringLiteral("Quit Tandrel"), box);
    buttons->addStretch(1);
    buttons->addWidget(m_reveal);
    buttons->addWidget(m_quit);
    buttons->addStretch(1);
    column->addLayout(buttons);
    connect(m_reveal, &QPushButton::clicked, this, &InstallationView::revealRequested);
    connect(m_quit, &QPushButton::clicked, this, &InstallationView::quitRequested);

    auto *footnote = new QLabel(
        QStringLiteral("Installing first keeps permissions and the browser helper tied to a stable app "
                       "location."),
        box);
    footnote->setWordWrap(true);
    footnote->setAlignment(Qt::AlignCenter);
    footnote->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(footnote);
}
