#pragma once

#include "Platform/ClickRingPresenter.h"

#include <QList>

namespace tandrel::test {

class FakeClickRingPresenter final : public ClickRingPresenter
{
public:
    QList<QPointF> flashes;
    void flash(QPointF point) override { flashes << point; }
};

} // namespace tandrel::test
