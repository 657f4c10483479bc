#pragma once

namespace x3f {

// Gives the window's own widgets the accessible interfaces that tell a
// screen reader what they are and offer only actions that work: the file
// table (file_table_accessible.h), the read-only progress bar, the note's
// links and the split between the list and the log. Installed once, before
// the window is made; the other widgets keep Qt's own.
void installWindowAccessibility();

} // namespace x3f
