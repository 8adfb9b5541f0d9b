#pragma once

#include "Support/ShellPackageCases.h"

#include <QByteArray>
#include <QList>

#include <gtest/gtest.h>

// Each line a bash script of its own, as a package's run.sh: none may be
// critical. What scripts write every day, kept below critical.
inline void expectEverydayScriptsBelowCritical(const QList<QByteArray> &lines)
{
    for (const QByteArray &line : lines) {
        const ShellPackageCases::Files files { { "run.sh", "#!/bin/bash\n" + line + "\n" } };
        const SkillSecurityReport report = ShellPackageCases::scanned(files);
        EXPECT_EQ(report.criticalCount(), 0)
            << ShellPackageCases::describe({ files, {} }, report).toStdString();
    }
}
