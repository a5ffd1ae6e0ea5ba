#pragma once
// Appending to a text area whose lines may grow without end.
//
// A text area lays out a whole paragraph again each time it changes, so a
// line that keeps growing (stick commands, which get no answer, all land on
// one log line, and on one recorded line while no recording runs) would
// make every append dearer than the last. Worse, a plain text area keeps
// note of its widest paragraph, and when that one narrows (a growing
// paragraph that wraps moves a word to its next line) it measures every
// paragraph of the document again: an append at the end of a long log
// then costs as much as the whole log. A growing line is therefore
// continued in a new paragraph, marked as a continuation, before it would
// wrap in the area that shows it (and past a length limit): no paragraph
// ever wraps as it grows. The text is read back with those paragraphs
// joined again.

#include <QString>
#include <QStringView>
#include <QTextCursor>

class QTextDocument;

namespace longlines {

// Appends text at the end of the document; "\n" in it starts a new line.
// A new paragraph and the text after it go in as one edit, so that the
// area's note of its widest paragraph stays on the paragraph it was.
void append(QTextDocument &document, const QString &text);

// Adds text as a line of its own. When the document's last line is still
// open (it does not end with a line end), the text goes in front of that
// line, which stays open: a command's line still waiting for its answer
// is not cut in two.
void insertLine(QTextDocument &document, const QString &text);

// Replaces the document's text; "\n" in it starts a new line. Long lines
// are continued in marked paragraphs, as append() does, so that a file
// holding a long recorded line opens in about the time it takes to read.
void setText(QTextDocument &document, const QString &text);

// The document's text, its lines joined by lineEnd; the characters of each
// paragraph as they are (no-break spaces and line separators included).
QString text(const QTextDocument &document, QStringView lineEnd);

// A cursor that selects one line (counted from 0, as text() gives them)
// whole, over every paragraph it is continued in; a null cursor when the
// document has fewer lines.
QTextCursor selectLine(QTextDocument &document, int line);

} // namespace longlines
