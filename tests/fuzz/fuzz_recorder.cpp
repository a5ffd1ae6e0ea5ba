// The recorder driven by command sequences of any content. The input is
// one hand-off a line: the ticks since the previous one, a blank, the
// command's first word, and after the next blank its argument, such as
// "120 forward 50".

#include "FuzzCheck.h"

#include "record/Recorder.h"

#include <QStringList>

#include <array>

namespace {

// The six forms as plain strings, checking every text the recorder hands
// over: the interface carries CR LF line ends only.
class CheckedForms : public record::FormStore {
public:
    bool isEmpty(int i) const override { return texts[form(i)].isEmpty(); }
    void append(int i, const QString &text) override
    {
        fuzz::check(fuzz::onlyCrLf(text), "appended texts use CR LF");
        texts[form(i)] += text;
    }
    QString text(int i) const override { return texts[form(i)]; }
    void setText(int i, const QString &text) override
    {
        fuzz::check(fuzz::onlyCrLf(text), "set texts use CR LF");
        texts[form(i)] = text;
    }

    std::array<QString, record::kFormCount> texts;

private:
    static int form(int i)
    {
        fuzz::check(i >= 0 && i < record::kFormCount, "one of the six forms");
        return i;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = QString::fromUtf8(fuzz::bytes(data, size));
    CheckedForms forms;
    qint64 now = 0;
    record::Recorder recorder(forms, [&now] { return now; });
    for (QString line : input.split(u'\n')) {
        // Typed commands are single lines: line breaks never reach the
        // recorder.
        line.replace(u'\r', u' ');
        qsizetype k = 0;
        qint64 step = 0;
        // A step of at most about 50 years of ticks: the tick counter of a
        // running program never comes near overflowing.
        while (k < line.size() && line[k].isDigit() && line[k].unicode() < 128 && step < 100000000000LL)
            step = step * 10 + (line[k++].unicode() - u'0');
        now += step;
        const QString rest = line.mid(k).trimmed();
        const qsizetype blank = rest.indexOf(u' ');
        const QString c = blank < 0 ? rest : rest.left(blank);
        const QString a = blank < 0 ? QString() : rest.mid(blank + 1);
        recorder.CreateIJList(c, a);
        // The previous hand-off's tick count is what the next pause is
        // measured from while a recording runs.
        fuzz::check(!recorder.mIsRec || recorder.mRecTick == now,
                    "a running recording measures from the last hand-off");
    }
    return 0;
}
