// What the companion's privacy mask costs before each drawing while a capture
// runs, on a page of about 5,000 elements: the pass that puts back what the
// page took, reaches into shadow roots, holds the secret fields' and frames'
// blurs and looks at what image every element shows (its computed styles,
// pseudo-elements included). One drawing at 60 Hz has 16.7 ms in all.
#include "Web/WebCompanionController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <benchmark/benchmark.h>

#include <functional>

#include <unistd.h>

namespace {

bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QEventLoop loop;
        // clock: between looks at done(), under the deadline above
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        // clock: the pause between looks above
        loop.exec();
    }
    return true;
}

// `count` elements: rows of text, links, lists, plain and secret fields, raster
// images and styled boxes, as a long form or a feed would have.
QByteArray pageOf(int count)
{
    const QByteArray pixel
        = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNk"
          "YAAAAAYAAjCB0C8AAAAASUVORK5CYII=";
    QByteArray html = "<html><head><style>.box{background:linear-gradient(#fff,#eee);padding:2px}"
                      ".box::before{content:'\\2022'}</style></head><body>";
    int made = 0;
    for (int row = 0; made < count; ++row) {
        html += "<div class=box><span>Row " + QByteArray::number(row) + "</span> <a href='#r"
            + QByteArray::number(row) + "'>link</a><ul><li>one</li><li>two</li></ul><input value=plain"
            + QByteArray::number(row);
        html += row % 25 == 0 ? "><input type=password value=secret>" : "><b>bold</b>";
        html += "<img src='" + pixel + "' width=4 height=4></div>";
        made += 9;
    }
    return html + "</body></html>";
}

class MaskedPage
{
public:
    explicit MaskedPage(int elements)
    {
        QFile file(m_folder.filePath(QStringLiteral("page.html")));
        if (!file.open(QIODevice::WriteOnly) || file.write(pageOf(elements)) < 0)
            return;
        file.close();
        m_controller.webView()->resize(1024, 768);
        m_controller.webView()->show();
        bool finished = false;
        const QMetaObject::Connection loaded = QObject::connect(m_controller.webView()->page(),
            &QWebEnginePage::loadFinished, &m_controller, [&finished] { finished = true; });
        m_controller.setUrlString(QUrl::fromLocalFile(file.fileName()).toString());
        m_controller.loadURL();
        const bool wasLoaded = waitFor([&] { return finished; }, 60000);
        QObject::disconnect(loaded);
        if (!wasLoaded)
            return;
        m_controller.setPrivacyMask(true);
        m_ready = waitFor([&] { return passMs(1) >= 0; }, 60000);
    }
    bool ready() const { return m_ready; }
    int elements() { return run(QStringLiteral("document.querySelectorAll('*').length")).toInt(); }
    // The mean time of one pass over `passes`, in milliseconds (negative while unmasked).
    double passMs(int passes)
    {
        return run(QStringLiteral("window.__tandrel_control ? window.__tandrel_control.timeMaskPass(%1) : -1")
                       .arg(passes))
            .toDouble();
    }

private:
    QVariant run(const QString &script)
    {
        QVariant result;
        bool done = false;
        m_controller.webView()->page()->runJavaScript(
            script, QWebEngineScript::ApplicationWorld, [&](const QVariant &value) {
                result = value;
                done = true;
            });
        waitFor([&] { return done; }, 60000);
        return result;
    }

    QTemporaryDir m_folder;
    WebCompanionController m_controller;
    bool m_ready = false;
};

void BM_MaskPassBeforeEachDrawing(benchmark::State &state)
{
    MaskedPage page(int(state.range(0)));
    if (!page.ready()) {
        state.SkipWithError("the masked page did not load");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(page.passMs(10) / 1000.0);
    state.counters["elements"] = page.elements();
}
BENCHMARK(BM_MaskPassBeforeEachDrawing)
    ->Arg(500)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    // The engine refuses to run as root with its sandbox on.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
