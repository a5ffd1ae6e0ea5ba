#include "ui/recplay/TextAreaForms.h"

#include "common/TextUtil.h"
#include "ui/LongLines.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

namespace record {

TextAreaForms::TextAreaForms(const std::array<QPlainTextEdit *, kFormCount> &areas)
    : mAreas(areas)
{
}

bool TextAreaForms::isEmpty(int i) const
{
    return mAreas[i]->document()->isEmpty();
}

void TextAreaForms::append(int i, const QString &text)
{
    QPlainTextEdit *area = mAreas[i];
    longlines::append(*area->document(), toWidget(text));
    QScrollBar *bar = area->verticalScrollBar();
    bar->setValue(bar->maximum());
}

QString TextAreaForms::text(int i) const
{
    // Each paragraph's characters as typed (plain text would turn a no-break
    // space into a blank); its line ends become CR LF.
    return fromWidget(longlines::text(*mAreas[i]->document(), u"\n"));
}

void TextAreaForms::setText(int i, const QString &text)
{
    // The area's own setPlainText would put a long line into one paragraph,
    // whose layout costs grow with the square of its length.
    QPlainTextEdit *area = mAreas[i];
    longlines::setText(*area->document(), toWidget(text));
    area->moveCursor(QTextCursor::Start);
}

QString TextAreaForms::fromWidget(const QString &text)
{
    return text::unifyLineEnds(text, u"\r\n", true);
}

// A line separator would stay a soft break inside one paragraph; it is read
// back as a line end, so it is made one here.
QString TextAreaForms::toWidget(const QString &text)
{
    return text::unifyLineEnds(text, u"\n", true);
}

} // namespace record
