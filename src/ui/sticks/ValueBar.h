#pragma once
// One value from -100 to 100 as a bar growing from the middle, with its
// name on the left and its number on the right.

#include <QWidget>

class ValueBar : public QWidget {
    Q_OBJECT
public:
    ValueBar(const QString &name, QWidget *parent = nullptr);

    void setValue(int value);
    int value() const { return mValue; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString mName;
    int mValue = 0;
};
