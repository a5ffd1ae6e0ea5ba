#pragma once
// The flight plan file: the six text forms in one UTF-8 text file, with a
// separator block (line end, section separator, line end) between each two
// of them. Pure logic; the window's handlers do the dialogs and the file.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>

namespace record::flightplan {

inline constexpr int kForms = 6;
inline const QString kSeparator = QStringLiteral("//--------------------//");
inline const QString kProposedName = QStringLiteral("FlightPlan.txt");

// The file's bytes: the six texts (CR LF line ends) in order, a separator
// block after each of the first five, UTF-8 without a byte-order mark.
QByteArray build(const std::array<QString, kForms> &texts);

// The texts a file sets, in form order from form 0: entry i goes to form i;
// forms past the end of the list keep their texts. An empty file sets
// nothing. Line ends of any kind become CR LF. A section is taken up to a
// separator that a line end follows, so it keeps the line end in front of
// that separator; a separator that ends the file still counts as one and
// gives the next form an empty text. Sections past the sixth are ignored.
// Malformed UTF-8, a sequence cut short at the end of the file included,
// is read as replacement characters.
QStringList parse(const QByteArray &bytes);

} // namespace record::flightplan
