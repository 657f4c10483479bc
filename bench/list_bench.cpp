// The window's file list with many paths: the open dialog's end, a drop of
// new files and a drop of files already listed, with the window shown so
// that the table and its headers do their bookkeeping as they do for a user;
// and the status column filling in for that many real files, with the
// longest the window went without handling its events meanwhile.
//
//   list_bench [benchmark flags]
//
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "ui/main_window_controller.h"
#include "ui/file_list_model.h"
#include "ui/my_scroll_view.h"
#include "tests/support/scratch_home.h"
#include "tests/support/x3f_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QDialog>
#include <QMimeData>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <filesystem>
#include <random>

namespace {

// Paths as a camera's card leaves them, a few folders of numbered files.
QStringList cardPaths(int count)
{
    QStringList paths;
    paths.reserve(count);
    for (int i = 0; i < count; ++i) {
        paths.append(QStringLiteral("/home/someone/Pictures/2024-05-%1/SDIM%2.X3F")
                         .arg(i / 1000 + 1, 2, 10, QLatin1Char('0'))
                         .arg(i, 5, 10, QLatin1Char('0')));
    }
    return paths;
}

// A file manager hands over its own order, which is not the list's.
QStringList scrambled(QStringList paths)
{
    std::mt19937 random(2024);
    std::shuffle(paths.begin(), paths.end(), random);
    return paths;
}

std::unique_ptr<QMimeData> dragOf(const QStringList &paths)
{
    QList<QUrl> urls;
    urls.reserve(paths.size());
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    return data;
}

struct Window {
    Window()
    {
        window.show();
        QCoreApplication::processEvents();
    }
    x3f::MyScrollView &table() { return *window.findChild<x3f::MyScrollView *>(QStringLiteral("filenameTableView")); }

    x3f::MainWindowController window;
};

// The open dialog's end with `count` chosen files, on an empty list. The
// dialog hands them over in the order the user picked them.
void BM_OpenDialogAdds(benchmark::State &state)
{
    const QStringList chosen = scrambled(cardPaths(static_cast<int>(state.range(0))));
    Window w;
    for (auto _ : state) {
        state.PauseTiming();
        w.window.setPathArray({});
        state.ResumeTiming();
        w.window.openPanelDidEnd(QDialog::Accepted, chosen);
        state.PauseTiming();
        if (w.window.pathArray().size() != chosen.size())
            state.SkipWithError("the list did not take every file");
        state.ResumeTiming();
    }
}

// A drop of `count` files, none of them listed yet, on an empty list.
void BM_DropNewFiles(benchmark::State &state)
{
    const QStringList dropped = scrambled(cardPaths(static_cast<int>(state.range(0))));
    const std::unique_ptr<QMimeData> drag = dragOf(dropped);
    Window w;
    for (auto _ : state) {
        state.PauseTiming();
        w.window.setPathArray({});
        state.ResumeTiming();
        w.table().performDragOperation(drag.get());
        state.PauseTiming();
        if (w.window.pathArray().size() != dropped.size())
            state.SkipWithError("the list did not take every file");
        state.ResumeTiming();
    }
}

// A drop of `count` files that the list already holds, one of them selected.
void BM_DropListedFiles(benchmark::State &state)
{
    const QStringList listed = cardPaths(static_cast<int>(state.range(0)));
    const std::unique_ptr<QMimeData> drag = dragOf(scrambled(listed));
    Window w;
    w.window.setPathArray(listed);
    w.table().selectRow(static_cast<int>(listed.size() / 2));
    for (auto _ : state) {
        w.table().performDragOperation(drag.get());
        state.PauseTiming();
        if (w.window.pathArray() != listed)
            state.SkipWithError("the list changed");
        state.ResumeTiming();
    }
}

// `count` small X3F files on disk, half of them needing a correction.
QStringList writtenPhotos(int count)
{
    static QStringList written;
    // Removed at the end of the program.
    static const QTemporaryDir scratch;
    const std::filesystem::path folder = QFile::encodeName(scratch.path()).toStdString();
    if (written.size() >= count)
        return written.mid(0, count);
    const x3f::testing::X3FFile right = x3f::testing::X3FBuilder().build();
    const x3f::testing::X3FFile wrong = x3f::testing::X3FBuilder::needingCorrection().build();
    for (int i = static_cast<int>(written.size()); i < count; ++i) {
        const std::filesystem::path path = folder / QStringLiteral("SDIM%1.X3F").arg(i, 5, 10, QLatin1Char('0')).toStdString();
        x3f::testing::writeBytes(path, (i % 2 ? wrong : right).bytes);
        written.append(QString::fromStdString(path.string()));
    }
    return written;
}

// A drop of `count` files on disk, then the status column filling in for
// all of them: the time until every row says what a run would do, and the
// longest gap between two turns of the event loop, which a user would feel
// as the window not answering.
void BM_StatusColumnFills(benchmark::State &state)
{
    const QStringList photos = writtenPhotos(static_cast<int>(state.range(0)));
    const std::unique_ptr<QMimeData> drag = dragOf(scrambled(photos));
    double longestGapMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<Window>();
        const auto &model = static_cast<const x3f::FileListModel &>(*w->table().model());
        QElapsedTimer sinceLastTurn;
        QTimer ticks;
        double longest = 0;
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            longest = std::max(longest, static_cast<double>(sinceLastTurn.nsecsElapsed()) / 1e6);
            sinceLastTurn.restart();
        });
        state.ResumeTiming();
        w->table().performDragOperation(drag.get());
        ticks.start(1);
        sinceLastTurn.start();
        while (!model.isInspected(photos.back()) || w->window.inspector().filesRead() < photos.size() ||
               !std::all_of(photos.begin(), photos.end(), [&](const QString &p) { return model.isInspected(p); }))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.PauseTiming();
        ticks.stop();
        longestGapMs = std::max(longestGapMs, longest);
        w.reset();
        state.ResumeTiming();
    }
    state.counters["longest_gap_ms"] = longestGapMs;
}

BENCHMARK(BM_OpenDialogAdds)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DropNewFiles)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DropListedFiles)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatusColumnFills)->Arg(20000)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window saves its geometry on the way out; not into the user's
    // settings.
    std::optional<x3f::testing::ScratchHome> home;
    try {
        home.emplace(x3f::testing::ScratchHome::Options{.withConfigHome = true, .withRuntimeDir = true});
    } catch (const std::exception &) {
        return 1;
    }
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("x3f-timefix-bench"));
    QCoreApplication::setApplicationName(QStringLiteral("list_bench"));

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
