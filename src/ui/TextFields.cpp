#include "ui/TextFields.h"

#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>

#include <limits>

namespace textfields {

void setUpArea(QPlainTextEdit &area)
{
    area.setTabChangesFocus(true);
    // A text area paints its selection in the inactive colours while it
    // has no focus: make those invisible.
    QPalette p = area.palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, Qt::transparent);
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Inactive, QPalette::Text));
    area.setPalette(p);
}

void setUpField(QLineEdit &field)
{
    field.setMaxLength(std::numeric_limits<int>::max());
}

} // namespace textfields
