// Moves one file to the Trash and says where it went. The Trash tests run it
// as an unprivileged user, and wherever the move might never end.
#include "disk/trash.h"
#include "trash_location.h"

#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    try {
        const x3f::testing::OpenedLocation file(argv[1]);
        const auto entry = x3f::disk::moveToTrash(file.get());
        if (!entry) {
            std::puts("no Trash entry");
            return 1;
        }
        entry->keep();
        std::printf("%s\n%s\n", entry->pathInTrash().c_str(), entry->infoPath().c_str());
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 3;
    }
}
