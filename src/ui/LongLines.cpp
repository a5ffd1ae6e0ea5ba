#include "ui/LongLines.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace longlines {

namespace {

// Long enough that ordinary lines never split, short enough that laying
// out one paragraph stays cheap.
constexpr int kParagraphLimit = 500;
constexpr int kContinued = 1;

} // namespace

void append(QTextDocument &document, const QString &text)
{
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    if (!text.isEmpty() && text.front() != u'\n' && cursor.block().length() > kParagraphLimit) {
        cursor.insertBlock();
        cursor.block().setUserState(kContinued);
    }
    cursor.insertText(text);
}

QString text(const QTextDocument &document, QStringView lineEnd)
{
    QString out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin() && block.userState() != kContinued)
            out += lineEnd;
        out += block.text();
    }
    return out;
}

} // namespace longlines
