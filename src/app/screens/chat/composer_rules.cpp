/*
 * Computes what an edit may leave in the field, from the text before and after it, without
 * touching a widget. Capitalisation runs first and the length limit second; the only state carried
 * between edits is the caller's armed flag. Limits count code points while selections are UTF-16
 * positions, so lengths are converted before a cut.
 */
#include "screens/chat/composer_rules.h"

#include <QTextBoundaryFinder>

qsizetype codePointCount(const QString &text) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Only a complete surrogate pair is skipped as one; a lone half still counts. A letter
        // followed by an emoji outside the basic plane has size 3 and count 2.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

namespace {

// The UTF-16 length of the first `codePoints` code points.
qsizetype prefixLength(const QString &text, qsizetype codePoints) {
    qsizetype i = 0;
    // Steps over whole pairs, so a cut at the result never splits one; a shorter text gives its
    // full size.
    for (qsizetype seen = 0; seen < codePoints && i < text.size(); ++seen)
        i += text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
    return i;
}

}  // namespace

ComposerText limitCodePoints(const ComposerText &before, const ComposerText &after, qsizetype limit) {
    const qsizetype count = codePointCount(after.text);
    if (count <= limit)
        return after;
    const qsizetype countBefore = codePointCount(before.text);
    // A text already over the limit (a long message opened for editing) may still shrink.
    if (countBefore >= limit)
        return count < countBefore ? after : before;
    const int kept = int(prefixLength(after.text, limit));
    return {after.text.left(kept), kept, kept};
}

ComposerText capitalizeFirstLetter(const ComposerText &before, const ComposerText &after, bool &armed) {
    // Clearing the field returns before the flag is touched, so an armed flag stays armed.
    if (after.text.isEmpty())
        return after;
    const bool apply = armed && before.text.isEmpty();
    armed = false;
    if (!apply)
        return after;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, after.text);
    const qsizetype end = graphemes.toNextBoundary();
    const qsizetype first = end > 0 ? end : after.text.size();
    const QString upper = after.text.left(first).toUpper();
    // A capital can be longer than its letter ("ß" gives "SS"): positions after it move along.
    const int grown = int(upper.size() - first);
    // With "ß" typed first, first is 1 and grown is 1, so a caret at 1 moves to 2, behind "SS".
    const auto moved = [first, grown](int position) { return position >= first ? position + grown : position; };
    return {upper + after.text.mid(first), moved(after.selectionStart), moved(after.selectionEnd)};
}

ComposerText applyComposerRules(const ComposerText &before, const ComposerText &after, bool &armed) {
    // The limit comes last because capitalising can lengthen the text.
    return limitCodePoints(before, capitalizeFirstLetter(before, after, armed));
}

ComposerCounter composerCounter(qsizetype codePoints) {
    if (codePoints < composerCounterFrom)
        return {};
    return {true, codePoints >= composerWarningFrom,
            QStringLiteral("%1 / %2").arg(codePoints).arg(composerLimit)};
}

ComposerKey composerKey(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat, bool enterSends) {
    // Return and the keypad's Enter are treated alike, and a held key's repeats never send.
    if (autoRepeat || (key != Qt::Key_Return && key != Qt::Key_Enter))
        return ComposerKey::pass;
    if (enterSends)
        return modifiers.testFlag(Qt::ShiftModifier) ? ComposerKey::pass : ComposerKey::send;
    const bool sendChord = modifiers.testFlag(Qt::ControlModifier) || modifiers.testFlag(Qt::MetaModifier);
    return sendChord ? ComposerKey::send : ComposerKey::pass;
}
