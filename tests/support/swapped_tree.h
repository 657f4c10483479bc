#pragma once

#include "tests/support/other_user.h"
#include "tests/support/scratch_home.h"

#include <filesystem>
#include <optional>

namespace x3f::testing {

// A tree of another user's, at the scratch home's photos(): its subfolder
// sub/ holds theirs.X3F, and they keep swapping it with a link to a folder
// of ours that holds ours.X3F, as long as this object lives. A walk of the
// tree that ever shows ours.X3F has entered the link.
class SwappedTree {
public:
    explicit SwappedTree(const ScratchHome &scratch);
    ~SwappedTree();
    SwappedTree(const SwappedTree &) = delete;
    SwappedTree &operator=(const SwappedTree &) = delete;

    // False when the tree could not be made, or the other user not started.
    bool swapping() const { return _swapper && _swapper->running(); }
    // Ends the swaps; how many there were, or -1 when unknown.
    long stop();

    const std::filesystem::path top;
    const std::filesystem::path ours;

private:
    int _folder = -1;
    std::optional<OtherUserLoop> _swapper;
};

} // namespace x3f::testing
