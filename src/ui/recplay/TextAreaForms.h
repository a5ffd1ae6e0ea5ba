#pragma once
// The six text forms kept in six plain text areas.
//
// The areas hold their lines as paragraphs, while the recorder and the
// flight plan file speak CR LF. This class converts at the boundary, in both
// directions, so that a text set here is read back exactly, trailing line end
// included.

#include "record/Recorder.h"

#include <array>

class QPlainTextEdit;

namespace record {

class TextAreaForms : public FormStore {
public:
    explicit TextAreaForms(const std::array<QPlainTextEdit *, kFormCount> &areas);

    bool isEmpty(int i) const override;
    // Inserts at the end of the document, leaving the user's cursor and any
    // edits alone, then scrolls the area to its end.
    void append(int i, const QString &text) override;
    QString text(int i) const override;
    void setText(int i, const QString &text) override;

    // Text taken from an area's document (paragraph and line separators, or
    // "\n" as plain text gives them) with CR LF line ends.
    static QString fromWidget(const QString &text);
    // Every line end (CR LF, lone CR, lone LF, paragraph or line separator)
    // made the "\n" that an area turns into a paragraph break.
    static QString toWidget(const QString &text);

private:
    std::array<QPlainTextEdit *, kFormCount> mAreas;
};

} // namespace record
