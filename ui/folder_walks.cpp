#include "ui/folder_walks.h"

#include <QFile>
#include <QMetaObject>

#include <algorithm>
#include <utility>

namespace x3f {

FolderWalks::~FolderWalks() = default;

void FolderWalks::start(const QStringList &names, QObject *receiver, std::function<void(const FileSelection &)> found)
{
    // The walks that have ended give their threads back.
    _walks.remove_if([](const Walk &walk) { return walk.reported->load(); });

    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(names.size()));
    for (const QString &name : names)
        arguments.push_back(QFile::encodeName(name).toStdString());
    Walk &walk = _walks.emplace_back();
    // The receiver outlives the thread, which its owner joins; the queued
    // call is dropped if the receiver goes before it is delivered.
    walk.thread = std::jthread([arguments = std::move(arguments), receiver, found = std::move(found),
                                reported = walk.reported] {
        auto selection = std::make_shared<const FileSelection>(arguments);
        QMetaObject::invokeMethod(
            receiver,
            [found, selection, reported] {
                reported->store(true);
                found(*selection);
            },
            Qt::QueuedConnection);
    });
}

bool FolderWalks::busy() const
{
    return std::any_of(_walks.begin(), _walks.end(), [](const Walk &walk) { return !walk.reported->load(); });
}

} // namespace x3f
