#include "ui/folder_walks.h"

#include <QFile>
#include <QMetaObject>

#include <algorithm>
#include <utility>

namespace x3f {

FolderWalks::~FolderWalks()
{
    // Cancelled, each stops at the next folder.
    cancel();
}

void FolderWalks::start(const QStringList &names, QObject *receiver, std::function<void(const FileSelection &)> found)
{
    // The walks that have ended give their threads back.
    _walks.remove_if([](const Walk &walk) { return walk.state->reported.load(); });

    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(names.size()));
    for (const QString &name : names)
        arguments.push_back(QFile::encodeName(name).toStdString());
    Walk &walk = _walks.emplace_back();
    // The receiver outlives the thread, which its owner joins; the queued
    // call is dropped if the receiver goes before it is delivered.
    walk.thread = std::jthread([arguments = std::move(arguments), receiver, found = std::move(found),
                                state = walk.state, pause = _pause] {
        const FileSelection::Watch watch{
            .listing =
                [&state, pause](const std::string &folder, qsizetype count) {
                    {
                        const std::lock_guard lock(state->lock);
                        state->folder = folder;
                        state->found = count;
                    }
                    if (pause.count() > 0)
                        std::this_thread::sleep_for(pause);
                },
            .stopRequested = [&state] { return state->cancelled.load(); },
        };
        auto selection = std::make_shared<const FileSelection>(arguments, FileSelection::BeforeListing{}, watch);
        QMetaObject::invokeMethod(
            receiver,
            [found, selection, state] {
                state->reported.store(true);
                // A cancelled walk found only part of what there is.
                if (!state->cancelled.load())
                    found(*selection);
            },
            Qt::QueuedConnection);
    });
}

bool FolderWalks::busy() const
{
    return std::any_of(_walks.begin(), _walks.end(), [](const Walk &walk) {
        return !walk.state->reported.load() && !walk.state->cancelled.load();
    });
}

FolderWalks::Progress FolderWalks::progress() const
{
    Progress progress;
    for (const Walk &walk : _walks) {
        if (walk.state->reported.load() || walk.state->cancelled.load())
            continue;
        const std::lock_guard lock(walk.state->lock);
        if (!walk.state->folder.empty())
            progress.folder = QFile::decodeName(QByteArray::fromStdString(walk.state->folder));
        progress.found += walk.state->found;
    }
    return progress;
}

void FolderWalks::cancel()
{
    for (Walk &walk : _walks)
        walk.state->cancelled.store(true);
}

} // namespace x3f
