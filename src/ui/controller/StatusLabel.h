#pragma once
// A status label that shows its whole text where it can: the text's font
// shrinks step by step until the text fits the label, down to a readable
// smallest size; below that the lines are cut with an ellipsis. The whole
// text is always the label's tooltip, and text() is always the whole text.
//
// Fitting follows the text shown now: each setText() starts again from the
// layout's size, so one wide text does not shrink the label for good.

#include <QFontMetricsF>
#include <QLabel>
#include <QStringList>
#include <array>
#include <vector>

class StatusLabel : public QLabel {
    Q_OBJECT
public:
    // The smallest size a text is shrunk to before it is cut.
    static constexpr qreal kSmallestPointSize = 7.0;

    StatusLabel(qreal layoutPointSize, QWidget *parent);

    // Hides QLabel::setText: call it through a StatusLabel pointer.
    void setText(const QString &text);

    // The point size the current text is shown at, and whether it had to
    // be cut even at the smallest size.
    qreal shownPointSize() const { return font().pointSizeF(); }
    bool isCut() const { return mCut; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The sizes tried, largest first: the layout's, then smaller by steps.
    static constexpr qreal kPointStep = 0.5;
    // One size tried: its metrics, and the advances of the ASCII
    // characters, so that most lines are measured without shaping them
    // (telemetry sets the labels tens of times a second).
    struct Size {
        explicit Size(const QFont &font);
        QFontMetricsF metrics;
        std::array<qreal, 128> advance{};
        // The line's width, or a close estimate when the estimate alone
        // tells whether it fits into room.
        qreal width(const QString &line, qreal room) const;
    };
    // Size step i, made on first use.
    const Size &size(int step);
    bool fits(const Size &size) const;

    qreal mLayoutPointSize;
    std::vector<Size> mSizes;
    bool mCut = false;
    QStringList mLines;   // the text's lines
};
