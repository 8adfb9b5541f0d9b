#pragma once

#include "Platform/CountdownPresenter.h"

#include <QPromise>

#include <memory>

namespace tandrel::test {

// Ends the countdown at once with a scripted result, or when the test says.
class FakeCountdownPresenter final : public CountdownPresenter
{
public:
    bool hold = false;
    RecordingCountdownResult result = RecordingCountdownResult::completed;
    int runs = 0;

    QFuture<RecordingCountdownResult> run(int) override
    {
        ++runs;
        m_promise = std::make_shared<QPromise<RecordingCountdownResult>>();
        m_promise->start();
        auto future = m_promise->future();
        if (!hold)
            finish(result);
        return future;
    }
    bool showing() const { return m_promise != nullptr; }
    void finish(RecordingCountdownResult how)
    {
        auto promise = std::move(m_promise);
        promise->addResult(how);
        promise->finish();
    }

private:
    std::shared_ptr<QPromise<RecordingCountdownResult>> m_promise;
};

} // namespace tandrel::test
