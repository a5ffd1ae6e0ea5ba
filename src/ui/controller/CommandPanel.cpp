// The command panel: command buttons, distance / angle / speed controls,
// the free command field and the mission pad switch.

#include "common/TextUtil.h"
#include "link/CommandPath.h"
#include "link/DroneLink.h"
#include "ui/controller/CntWin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <algorithm>

namespace {

constexpr int kFirstQuery = 16;

// Rewrites the number in the captions of buttons first..last and keeps the
// combo box showing the same number, unless the user is typing into it.
void spreadValue(CntWin &w, QSlider *slider, int first, int last, QComboBox *box,
                 const QComboBox *typingInto)
{
    const QString v = QString::number(slider->value());
    for (int i = first; i <= last; ++i) {
        QPushButton *b = w.ComPB[i];
        b->setText(text::word(b->text(), 1) + u' ' + v);
    }
    if (box != typingInto && box->currentText() != v)
        box->setEditText(v);
}

} // namespace

// Moves the slider to the number typed into its combo box. Typing "120"
// passes through "1" and "12", which the distance slider clamps to 20:
// writing that back into the box while the user types would turn the
// keystrokes into "2020". So the box keeps what the user types, and shows
// the slider's value once the typing is finished.
static void takeTypedValue(QComboBox *box, QSlider *slider, QComboBox *&typingInto)
{
    const qint64 n = text::leadingNumber(box->currentText());
    if (n == slider->value())
        return;
    const bool typed = box->lineEdit() && box->lineEdit()->hasFocus();
    if (typed)
        typingInto = box;
    slider->setValue(int(std::clamp<qint64>(n, slider->minimum(), slider->maximum())));
    typingInto = nullptr;
}

void CntWin::settleTypedValue(QComboBox *box, QSlider *slider)
{
    const QString v = QString::number(slider->value());
    if (box->currentText() != v)
        box->setEditText(v);
}

void CntWin::ComPB_Action(int index)
{
    // A query chooses the label its answer goes to.
    if (index >= kFirstQuery) {
        mStaID = index - kFirstQuery;
        link().setAnswerLabel(mStaID);
    }
    mPath.send(ComPB[index]->text(), command::button());
}

void CntWin::dSld_ValueChanged()
{
    spreadValue(*this, dSld, 6, 11, dTa, mTypingInto);
}

void CntWin::aSld_ValueChanged()
{
    spreadValue(*this, aSld, 4, 5, aTa, mTypingInto);
}

void CntWin::dTa_TextChanged()
{
    takeTypedValue(dTa, dSld, mTypingInto);
}

void CntWin::aTa_TextChanged()
{
    takeTypedValue(aTa, aSld, mTypingInto);
}

void CntWin::SpeedSld_ValueChanged()
{
    mPath.send(QStringLiteral("speed ") + QString::number(SpeedSld->value()), command::speed());
}

void CntWin::PushButton1_Action()
{
    mPath.send(CmdEF->text(), command::typed());
}

void CntWin::MissionPadCB_Action()
{
    const QString command = MissionPadCB->isChecked() ? QStringLiteral("mon") : QStringLiteral("moff");
    mPath.send(command, command::setting());
}
