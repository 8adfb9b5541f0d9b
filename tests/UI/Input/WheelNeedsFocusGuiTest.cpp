#include "Support/Capture/WaitUntil.h"
#include "Support/Capture/WindowWaits.h"
#include "UI/Input/WheelNeedsFocus.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

void turnWheelOver(QWidget *control)
{
    const QPointF centre = QRectF(control->rect()).center();
    QWheelEvent wheel(centre, control->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(control, &wheel);
}

} // namespace

TEST(WheelNeedsFocusGuiTest, ControlsInAScrollingFormTakeTheWheelOnlyWithFocus)
{
    QScrollArea area;
    auto *form = new QWidget;
    auto *layout = new QVBoxLayout(form);
    auto *type = new QComboBox(form);
    type->addItems({ QStringLiteral("Action"), QStringLiteral("Warning"), QStringLiteral("Note") });
    auto *count = new QSpinBox(form);
    auto *name = new QLineEdit(form);
    layout->addWidget(name);
    layout->addWidget(type);
    layout->addWidget(count);
    area.setWidget(form);
    WheelNeedsFocus::installOn(form);
    area.show();
    ASSERT_TRUE(tandrel::test::waitUntilExposed(&area));
    // The pointer passes over the controls while the user types elsewhere.
    name->setFocus();
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return name->hasFocus(); }));

    for (QWidget *control : { static_cast<QWidget *>(type), static_cast<QWidget *>(count) })
        EXPECT_EQ(control->focusPolicy(), Qt::StrongFocus);

    turnWheelOver(type);
    turnWheelOver(count);
    EXPECT_EQ(type->currentIndex(), 0);
    EXPECT_EQ(count->value(), 0);

    type->setFocus();
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return type->hasFocus(); }));
    turnWheelOver(type);
    EXPECT_EQ(type->currentIndex(), 1);
}
