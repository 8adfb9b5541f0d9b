#include "UI/Companion/WebCompanionWindow.h"

#include "UI/Access/StatusLine.h"
#include "UI/Access/ToolbarFocus.h"
#include "UI/Shell/ApplicationHiding.h"
#include "Web/WebCompanionController.h"

#include <QAction>
#include <QLineEdit>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

WebCompanionWindow::WebCompanionWindow(WebCompanionController &controller, QWidget *parent)
    : QMainWindow(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("webCompanionWindow"));
    setWindowTitle(QStringLiteral("Web Companion"));
    resize(1100, 780);
    ApplicationHiding::keepShownWhileRecording(this);

    QToolBar *toolbar = addToolBar(QStringLiteral("Navigation"));
    ToolbarFocus::reachByTab(toolbar);
    toolbar->setMovable(false);
    m_back = toolbar->addAction(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("Back"));
    m_forward = toolbar->addAction(style()->standardIcon(QStyle::SP_ArrowForward), QStringLiteral("Forward"));
    m_reload = toolbar->addAction(QString());
    m_address = new QLineEdit(toolbar);
    m_address->setPlaceholderText(QStringLiteral("Address"));
    m_address->setAccessibleName(QStringLiteral("Address"));
    m_address->setClearButtonEnabled(true);
    toolbar->addWidget(m_address);
    m_pin = toolbar->addAction(QStringLiteral("Pin"));
    m_pin->setCheckable(true);
    m_pin->setToolTip(QStringLiteral("Click a page element to pin it into the running capture."));
    m_back->setShortcut(QKeySequence::Back);
    m_forward->setShortcut(QKeySequence::Forward);
    m_reload->setShortcut(QKeySequence::Refresh);
    auto *focusAddress = new QAction(this);
    focusAddress->setShortcuts({ QKeySequence(Qt::CTRL | Qt::Key_L), QKeySequence(Qt::Key_F6) });
    connect(focusAddress, &QAction::triggered, this, [this] {
        m_address->setFocus(Qt::ShortcutFocusReason);
        m_address->selectAll();
    });
    addAction(focusAddress);

    // The page, and under it the line that says what became of the page when
    // it cannot show it.
    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setCentralWidget(central);
    m_status = new StatusLine(central, false);
    m_status->setObjectName(QStringLiteral("webCompanionStatusLine"));
    m_status->setContentsMargins(6, 4, 6, 4);
    m_status->hide();
    if (QWebEngineView *view = m_controller.webView()) {
        column->addWidget(view, 1);
        // The page is a Tab stop: named by its title, else by what it is, so a
        // screen reader reaching it never says nothing.
        view->setAccessibleName(QStringLiteral("Web page"));
        connect(view, &QWebEngineView::titleChanged, this, [this, view](const QString &title) {
            setWindowTitle(title.isEmpty() ? QStringLiteral("Web Companion")
                                           : title + QStringLiteral(" — Web Companion"));
            view->setAccessibleName(title.isEmpty() ? QStringLiteral("Web page") : title);
        });
        connect(m_back, &QAction::triggered, view, &QWebEngineView::back);
        connect(m_forward, &QAction::triggered, view, &QWebEngineView::forward);
        connect(m_reload, &QAction::triggered, this, [this, view] {
            if (m_controller.isLoading())
                view->stop();
            else
                m_controller.reloadPage();
        });
    }
    column->addWidget(m_status);
    connect(&m_controller, &WebCompanionController::pageEndedChanged, this, &WebCompanionWindow::showPageEnded);
    connect(m_address, &QLineEdit::returnPressed, this, &WebCompanionWindow::openTypedAddress);
    // The check state is what counts: a click triggers the action, while an
    // assistive technology's toggle only changes the check state.
    connect(m_pin, &QAction::toggled, this, [this](bool on) { m_controller.setPinningMode(on); });
    for (auto signal : { &WebCompanionController::urlStringChanged, &WebCompanionController::canGoBackChanged,
             &WebCompanionController::canGoForwardChanged, &WebCompanionController::isLoadingChanged,
             &WebCompanionController::isPinningModeChanged })
        connect(&m_controller, signal, this, &WebCompanionWindow::refresh);
    refresh();
}

void WebCompanionWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_address->text().isEmpty())
        m_address->setFocus();
}

void WebCompanionWindow::openTypedAddress()
{
    const QString typed = m_address->text().trimmed();
    if (typed.isEmpty())
        return;
    // A window's address bar takes "example.org" as a web address; the
    // controller itself loads exactly what it is given.
    m_controller.setUrlString(QUrl::fromUserInput(typed).toString(QUrl::FullyEncoded));
    m_controller.loadURL();
    if (QWebEngineView *view = m_controller.webView())
        view->setFocus();
}

void WebCompanionWindow::showPageEnded()
{
    // Shown as long as the view cannot show the page, and spoken as it comes.
    if (m_controller.isPageEnded()) {
        m_status->show();
        m_status->report(m_controller.pageEndedNotice(), StatusLine::Kind::error);
    } else {
        m_status->clear();
        m_status->hide();
    }
    refresh();
}

void WebCompanionWindow::refresh()
{
    // The blank start page shows as an empty address bar, ready for typing.
    const QString address = m_controller.urlString();
    if (!m_address->hasFocus())
        m_address->setText(address == QLatin1String(WebCompanionController::startPage) ? QString() : address);
    m_back->setEnabled(m_controller.canGoBack());
    m_forward->setEnabled(m_controller.canGoForward());
    const bool loading = m_controller.isLoading();
    m_reload->setIcon(style()->standardIcon(loading ? QStyle::SP_BrowserStop : QStyle::SP_BrowserReload));
    m_reload->setText(loading ? QStringLiteral("Stop") : QStringLiteral("Reload"));
    m_pin->setChecked(m_controller.isPinningMode());
}
