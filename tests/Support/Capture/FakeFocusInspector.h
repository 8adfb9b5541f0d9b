#pragma once

#include "Platform/FocusInspector.h"

namespace tandrel::test {

// Answers with whatever focus the test set last.
class FakeFocusInspector final : public FocusInspector
{
public:
    FocusSnapshot current;
    int snapshots = 0;

    FocusSnapshot snapshot() override
    {
        ++snapshots;
        return current;
    }
};

} // namespace tandrel::test
