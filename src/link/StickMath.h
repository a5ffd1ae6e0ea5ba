#pragma once
// Stick values of the two pads: a pointer position on a 100-pixel pad
// becomes a value from -100 to 100 in steps of 20.

#include <QString>

#include <optional>

namespace stick {

inline constexpr int kCentre = 50;   // pad pixel of the rest position

// The value of a pointer offset from the centre (positive to the right
// or upward): the offset in tens, truncated toward zero, times 20,
// limited to -100..100. The centre band is 19 pixels wide, the others 10.
int bandValue(qint64 offset);

// Horizontal value of pad pixel x, vertical value of pad pixel y (up is
// positive).
int horizontal(int x);
int vertical(int y);

// The drone's stick command: left/right, forward/back, up/down, yaw.
QString rcCommand(int leftRight, int forwardBack, int upDown, int yaw);

// The four stick values the drone flies by, each -100..100, in the order
// of its stick command.
struct Sticks {
    int leftRight = 0;
    int forwardBack = 0;
    int upDown = 0;
    int yaw = 0;

    bool centred() const { return leftRight == 0 && forwardBack == 0 && upDown == 0 && yaw == 0; }
    QString command() const { return rcCommand(leftRight, forwardBack, upDown, yaw); }
    friend bool operator==(const Sticks &, const Sticks &) = default;
};

// The values of a stick command as the drone reads it: "rc" and four
// whole numbers from -100 to 100, single blanks between; none otherwise.
std::optional<Sticks> readSticks(const QString &command);

} // namespace stick
