#include "Platform/KeysInTransit.h"
#include "Platform/QueuedInputDelivery.h"

#include "Support/Capture/WaitUntil.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

// Keys Tandrel read just before the end began may already sit in a filter that
// holds keys for a while (Qt's accessibility bridge asking the bus about each):
// the end waits for them as well, not only for keys read after it began.
namespace {

using tandrel::test::waitUntil;

// Holds every key from the window system and sends a copy on when told, as the
// accessibility bridge does once the bus answers.
class HoldingFilter final : public QObject
{
public:
    bool eventFilter(QObject *target, QEvent *event) override
    {
        if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            || !event->spontaneous())
            return false;
        m_held.emplace_back(target, std::unique_ptr<QEvent>(event->clone()));
        return true;
    }

    std::size_t held() const { return m_held.size(); }

    void letGo()
    {
        for (auto &[target, event] : std::exchange(m_held, {})) {
            if (target)
                QCoreApplication::sendEvent(target, event.get());
        }
    }

private:
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> m_held;
};

class TypedWindow final : public QWindow
{
public:
    QString typed;

protected:
    void keyPressEvent(QKeyEvent *event) override { typed += event->text(); }
};

} // namespace

TEST(KeysInTransitX11Test, KeysHeldBeforeTheEndBeganReachTheirWindowFirst)
{
    ASSERT_NE(qobject_cast<QGuiApplication *>(QCoreApplication::instance()), nullptr);
    KeysInTransit::startWatching();

    TypedWindow window;
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.isExposed(); }));
    QProcess::execute(
        QStringLiteral("xdotool"), { "windowfocus", "--sync", QString::number(window.winId()) });
    ASSERT_TRUE(waitUntil([&] { return window.isActive(); }));

    HoldingFilter holding;
    QCoreApplication::instance()->installEventFilter(&holding);
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), { "type", "--delay", "20", "abc" }), 0);
    // Read and held: press and release of each key.
    ASSERT_TRUE(waitUntil([&] { return holding.held() == 6; }));
    EXPECT_EQ(window.typed, QString());

    // The answer comes a while after the end began.
    // clock: the key is held a while, the case under test
    QTimer::singleShot(300, &holding, [&holding] { holding.letGo(); });
    EXPECT_EQ(QueuedInputDelivery::deliver(QDeadlineTimer(5000)), QueuedInputDelivery::Outcome::delivered);
    EXPECT_EQ(window.typed, QStringLiteral("abc"));
    QCoreApplication::instance()->removeEventFilter(&holding);
}
