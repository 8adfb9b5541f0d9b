// The main window's sidebar over a large library: 3,000 and 10,000
// recordings (plus 50 projects of 5 steps, 100 skills, 100 prompts). For each
// size, with the library already read:
// - time to first paint: the sidebar built and shown until its list has
//   painted and a posted event (standing in for the user's input) has run;
// - the longest GUI-thread block from building it until it is idle;
// - the longest GUI-thread block while the library reloads with one
//   recording added and one renamed;
// - the time to show the attach sheet, which offers every standalone workflow.
// Goals: first paint and answer within 1000 ms; a reload blocks at most ~16 ms.

#include "Capture/CaptureCoordinator.h"
#include "Capture/CaptureSources.h"
#include "Core/RecordFile.h"
#include "Core/TandrelStorage.h"
#include "Documents/SOPRecoveryStore.h"
#include "Library/ProjectStore.h"
#include "Library/PromptStore.h"
#include "Library/SessionMeta.h"
#include "Library/SessionStore.h"
#include "Library/SkillStore.h"
#include "Model/LibraryModel.h"
#include "Model/PendingSaveCoordinator.h"
#include "UI/Library/AttachSessionSheet.h"
#include "UI/Library/SessionListView.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

QDateTime at(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

QString sessionID(int i)
{
    return QStringLiteral("20250101-000000-%1").arg(i, 8, 16, QLatin1Char('0'));
}

void writeSession(int i, bool named)
{
    SessionMeta meta;
    meta.id = sessionID(i);
    meta.createdAt = at(1700000000 + i * 600);
    meta.stoppedAt = meta.createdAt.addSecs(60);
    meta.final = true;
    meta.kind = static_cast<SessionKind>(i % 4);
    if (named)
        meta.name = QStringLiteral("Recording number %1 with a fairly long descriptive name").arg(i);
    const QString folder = SessionStore::sessionsRoot() + QLatin1Char('/') + meta.id;
    QDir().mkpath(folder);
    RecordFile::writeJson(folder + QStringLiteral("/meta.json"), meta.toJson());
}

// Writes the files directly (the stores rewrite their index on every save).
void buildLibrary(const QString &root, int sessions)
{
    TandrelStorage::setOverrideRoot(root);
    for (int i = 0; i < sessions; ++i)
        writeSession(i, i % 3 != 0);
    for (int i = 0; i < 50; ++i) {
        Project project;
        project.id = QStringLiteral("20250101-000000-project-%1").arg(i);
        project.name = QStringLiteral("Project %1").arg(i);
        project.createdAt = at(1700000000);
        project.updatedAt = at(1700000000 + i);
        for (int s = 0; s < 5; ++s) {
            ProjectStep step;
            step.id = QStringLiteral("process-%1").arg(s + 1);
            step.name = QStringLiteral("Process %1").arg(s + 1);
            if (s > 0)
                step.dependsOn = { QStringLiteral("process-%1").arg(s) };
            project.steps.append(step);
        }
        ProjectStore::save(project);
    }
    SkillLibrary skills;
    for (int i = 0; i < 100; ++i) {
        SkillMetadata metadata;
        metadata.slug = QStringLiteral("skill-%1").arg(i);
        metadata.name = QStringLiteral("Skill %1").arg(i);
        metadata.createdAt = at(1700000000);
        metadata.updatedAt = at(1700000000 + i);
        const QString body = QStringLiteral("---\nname: %1\n---\n\n1. Do it.").arg(metadata.name);
        metadata.contentHash = SkillStore::contentHash(body);
        const QString folder = SkillStore::skillsRoot() + QLatin1Char('/') + metadata.slug;
        QDir().mkpath(folder);
        RecordFile::writeText(folder + QStringLiteral("/SKILL.md"), body);
        skills.skills.append(metadata);
    }
    SkillStore::saveLibrary(skills);
    PromptLibrary prompts;
    for (int i = 0; i < 100; ++i) {
        PromptMetadata metadata;
        metadata.slug = QStringLiteral("prompt-%1").arg(i);
        metadata.name = QStringLiteral("Prompt %1").arg(i);
        metadata.createdAt = at(1700000000);
        metadata.updatedAt = at(1700000000 + i);
        const QString body = QStringLiteral("# %1\n").arg(metadata.name);
        metadata.contentHash = SkillStore::contentHash(body);
        const QString folder = PromptStore::promptsRoot() + QLatin1Char('/') + metadata.slug;
        QDir().mkpath(folder);
        RecordFile::writeText(folder + QStringLiteral("/PROMPT.md"), body);
        prompts.prompts.append(metadata);
    }
    PromptStore::saveLibrary(prompts);
}

// The largest gap between ticks of a 1 ms timer while `work` runs and the
// event loop then settles for `settleMs`.
class BlockMeter
{
public:
    BlockMeter()
    {
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(1);
        QObject::connect(&m_tick, &QTimer::timeout, [this] { note(); });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_tick.start();
    }
    void note()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    double stopMs()
    {
        note();
        m_tick.stop();
        return static_cast<double>(m_longest) / 1e6;
    }

private:
    QElapsedTimer m_clock;
    QTimer m_tick;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// The loop runs for `ms` while the meter counts its longest block: a window of
// observation, not a wait for a state.
void spin(int ms)
{
    QEventLoop loop;
    // clock: the length of the window observed
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    // clock: the window observed, ended by the timer above
    loop.exec();
}

// Reloads and waits until the lists are on the GUI thread.
void reloadAndWait(LibraryModel &model)
{
    model.reload();
    spin(30);
}

class PaintWatch : public QObject
{
public:
    std::function<void()> painted;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const bool result = QObject::eventFilter(watched, event);
        if (event->type() == QEvent::Paint && painted) {
            // After the paint: the watched widget's own handler runs first.
            QTimer::singleShot(0, this, [this] {
                if (painted) {
                    auto done = std::move(painted);
                    painted = nullptr;
                    done();
                }
            });
        }
        return result;
    }
};

struct Figures
{
    double firstPaintMs = 0;
    double showBlockMs = 0;
    double reloadBlockMs = 0;
    double attachSheetMs = 0;
};

Figures measure(int sessions)
{
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/Tandrel");
    buildLibrary(root, sessions);
    PendingSaveCoordinator pending;
    LibraryModel model(&pending, SOPRecoveryStore(root + QStringLiteral("/recovery/sops")));
    reloadAndWait(model);
    CaptureCoordinator coordinator { CaptureSources {} };

    Figures figures;
    BlockMeter meter;
    PaintWatch watch;
    QElapsedTimer clock;
    QEventLoop shown;
    meter.start();
    clock.start();
    auto sidebar = std::make_unique<SessionListView>(&model, &coordinator);
    const auto lists = sidebar->findChildren<QAbstractScrollArea *>();
    for (QAbstractScrollArea *list : lists)
        list->viewport()->installEventFilter(&watch);
    watch.painted = [&] {
        // Input posted now is answered once everything queued before it has run.
        QTimer::singleShot(0, [&] {
            figures.firstPaintMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            shown.quit();
        });
    };
    sidebar->resize(320, 900);
    sidebar->show();
    // clock: the deadline of the wait for the first paint, which quits the loop itself
    QTimer::singleShot(120000, &shown, &QEventLoop::quit);
    // clock: quit by the first paint, the timer above only a bound
    shown.exec();
    spin(500); // the reload the sidebar asks for when shown
    figures.showBlockMs = meter.stopMs();

    meter.start();
    writeSession(sessions, true);
    reloadAndWait(model);
    model.renameSession(sessionID(sessions - 2), QStringLiteral("Renamed while the list is long"));
    spin(60);
    reloadAndWait(model);
    figures.reloadBlockMs = meter.stopMs();

    // "Attach Existing Session" on a step offers every standalone workflow.
    clock.restart();
    {
        AttachSessionSheet sheet(
            &model, { QStringLiteral("20250101-000000-project-0"), QStringLiteral("process-1") });
        sheet.show();
        QCoreApplication::processEvents();
        figures.attachSheetMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    }
    sidebar.reset();
    TandrelStorage::setOverrideRoot(std::nullopt);
    return figures;
}

// The sidebar's own share of a reload with it on screen: from the library's
// new lists to the list updated and laid out (the read itself is not timed).
void BM_SidebarReload(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/Tandrel");
    buildLibrary(root, int(state.range(0)));
    PendingSaveCoordinator pending;
    LibraryModel model(&pending, SOPRecoveryStore(root + QStringLiteral("/recovery/sops")));
    reloadAndWait(model);
    CaptureCoordinator coordinator { CaptureSources {} };
    SessionListView sidebar(&model, &coordinator);
    sidebar.resize(320, 900);
    sidebar.show();
    spin(200);
    for (auto _ : state) {
        state.PauseTiming();
        model.reload(); // returns with the new lists published, the list's update queued
        state.ResumeTiming();
        sidebar.sectionHeaders(); // reads the list: the pending update runs now
        QCoreApplication::processEvents(); // and the list's layout and paint
    }
    TandrelStorage::setOverrideRoot(std::nullopt);
}
// One full paint of the list (about thirty rows on screen).
void BM_SidebarPaint(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/Tandrel");
    buildLibrary(root, 3000);
    PendingSaveCoordinator pending;
    LibraryModel model(&pending, SOPRecoveryStore(root + QStringLiteral("/recovery/sops")));
    reloadAndWait(model);
    CaptureCoordinator coordinator { CaptureSources {} };
    SessionListView sidebar(&model, &coordinator);
    sidebar.resize(320, 900);
    sidebar.show();
    spin(200);
    QWidget *viewport = sidebar.findChild<QAbstractScrollArea *>()->viewport();
    for (auto _ : state)
        viewport->repaint();
    TandrelStorage::setOverrideRoot(std::nullopt);
}
BENCHMARK(BM_SidebarPaint)->Unit(benchmark::kMillisecond)->MinTime(1.0);

BENCHMARK(BM_SidebarReload)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    for (const int sessions : { 3000, 10000 }) {
        const Figures figures = measure(sessions);
        std::printf("sidebar, %d recordings: first paint and answer %.1f ms (goal: under 1000 ms); longest "
                    "GUI-thread block while showing %.1f ms\n",
            sessions, figures.firstPaintMs, figures.showBlockMs);
        std::printf("sidebar, %d recordings: longest GUI-thread block while reloading (one added, one "
                    "renamed) %.1f ms (goal: about 16 ms)\n",
            sessions, figures.reloadBlockMs);
        std::printf("attach sheet, %d recordings: shown in %.1f ms\n", sessions, figures.attachSheetMs);
        std::fflush(stdout);
    }
    return 0;
}
