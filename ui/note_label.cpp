/*
 * Makes a rich-text label's links keyboard stops and tells a screen reader which one has the
 * focus. Tab or Shift+Tab into the label goes through focusInEvent to focusNextPrevChild, which
 * lets QLabel move and then reports the link. No current link is stored: focusedLink works it out
 * from the selected text and links(), which parses the text afresh on each call.
 */
#include "ui/note_label.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QTextBlock>
#include <QTextDocument>

namespace x3f {

NoteLabel::NoteLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
}

QList<NoteLabel::Link> NoteLabel::links() const
{
    QTextDocument document;
    document.setHtml(text());
    QList<Link> found;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Starts afresh in each block, so a link is joined only to a piece directly before it in
        // the same paragraph.
        bool inLink = false;
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextCharFormat format = fragment.fragment().charFormat();
            // One link may come in pieces of different formats.
            if (format.isAnchor() && inLink && found.back().href == format.anchorHref())
                found.back().text += fragment.fragment().text();
            else if (format.isAnchor())
                found.append({format.anchorHref(), fragment.fragment().text()});
            inLink = format.isAnchor();
        }
    }
    return found;
}

int NoteLabel::focusedLink() const
{
    if (!hasFocus() || !hasSelectedText())
        return -1;
    const QList<Link> all = links();
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (all.at(i).text == selectedText())
            return int(i);
    }
    return -1;
}

void NoteLabel::focusInEvent(QFocusEvent *event)
{
    QLabel::focusInEvent(event);
    // Only Tab and Shift+Tab step on to a link at once; a mouse click or a window switch leaves
    // the selection alone.
    if (event->reason() == Qt::TabFocusReason)
        focusNextPrevChild(true);
    else if (event->reason() == Qt::BacktabFocusReason)
        focusNextPrevChild(false);
}

bool NoteLabel::focusNextPrevChild(bool next)
{
    const bool stays = QLabel::focusNextPrevChild(next);
    if (stays)
        tellFocusedLink();
    return stays;
}

void NoteLabel::tellFocusedLink()
{
    // The child number is the link's zero-based place in links().
    if (const int link = focusedLink(); link >= 0 && QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(link);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace x3f
