/*
 * Lays out the tree, hands it to the other user and starts a loop that exchanges the two names.
 * Any failure on the way leaves _swapper empty or not running, which swapping() reports.
 */
#include "tests/support/swapped_tree.h"

#include <fcntl.h>
#include <stdio.h> // renameat2
#include <unistd.h>

#include <cstdio>
#include <utility>

namespace x3f::testing {

namespace fs = std::filesystem;

SwappedTree::SwappedTree(const ScratchHome &scratch) : top(scratch.photos()), ours(scratch.root() / "ours")
{
    // mkdtemp lets only the owner in; the other user needs search permission here to reach the
    // tree by path.
    fs::permissions(scratch.root(), fs::perms::others_exec, fs::perm_options::add);
    fs::create_directories(top / "sub");
    fs::create_directories(ours);
    for (const fs::path &path : {top / "sub" / "theirs.X3F", ours / "ours.X3F"})
        std::fclose(std::fopen(path.c_str(), "w"));
    fs::create_directory_symlink(ours, top / "swap");
    for (const fs::path &path : {top, top / "sub", top / "sub" / "theirs.X3F", top / "swap"}) {
        // lchown changes the link itself, so the folder it leads to stays ours.
        if (::lchown(path.c_str(), otherUser, otherGroup) != 0)
            return;
    }
    _folder = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The child inherits the descriptor, as O_CLOEXEC acts only on exec. The exchange is atomic,
    // so both names exist at every moment.
    if (_folder >= 0)
        _swapper.emplace([folder = _folder] { ::renameat2(folder, "sub", folder, "swap", RENAME_EXCHANGE); });
}

long SwappedTree::stop()
{
    const long swaps = _swapper ? _swapper->stop() : -1;
    if (_folder >= 0)
        ::close(std::exchange(_folder, -1));
    return swaps;
}

SwappedTree::~SwappedTree() { stop(); }

} // namespace x3f::testing
