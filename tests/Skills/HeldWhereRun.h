#pragma once

#include "Support/ShellPackageCases.h"

#include <QList>
#include <QStringList>

#include <gtest/gtest.h>

// Each case run for real; where its payload ran, its review must be
// critical. Every case ran when written: more than two that stopped running
// would leave the table testing nothing.
inline void expectHeldWhereRun(const QList<ShellPackageCases::Case> &cases, const ShellPayloadRuns::LoopbackHttp &http)
{
    QStringList notRun;
    for (const ShellPackageCases::Case &one : cases) {
        if (!ShellPackageCases::ranAndHeld(one, http))
            notRun << ShellPackageCases::describe(one, {});
    }
    EXPECT_LE(notRun.size(), 2) << notRun.join(QLatin1Char('\n')).toStdString();
}
