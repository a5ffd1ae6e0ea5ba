#pragma once
// The flight recorder: turns each handed-over command into pieces of six
// text forms (the plain command list and five BASIC program dialects).
//
// The recorder knows nothing of widgets: it works on a FormStore, which the
// Record & Play window implements over its six text areas and tests
// implement over plain strings. Texts crossing this interface always use
// CR LF line ends.

#include <QString>
#include <functional>

namespace record {

inline constexpr int kFormCount = 6;

// The six text forms as the recorder sees them.
class FormStore {
public:
    virtual ~FormStore() = default;
    // True when form i holds no text at all. Must not cost more than O(1):
    // it is asked on every hand-off.
    virtual bool isEmpty(int i) const = 0;
    // Appends text at the end of form i and shows the end of it.
    // Must not re-set the whole text: its cost may not grow with the form.
    virtual void append(int i, const QString &text) = 0;
    // The whole text of form i, CR LF line ends.
    virtual QString text(int i) const = 0;
    // Replaces the whole text of form i (CR LF line ends).
    virtual void setText(int i, const QString &text) = 0;
};

// Monotonic tick counter, 60 ticks a second.
using TickSource = std::function<qint64()>;

// The whole ticks (1/60 s each) in ms milliseconds, rounded down: 16 ms
// are 0 ticks, 17 ms are 1, 1000 ms are 60. ms must not be negative. No
// overflow for any ms: a long-running program's clock may be large.
qint64 ticksFromMs(qint64 ms);

// The ticks since the first call, on a monotonic clock (ticksFromMs of its
// milliseconds): the recorder's clock unless a test gives its own.
qint64 systemTicks();

class Recorder {
public:
    explicit Recorder(FormStore &forms, TickSource ticks = systemTicks);

    // One hand-off: c is the command's first text, a its second text.
    void CreateIJList(const QString &c, const QString &a);

    bool mIsRec = false;   // a recording is running
    qint64 mRecTick = 0;   // tick count at the previous hand-off (or takeoff)

private:
    FormStore &mForms;
    TickSource mTicks;
};

} // namespace record
