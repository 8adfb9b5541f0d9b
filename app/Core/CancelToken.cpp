#include "Core/CancelToken.h"

#include "Core/WorkCancelled.h"

#include <utility>

namespace {

thread_local std::shared_ptr<std::atomic<bool>> currentFlag;

} // namespace

CancelToken::CancelToken()
    : m_flag(std::make_shared<std::atomic<bool>>(false))
{
}

void CancelToken::cancel() const
{
    m_flag->store(true);
}

bool CancelToken::isCancelled() const
{
    return m_flag->load();
}

void CancelToken::throwIfCancelled() const
{
    if (isCancelled())
        throw WorkCancelled();
}

CancelToken CancelToken::current()
{
    CancelToken token;
    if (currentFlag)
        token.m_flag = currentFlag;
    return token;
}

CancelToken::Scope::Scope(const CancelToken &token)
    : m_previous(std::exchange(currentFlag, token.m_flag))
{
}

CancelToken::Scope::~Scope()
{
    currentFlag = std::move(m_previous);
}
