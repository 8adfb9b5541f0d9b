#pragma once

#include "Platform/WebCompanionPrivacyMask.h"

#include <QList>

namespace tandrel::test {

class FakeWebPrivacyMask final : public WebCompanionPrivacyMask
{
public:
    QList<State> states;
    void setPrivacyMask(State state) override { states << state; }
    bool isOn() const { return !states.isEmpty() && states.last() == State::on; }
};

} // namespace tandrel::test
