#pragma once
// Settings shared by the windows' text controls.

class QLineEdit;
class QPlainTextEdit;

namespace textfields {

// A multi-line text area of the windows: Tab moves the focus on instead of
// typing a tab, and the selection is shown only while the area has the
// focus.
void setUpArea(QPlainTextEdit &area);

// A single-line field takes text of any length (Qt cuts at 32,767
// characters by default, which would cut a long command or path short).
void setUpField(QLineEdit &field);

} // namespace textfields
