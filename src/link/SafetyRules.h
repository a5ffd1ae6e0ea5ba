#pragma once
// What a command does to the drone's safety, whoever sends it: to the
// stick values it flies by, to a landing under way. Pure logic: the link
// (DroneLink) applies it to every command that leaves, so the pads, the
// gamepad, the keys, the buttons, the command field, PLAY, closing and
// flitbench-play all follow the same rules.

#include <QString>

#include <array>

namespace safety {

enum class Effect {
    // A query, a setting, the speed: the sticks and a landing go on.
    None,
    // "rc": new stick values, which the drone holds until the next ones.
    Sticks,
    // A manoeuvre of the drone's own or a takeoff: the drone stops flying
    // by the sticks, so their repeats end (they would fly on after it, or
    // break into the manoeuvre), and so do a landing's copies (the user
    // took over).
    TakeOver,
    // "stop" (hover) or "emergency" (motors off): as TakeOver, except that
    // a centring's copies go on: they ask for nothing else, and one of them
    // may be the only one the drone hears.
    Halt,
    // "land": takes over from the sticks and starts the one landing
    // procedure (DroneLink).
    Land,
};

Effect effectOf(const QString &command);

// Whether the drone, obeying this command, stops flying by the sticks: a
// manoeuvre of its own, a landing, a stop. A command the drone refuses
// (unknown, out of range) takes nothing over.
bool takesOverFromSticks(const QString &command);

// The landing's copies, from the first: one burst of radio loss (tens to
// hundreds of milliseconds) must not take every copy, so they spread over
// about two seconds, closer at first, when an answer is most likely.
inline constexpr std::array<qint64, 6> kLandingCopyAtMs{0, 250, 600, 1000, 1450, 2000};

} // namespace safety
