/*
 * Sorts a command by what it does to stick flying. An rc line is recognised first; anything else
 * goes through plan::readCommand.
 */
#include "link/SafetyRules.h"

#include "link/StickMath.h"
#include "plan/DroneRules.h"

namespace safety {

bool takesOverFromSticks(const QString &command)
{
    using plan::Action;
    const plan::Command c = plan::readCommand(command);
    if (!c.ok())
        return false;
    switch (c.action) {
    case Action::Takeoff:
    case Action::Land:
    case Action::Stop:
    case Action::Emergency:
    case Action::Move:
    case Action::Turn:
    case Action::Flip:
    case Action::Go:
    case Action::Curve:
    case Action::Jump:
        return true;
    default:
        return false;
    }
}

Effect effectOf(const QString &command)
{
    // Checked first, so an rc line counts as Sticks whatever readCommand would make of it.
    if (stick::readSticks(command))
        return Effect::Sticks;
    const plan::Command c = plan::readCommand(command);
    // A command that fails to read, or one outside the take-over list (a query, a setting, the
    // speed), leaves the sticks and a landing as they are.
    if (!c.ok() || !takesOverFromSticks(command))
        return Effect::None;
    switch (c.action) {
    case plan::Action::Land:
        return Effect::Land;
    case plan::Action::Stop:
    case plan::Action::Emergency:
        return Effect::Halt;
    default:
        return Effect::TakeOver;
    }
}

} // namespace safety
