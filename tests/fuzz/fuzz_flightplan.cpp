// Flight plan files of any content: reading them, and saving what was
// read and reading it again.

#include "FuzzCheck.h"

#include "record/FlightPlan.h"

namespace fp = record::flightplan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray file = fuzz::bytes(data, size);
    const QStringList texts = fp::parse(file);
    fuzz::check(texts.size() <= fp::kForms, "six forms at most");
    fuzz::check(!file.isEmpty() || texts.isEmpty(), "an empty file sets nothing");
    for (const QString &text : texts)
        fuzz::check(fuzz::onlyCrLf(text), "every line end is CR LF");

    // Saving the forms as they would then stand. The forms that the file
    // did not reach keep their texts: here those are empty.
    std::array<QString, fp::kForms> forms;
    for (qsizetype i = 0; i < texts.size(); ++i)
        forms[i] = texts[i];
    const QStringList again = fp::parse(fp::build(forms));

    // Reading the saved file gives every form back, the first five with
    // the line end in front of their separators. That holds unless a text
    // holds the separator itself, or the first one begins with what reads
    // as a byte-order mark.
    bool plain = !forms[0].startsWith(QChar(0xFEFF));
    for (const QString &text : forms)
        plain = plain && !text.contains(fp::kSeparator);
    if (!plain)
        return 0;
    fuzz::check(again.size() == fp::kForms, "a saved file sets all six forms");
    for (int i = 0; i < fp::kForms; ++i) {
        const QString expected = i + 1 < fp::kForms ? forms[i] + QStringLiteral("\r\n") : forms[i];
        fuzz::check(again[i] == expected, "saved forms read back");
    }
    return 0;
}
