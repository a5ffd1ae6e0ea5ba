#include "ui/LongLines.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextDocument>

namespace longlines {

namespace {

// Long enough that ordinary lines never split, short enough that laying
// out one paragraph stays cheap.
constexpr int kParagraphLimit = 500;
constexpr int kContinued = 1;
// A line this wide or wider: the area does not wrap.
constexpr qreal kNoWrap = 1e6;

// Whether the paragraph with `more` at its end would no longer fit on one
// line of the area that lays the document out (never when it does not
// wrap). Measured on the paragraph's own layout when it has one, else on
// a neighbour's line width.
bool wouldWrap(const QTextDocument &document, const QTextBlock &paragraph, QStringView more)
{
    const QTextLayout *own = paragraph.layout();
    if (own->lineCount() > 1)
        return true;   // wrapped already: it grows no more
    const QFontMetricsF metrics(document.defaultFont());
    // Trailing blanks counted and a character to spare: rather a new
    // paragraph a little early than a wrap after all.
    const qreal spare = metrics.averageCharWidth();
    if (own->lineCount() == 1) {
        const QTextLine line = own->lineAt(0);
        return line.width() < kNoWrap
               && line.naturalTextWidth() + metrics.horizontalAdvance(more.toString()) > line.width() - spare;
    }
    QTextBlock laidOut = paragraph.previous();
    for (int i = 0; i < 8 && laidOut.isValid() && laidOut.layout()->lineCount() == 0; ++i)
        laidOut = laidOut.previous();
    if (!laidOut.isValid() || laidOut.layout()->lineCount() == 0)
        return false;
    const qreal width = laidOut.layout()->lineAt(0).width();
    return width < kNoWrap && metrics.horizontalAdvance(paragraph.text() + more.toString()) > width - spare;
}

} // namespace

void append(QTextDocument &document, const QString &text)
{
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    const QTextBlock open = cursor.block();
    const QStringView firstLine = QStringView(text).left(text.indexOf(u'\n'));
    // A growing line goes on in a new paragraph before it would wrap (and
    // past the paragraph limit): a paragraph that wraps as it grows may
    // narrow its widest line, and the area then measures every paragraph
    // of the document again to find the widest, at every append that
    // follows. The paragraph and the text go in in one edit, so that the
    // area's note of its widest paragraph stays on the one it was.
    if (!text.isEmpty() && text.front() != u'\n' && !open.text().isEmpty()
        && (open.length() > kParagraphLimit || wouldWrap(document, open, firstLine))) {
        cursor.insertText(u'\n' + text);
        open.next().setUserState(kContinued);
        return;
    }
    cursor.insertText(text);
}

void insertLine(QTextDocument &document, const QString &text)
{
    QTextBlock open = document.lastBlock();
    if (open.text().isEmpty()) {
        append(document, text + u'\n');
        return;
    }
    // The open line may go on in marked paragraphs: go to its first.
    while (open.userState() == kContinued && open.previous().isValid())
        open = open.previous();
    // The line and its end in one edit, as append() does.
    QTextCursor cursor(open);
    cursor.insertText(text + u'\n');
    // The line's first paragraph is its own again, wherever the marks went.
    cursor.block().setUserState(-1);
    cursor.block().previous().setUserState(-1);
}

void setText(QTextDocument &document, const QString &text)
{
    // Cut every line into pieces of at most the paragraph limit (never
    // between the two halves of a surrogate pair), set them all at once and
    // then mark the pieces that continue a line.
    QString pieces;
    pieces.reserve(text.size() + text.size() / kParagraphLimit + 1);
    QList<bool> continued;
    qsizetype start = 0;
    while (true) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        qsizetype from = start;
        do {
            qsizetype to = qMin(from + kParagraphLimit, end);
            if (to < end && text.at(to).isLowSurrogate())
                --to;
            if (!continued.isEmpty())
                pieces += u'\n';
            pieces += QStringView(text).sliced(from, to - from);
            continued.append(from != start);
            from = to;
        } while (from < end);
        if (end == text.size())
            break;
        start = end + 1;
    }
    document.setPlainText(pieces);
    qsizetype i = 0;
    for (QTextBlock block = document.begin(); block.isValid() && i < continued.size();
         block = block.next(), ++i)
        block.setUserState(continued.at(i) ? kContinued : -1);
}

QString text(const QTextDocument &document, QStringView lineEnd)
{
    // The raw text holds the paragraphs, characters as they are, with a
    // paragraph separator between each two: cheaper to cut at those than
    // to take every paragraph's text, which the Flight Path window does
    // after every change of a recording.
    QString raw = document.toRawText();
    const auto continued = [](const QTextBlock &b) { return b.userState() == kContinued; };
    bool anyContinued = false;
    for (QTextBlock block = document.begin().next(); block.isValid() && !anyContinued; block = block.next())
        anyContinued = continued(block);
    if (!anyContinued)
        return raw.replace(QChar::ParagraphSeparator, lineEnd.toString());
    QString out;
    out.reserve(raw.size() + document.blockCount() * (lineEnd.size() - 1));
    qsizetype from = 0;
    for (QTextBlock block = document.begin().next(); block.isValid(); block = block.next()) {
        const qsizetype separator = block.position() - 1;
        out += QStringView(raw).sliced(from, separator - from);
        if (!continued(block))
            out += lineEnd;
        from = separator + 1;
    }
    out += QStringView(raw).sliced(from);
    return out;
}

QTextCursor selectLine(QTextDocument &document, int line)
{
    int at = -1;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block == document.begin() || block.userState() != kContinued)
            ++at;
        if (at < line)
            continue;
        QTextBlock last = block;
        while (last.next().isValid() && last.next().userState() == kContinued)
            last = last.next();
        QTextCursor cursor(block);
        cursor.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
        return cursor;
    }
    return {};
}

} // namespace longlines
