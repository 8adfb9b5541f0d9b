#include "Support/Capture/MaskedMovie.h"
#include "Support/ProcessEnd.h"
#include "Web/WebCompanionPage.h"

#include <QApplication>
#include <QDrag>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <memory>

// The engine draws some things in windows of its own, over every blur of the
// page: the picture of a drag, a select's list, a date or colour picker, a
// datalist's suggestions. A drag under way when the mask comes on is
// cancelled, its data dropped nowhere; a popup open when the mask comes on
// closes, and one opened while masked is covered from its first frame unless
// nothing the mask blurs could have opened it.
namespace {

using namespace tandrel::test;

// Whether `window` is a window the engine opened for the view.
bool isEngineWindow(const QWidget *window, const QWidget *view)
{
    if (!window->isWindow() || window == view->window())
        return false;
    for (const QWidget *owner = window->parentWidget(); owner; owner = owner->parentWidget()) {
        if (owner == view)
            return true;
    }
    return false;
}

QList<QWidget *> shownEngineWindows(const QWidget *view)
{
    QList<QWidget *> shown;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && isEngineWindow(window, view))
            shown << window;
    }
    return shown;
}

bool coveredWhole(const QWidget *popup)
{
    for (const QWidget *child : popup->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->objectName() == QLatin1String("webCompanionPopupCover") && child->isVisible()
            && child->geometry().contains(popup->rect()))
            return true;
    }
    return false;
}

// Records, for every engine window, whether it was covered at each of its
// paints while it was up.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(const QWidget *view)
        : m_view(view)
    {
        qApp->installEventFilter(this);
    }
    ~PaintWatch() override { qApp->removeEventFilter(this); }
    int paints = 0;
    int uncoveredPaints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (isEngineWindow(widget, m_view)) {
                ++paints;
                if (!coveredWhole(widget))
                    ++uncoveredPaints;
            }
        }
        return false;
    }

private:
    const QWidget *m_view;
};

// A round trip to the page's script world: questions asked before it are answered.
bool pageAnswers(QWebEngineView *view)
{
    const auto answered = std::make_shared<bool>(false);
    view->page()->runJavaScript(QStringLiteral("1"), QWebEngineScript::ApplicationWorld,
        [answered](const QVariant &) { *answered = true; });
    return waitUntil([&] { return *answered; }, 20000);
}

// What a person drags: an image, selected text of the page, the selected
// text of a field, an element the page lets be dragged with data of its own.
struct DragCase
{
    const char *name;
    const char *element;
};

const DragCase kDragCases[] = {
    { "Image",
        "<img id=from src=\"data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' width='200' "
        "height='60'%3E%3Crect width='200' height='60' fill='%23333'/%3E%3C/svg%3E\">" },
    { "Selection",
        "<p id=from style='font:40px monospace;margin:0'>W8M3X7Q9K2</p>"
        "<script>getSelection().selectAllChildren(from)</script>" },
    { "FieldText",
        "<input id=from value=W8M3X7Q9K2 style='font:40px monospace;width:200px;height:60px;border:0'>"
        "<script>from.focus();from.select()</script>" },
    { "PageData",
        "<div id=from draggable=true style='background:#333;color:#fff'>drag</div>"
        "<script>from.addEventListener('dragstart',function(e){e.dataTransfer.setData('text/plain',"
        "'W8M3X7Q9K2')})</script>" },
};

void PrintTo(const DragCase &c, std::ostream *out)
{
    *out << c.name;
}

QByteArray dragPage(const DragCase &c)
{
    return QByteArray("<html><head><title>loaded</title><style>body{margin:0;background:#fff}"
                      "#from{position:absolute;left:40px;top:40px;width:200px;height:60px}"
                      "#to{position:absolute;left:40px;top:130px;width:560px;height:200px;background:#eef}"
                      "</style></head><body>")
        + c.element
        + "<div id=to></div><script>var steps=[];function "
          "note(e){steps.push(e.type);document.title=steps.join(' ')}"
          "['dragstart','dragend','drop','mouseup'].forEach(function(t){addEventListener(t,note,true)});"
          "to.addEventListener('dragover',function(e){e.preventDefault()});"
          "to.addEventListener('drop',function(e){e.preventDefault()})</script></body></html>";
}

class BlurUntilConfirmedDragUnderWayX11Test : public ::testing::TestWithParam<DragCase>
{
};

} // namespace

// The drag starts unmasked; once the engine runs it, the capture's mask comes
// on. The drag ends there, before the person lets go: its picture goes and
// nothing is dropped. Unmasked, the same gesture drops on the target.
TEST_P(BlurUntilConfirmedDragUnderWayX11Test, ADragUnderWayEndsAsTheMaskComesOn)
{
    const DragCase &dragCase = GetParam();
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    MaskedCompanionCapture capture(QSize(640, 360));
    ASSERT_TRUE(capture.loadPage(work.path(), dragPage(dragCase)));
    const auto title = [&] { return capture.view()->page()->title(); };

    // The mask comes on from inside the drag's own event loop, once the
    // engine runs the drag (its QDrag stands under the view).
    bool maskedDuringDrag = false;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!capture.view()->findChild<QDrag *>())
            return;
        if (!maskedDuringDrag && title().contains(QLatin1String("dragstart"))) {
            maskedDuringDrag = true;
            capture.controller.setPrivacyMask(true);
            watch.stop();
        }
    });
    watch.start();

    const QPoint start = capture.onScreen(QRect(140, 70, 1, 1)).topLeft();
    QStringList gesture { QStringLiteral("mousemove"), QString::number(start.x()), QString::number(start.y()),
        QStringLiteral("mousedown"), QStringLiteral("1") };
    for (int step = 1; step <= 30; ++step) {
        // clock: the pointer's pace during the gesture, not a wait for a state
        gesture << QStringLiteral("sleep") << QStringLiteral("0.04") << QStringLiteral("mousemove")
                << QString::number(start.x() + 4 * step) << QString::number(start.y() + 5 * step);
    }
    gesture << QStringLiteral("mouseup") << QStringLiteral("1");
    QProcess hand;
    hand.start(QStringLiteral("xdotool"), gesture);
    const bool ended = waitUntil([&] { return title().contains(QLatin1String("dragend")); }, 30000);
    EXPECT_TRUE(waitUntil([&] { return hand.state() == QProcess::NotRunning; }, 20000));
    endProcess(hand);
    watch.stop();
    ASSERT_TRUE(ended) << title().toStdString();
    ASSERT_TRUE(maskedDuringDrag) << "the engine never ran the drag: " << title().toStdString();
    // Nothing reached the target.
    EXPECT_FALSE(title().contains(QLatin1String("drop"))) << title().toStdString();
}

// Unmasked, the same gesture drops on the target: the gesture does drag.
TEST_P(BlurUntilConfirmedDragUnderWayX11Test, UnmaskedTheSameDragDrops)
{
    const DragCase &dragCase = GetParam();
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    MaskedCompanionCapture capture(QSize(640, 360));
    ASSERT_TRUE(capture.loadPage(work.path(), dragPage(dragCase)));
    const auto title = [&] { return capture.view()->page()->title(); };
    const QPoint start = capture.onScreen(QRect(140, 70, 1, 1)).topLeft();
    QStringList gesture { QStringLiteral("mousemove"), QString::number(start.x()), QString::number(start.y()),
        QStringLiteral("mousedown"), QStringLiteral("1") };
    for (int step = 1; step <= 30; ++step) {
        // clock: the pointer's pace during the gesture, not a wait for a state
        gesture << QStringLiteral("sleep") << QStringLiteral("0.04") << QStringLiteral("mousemove")
                << QString::number(start.x() + 4 * step) << QString::number(start.y() + 5 * step);
    }
    gesture << QStringLiteral("mouseup") << QStringLiteral("1");
    QProcess hand;
    hand.start(QStringLiteral("xdotool"), gesture);
    const bool ended = waitUntil([&] { return title().contains(QLatin1String("dragend")); }, 30000);
    EXPECT_TRUE(waitUntil([&] { return hand.state() == QProcess::NotRunning; }, 20000));
    endProcess(hand);
    ASSERT_TRUE(ended) << title().toStdString();
    EXPECT_TRUE(title().contains(QLatin1String("drop"))) << title().toStdString();
}

INSTANTIATE_TEST_SUITE_P(BlurUntilConfirmed, BlurUntilConfirmedDragUnderWayX11Test,
    ::testing::ValuesIn(kDragCases),
    [](const ::testing::TestParamInfo<DragCase> &info) { return std::string(info.param.name); });

// The engine's popups: a select's list, a date picker, a colour picker, a
// datalist's suggestions (the companion's only suggestions: it keeps no form
// history), and a picker a page's script opens for a field of its choosing.
namespace {

struct PopupCase
{
    const char *name;
    // The owner, secret (masked) or plain; `%1` is where its secret-making
    // attribute goes.
    const char *owner;
    // How a person opens it: a click at this point of the view, then keys.
    QPoint click;
    const char *keys;
    // Whether the page vouches for it unmasked: not when a script opened it
    // for a field that does not have the focus.
    bool vouched = true;
};

const PopupCase kPopupCases[] = {
    { "SelectList",
        "<select id=owner %1 style='position:absolute;left:40px;top:40px;width:200px;height:30px'>"
        "<option>W8M3X7Q9K2</option><option>B7</option></select>",
        QPoint(140, 55), nullptr },
    { "DatePicker",
        "<input id=owner type=date %1 value=2031-07-19 "
        "style='position:absolute;left:40px;top:40px;width:200px;height:30px'>",
        QPoint(226, 55), nullptr },
    { "ColourPicker",
        "<input id=owner type=color %1 value=#3a7b1c "
        "style='position:absolute;left:40px;top:40px;width:200px;height:30px'>",
        QPoint(140, 55), nullptr },
    { "DatalistSuggestions",
        "<input id=owner %1 list=l style='position:absolute;left:40px;top:40px;width:200px;height:30px'>"
        "<datalist id=l><option value=W8M3X7Q9K2></option><option value=W8M3X7Q9K3></option></datalist>",
        QPoint(140, 55), "Down" },
    { "PickerOpenedByScript",
        "<button id=b style='position:absolute;left:300px;top:40px;width:80px;height:30px'>go</button>"
        "<input id=owner type=date %1 value=2031-07-19 "
        "style='position:absolute;left:40px;top:40px;width:200px;height:30px'>"
        "<script>b.onclick=function(){owner.showPicker()}</script>",
        QPoint(340, 55), nullptr, false },
};

enum class PopupWhen { openedBeforeTheMask, maskedSecretOwner, maskedPlainOwner };

struct PopupRow
{
    PopupCase popup;
    PopupWhen when;
};

std::vector<PopupRow> popupRows()
{
    std::vector<PopupRow> rows;
    for (const PopupCase &popup : kPopupCases) {
        for (PopupWhen when :
            { PopupWhen::openedBeforeTheMask, PopupWhen::maskedSecretOwner, PopupWhen::maskedPlainOwner })
            rows.push_back({ popup, when });
    }
    return rows;
}

QByteArray popupPage(const PopupCase &popup, bool secret)
{
    const QString owner = QString::fromUtf8(popup.owner)
                              .arg(secret ? QStringLiteral("autocomplete=cc-exp data-private") : QString());
    return "<html><head><title>loaded</title><style>body{margin:0;background:#fff}</style></head><body>"
        + owner.toUtf8() + "</body></html>";
}

void PrintTo(const PopupRow &row, std::ostream *out)
{
    *out << row.popup.name << int(row.when);
}

class BlurUntilConfirmedPopupX11Test : public ::testing::TestWithParam<PopupRow>
{
};

} // namespace

// Each popup, opened as a person opens it: one open when the mask comes on
// closes; one opened while masked for an owner the mask blurs is never drawn
// uncovered; one for a plain owner on a page with nothing masked that could
// open one shows as it is.
TEST_P(BlurUntilConfirmedPopupX11Test, NoPopupShowsMaskedContent)
{
    const PopupRow row = GetParam();
    const bool secret = row.when == PopupWhen::maskedSecretOwner;
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    MaskedCompanionCapture capture(QSize(480, 360));
    ASSERT_TRUE(capture.loadPage(work.path(), popupPage(row.popup, secret)));
    QWidget *view = capture.view();
    if (row.when != PopupWhen::openedBeforeTheMask) {
        capture.controller.setPrivacyMask(true);
        // The page has put its mask on.
        const auto shown = std::make_shared<bool>(false);
        capture.controller.whenShown([shown] { *shown = true; });
        ASSERT_TRUE(waitUntil([&] { return *shown; }, 20000));
    }
    PaintWatch paints(view);
    const QPoint at = capture.onScreen(QRect(row.popup.click, QSize(1, 1))).topLeft();
    QStringList gesture { QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
        QStringLiteral("click"), QStringLiteral("1") };
    if (row.popup.keys)
        gesture << QStringLiteral("key") << QString::fromLatin1(row.popup.keys);
    QProcess hand;
    hand.start(QStringLiteral("xdotool"), gesture);
    EXPECT_TRUE(waitUntil([&] { return hand.state() == QProcess::NotRunning; }, 20000));
    endProcess(hand);

    switch (row.when) {
    case PopupWhen::openedBeforeTheMask:
        ASSERT_TRUE(waitUntil([&] { return !shownEngineWindows(view).isEmpty(); }, 20000))
            << "the popup never opened";
        capture.controller.setPrivacyMask(true);
        EXPECT_TRUE(shownEngineWindows(view).isEmpty()) << "the popup stays open as the mask comes on";
        break;
    case PopupWhen::maskedSecretOwner: {
        // Opened or refused: either way it is drawn covered only, and stays so.
        // A secret select refuses its list; the others open, covered.
        const bool refused = QByteArray(row.popup.name) == "SelectList";
        const auto opened = [&] { return !shownEngineWindows(view).isEmpty(); };
        // clock: a popup that is refused never comes; this bounds the look
        const bool open = waitUntil(opened, refused ? 3000 : 20000);
        EXPECT_NE(open, refused) << (refused ? "the list opened" : "the popup never opened");
        if (open) {
            // The page has answered whatever it was asked about the popup.
            EXPECT_TRUE(pageAnswers(capture.view()));
            for (QWidget *popup : shownEngineWindows(view))
                EXPECT_TRUE(coveredWhole(popup)) << "a popup of a masked owner shows uncovered";
        }
        EXPECT_EQ(paints.uncoveredPaints, 0) << "of " << paints.paints << " paints";
        break;
    }
    case PopupWhen::maskedPlainOwner:
        if (!row.popup.vouched) {
            ASSERT_TRUE(waitUntil([&] { return !shownEngineWindows(view).isEmpty(); }, 20000))
                << "the popup never opened";
            // The page has answered whatever it was asked about the popup.
            EXPECT_TRUE(pageAnswers(capture.view()));
            for (QWidget *popup : shownEngineWindows(view))
                EXPECT_TRUE(coveredWhole(popup)) << "a popup opened by script for another field shows";
            EXPECT_EQ(paints.uncoveredPaints, 0) << "of " << paints.paints << " paints";
            break;
        }
        EXPECT_TRUE(waitUntil(
            [&] {
                const QList<QWidget *> shown = shownEngineWindows(view);
                return !shown.isEmpty() && !coveredWhole(shown.first());
            },
            20000))
            << "a plain popup stays covered";
        break;
    }
    QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("Escape") });
}

INSTANTIATE_TEST_SUITE_P(BlurUntilConfirmed, BlurUntilConfirmedPopupX11Test, ::testing::ValuesIn(popupRows()),
    [](const ::testing::TestParamInfo<PopupRow> &info) {
        return std::string(info.param.popup.name)
            + (info.param.when == PopupWhen::openedBeforeTheMask      ? "OpenedBeforeTheMask"
                    : info.param.when == PopupWhen::maskedSecretOwner ? "MaskedSecretOwner"
                                                                      : "MaskedPlainOwner");
    });

// A select whose list shows, vouched for, made secret by the page while the
// list is open: the list is covered as the page reports the change, before
// the page goes on (and so before it draws again), not at the next look.
// Tandrel's own looks again are made too rare to come in time: what covers
// the list is the page's word alone.
TEST(BlurUntilConfirmedPopupPushX11Test, ASelectMadeSecretWithItsListOpenIsCoveredAtOnce)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    MaskedCompanionCapture capture(QSize(480, 360));
    capture.controller.setPopupRecheckInterval(10 * 60 * 1000);
    ASSERT_TRUE(capture.loadPage(work.path(), popupPage(kPopupCases[0], false)));
    QWidget *view = capture.view();
    capture.controller.setPrivacyMask(true);
    const auto shown = std::make_shared<bool>(false);
    capture.controller.whenShown([shown] { *shown = true; });
    ASSERT_TRUE(waitUntil([&] { return *shown; }, 20000));
    const QPoint at = capture.onScreen(QRect(kPopupCases[0].click, QSize(1, 1))).topLeft();
    QProcess hand;
    hand.start(QStringLiteral("xdotool"),
        { QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
            QStringLiteral("1") });
    EXPECT_TRUE(waitUntil([&] { return hand.state() == QProcess::NotRunning; }, 20000));
    endProcess(hand);
    ASSERT_TRUE(waitUntil(
        [&] {
            const QList<QWidget *> open = shownEngineWindows(view);
            return !open.isEmpty() && !coveredWhole(open.first());
        },
        20000))
        << "the plain select's list never shows";

    // The list draws an option's new text (so a paint follows the change below).
    {
        PaintWatch before(view);
        capture.view()->page()->runJavaScript(
            QStringLiteral("owner.options[0].text = 'W8M3X7Q9K4'; 'ok'"), QWebEngineScript::MainWorld);
        ASSERT_TRUE(waitUntil([&] { return before.paints > 0; }, 20000)) << "the list does not draw a change";
        EXPECT_EQ(before.uncoveredPaints, before.paints) << "a plain select's list is covered";
        EXPECT_TRUE(pageAnswers(capture.view()));
    }

    // Made secret, and its main thread then busy: a look from Tandrel is
    // answered only after the script's result. What the view painted before
    // the page went on from the change (a late frame of the text above)
    // cannot show it: paints are judged from the page's word, said once the
    // change's own reactions have run and before it draws again.
    std::unique_ptr<PaintWatch> paints;
    auto *page = qobject_cast<WebCompanionPage *>(capture.view()->page());
    ASSERT_TRUE(page);
    const QMetaObject::Connection marked = QObject::connect(page, &WebCompanionPage::consoleMessage, [&](const QString &, const QString &text, int, const QString &) {
            if (text == QLatin1String("changed") && !paints)
                paints = std::make_unique<PaintWatch>(view);
        });
    bool coveredWhenDone = false;
    bool done = false;
    capture.view()->page()->runJavaScript(
        QStringLiteral("owner.setAttribute('autocomplete', 'cc-exp'); owner.options[0].text = 'W8M3X7Q9K3'; "
                       "Promise.resolve().then(function () { console.log('changed'); }); "
                       "Promise.resolve().then(function () { var t = Date.now(); while (Date.now() - t < 300) {} }); "
                       "'ok'"),
        QWebEngineScript::MainWorld, [&](const QVariant &) {
            const QList<QWidget *> open = shownEngineWindows(view);
            coveredWhenDone = open.isEmpty() || coveredWhole(open.first());
            done = true;
        });
    ASSERT_TRUE(waitUntil([&] { return done; }, 20000));
    EXPECT_TRUE(coveredWhenDone) << "the list of a select made secret shows until Tandrel looks again";
    EXPECT_TRUE(pageAnswers(capture.view()));
    QObject::disconnect(marked);
    ASSERT_TRUE(paints) << "the page never said it changed the select";
    EXPECT_EQ(paints->uncoveredPaints, 0) << "of " << paints->paints << " paints";
    for (QWidget *popup : shownEngineWindows(view))
        EXPECT_TRUE(coveredWhole(popup)) << "the list of a select made secret shows";
    QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("Escape") });
}
