// The recorder driven by command sequences of any content. The input is
// one hand-off a line: the ticks since the previous one, a blank, the
// command's first word, and after the next blank its argument, such as
// "120 forward 50".
//
// Besides the interface's own promises, the forms are checked against what
// was fed in: each WAIT is the ticks since the previous hand-off of the
// recording, form 0 holds the commands in order, and line numbers appear
// only when a recording ends, once.

#include "FuzzCheck.h"

#include "record/Recorder.h"

#include <QStringList>
#include <QStringView>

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
        // Form 0 is compared whole after each hand-off. In the others no
        // typed text comes first: a leading WAIT is the recorder's own.
        if (form(i) > 0 && text.startsWith(QLatin1String(":WAIT")))
            fuzz::check(!wait.isEmpty() && text.startsWith(wait),
                        "a pause is written only during a recording: the ticks since its previous hand-off");
        texts[i] += text;
    }
    QString text(int i) const override { return texts[form(i)]; }
    void setText(int i, const QString &text) override
    {
        fuzz::check(fuzz::onlyCrLf(text), "set texts use CR LF");
        form(i);
        if (text.isEmpty()) {
            ++emptied;
        } else {
            fuzz::check(endsRecording && i >= 1, "line numbers only when a recording ends, not in form 0");
            fuzz::check(text == numbered(texts[i]), "each complete line numbered 10, 20, 30, ...");
            ++renumbered;
        }
        texts[i] = text;
    }

    std::array<QString, record::kFormCount> texts;
    // Set for each hand-off: the pause the recorder must write (":WAIT<n>"
    // and a line end; empty while idle), and whether it ends a recording.
    QString wait;
    bool endsRecording = false;
    int emptied = 0;
    int renumbered = 0;

private:
    static int form(int i)
    {
        fuzz::check(i >= 0 && i < record::kFormCount, "one of the six forms");
        return i;
    }

    // The text with every complete line numbered and the rest dropped.
    static QString numbered(const QString &text)
    {
        QString lines;
        const QList<QStringView> fields = QStringView(text).split(u"\r\n");
        for (qsizetype m = 1; m < fields.size(); ++m) {
            lines += QString::number(10 * m) + u' ';
            lines += fields[m - 1];
            lines += u"\r\n";
        }
        return lines;
    }
};

bool isWord(const QString &c, const char *word)
{
    return c.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = QString::fromUtf8(fuzz::bytes(data, size));
    CheckedForms forms;
    qint64 now = 0;
    record::Recorder recorder(forms, [&now] { return now; });
    // What the forms must show, kept apart from the recorder.
    bool recording = false;
    qint64 lastHandOff = 0;
    QString original;   // form 0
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

        const bool takeoff = isWord(c, "takeoff");
        const bool ending = isWord(c, "land") || isWord(c, "stop") || isWord(c, "emergency")
                            || (isWord(c, "Disconnect") && recording);
        forms.wait = recording ? QStringLiteral(":WAIT%1\r\n").arg(now - lastHandOff) : QString();
        forms.endsRecording = recording && ending;
        forms.emptied = 0;
        forms.renumbered = 0;
        // Each command appends its pause, itself and its line end if it ends
        // the recording; "command" appends nothing of its own. The second
        // text follows whatever it appended (even for "command", and after
        // the line end of a landing).
        const QString tail = a.isEmpty() ? QString() : u' ' + a;
        if (takeoff)
            original = QStringLiteral("command:WAIT30\r\n") + c + tail;
        else if (isWord(c, "command"))
            original += tail;
        else
            original += (original.isEmpty() ? QString() : forms.wait) + c
                        + (ending ? QStringLiteral("\r\n") : QString()) + tail;

        recorder.CreateIJList(c, a);

        fuzz::check(forms.texts[0] == original, "form 0 holds the commands in order, with their pauses");
        fuzz::check(forms.emptied == (takeoff ? record::kFormCount : 0), "takeoff, and only it, empties every form");
        fuzz::check(forms.renumbered == (forms.endsRecording ? record::kFormCount - 1 : 0),
                    "forms 1 to 5 numbered once when a recording ends, and only then");
        if (recording || takeoff)
            lastHandOff = now;
        recording = takeoff || (recording && !ending);
        fuzz::check(recorder.mIsRec == recording, "a recording runs from takeoff to its end");
        // The previous hand-off's tick count is what the next pause is
        // measured from while a recording runs.
        fuzz::check(!recorder.mIsRec || recorder.mRecTick == now,
                    "a recording measures from the last hand-off");
    }
    return 0;
}
