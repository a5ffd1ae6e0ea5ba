/*
 * Gives each kind of sender a fixed Road and walks a command along it. The link judges the command
 * first, and only one let through is logged, sent and reported as sent, then echoed and handed to
 * the recorder. land() follows the played road but skips judging, going through the link's landing
 * procedure instead. Every step here is only a signal; other windows draw and record.
 */
#include "link/CommandPath.h"

#include "common/TextUtil.h"
#include "link/DroneLink.h"

namespace command {

namespace {

// log and transmit keep their defaults (true), so every road logs and sends; an empty logAs means
// the log shows the command followed by ": ".
Road road(bool echo, HandOff handOff, const QString &logAs = {})
{
    Road r;
    r.logAs = logAs;
    r.echo = echo;
    r.handOff = handOff;
    return r;
}

} // namespace

Road played()
{
    return road(true, HandOff::FirstTwoWords);
}

Road button()
{
    return road(true, HandOff::FirstWordAndRest);
}

Road typed()
{
    return road(false, HandOff::FirstWordAndRest);
}

Road setting()
{
    return road(false, HandOff::None);
}

Road speed()
{
    return road(false, HandOff::None, QStringLiteral("Change Speed: "));
}

Road stream()
{
    return road(true, HandOff::None);
}

Road stick()
{
    Road r = road(true, HandOff::Whole);
    r.hand = true;
    return r;
}

} // namespace command

CommandPath::CommandPath(DroneLink &link, QObject *parent) : QObject(parent), mLink(link) {}

bool CommandPath::send(const QString &command, const command::Road &road)
{
    // A road with transmit false is never judged, so values whose datagram already left cannot be
    // refused here.
    if (road.transmit) {
        // The fence and the check before takeoff may refuse it: then its
        // line says why, and nothing is logged, echoed or recorded.
        const Verdict verdict = mLink.judge(command);
        if (!verdict.line.isEmpty())
            emit noted(verdict.line);
        if (!verdict.send)
            return false;
    }
    if (road.log)
        emit logged(road.logAs.isEmpty() ? command + QStringLiteral(": ") : road.logAs);
    if (road.transmit) {
        // What it does to the sticks and a landing is the link's to decide.
        mLink.sendJudged(command, road.hand ? StickSource::Hand : StickSource::Command);
        emit sent(command);
    }
    // Echo and hand-off still follow when transmit is false.
    tell(command, road);
    return true;
}

void CommandPath::tell(const QString &command, const command::Road &road)
{
    if (road.echo)
        emit echoed(command);
    record(command, road.handOff);
}

void CommandPath::record(const QString &command, command::HandOff handOff)
{
    switch (handOff) {
    case command::HandOff::None:
        return;
    case command::HandOff::FirstTwoWords:
        // Played commands hand over only words 1 and 2; any words after them are not recorded.
        emit handedOver(text::word(command, 1), text::word(command, 2));
        return;
    case command::HandOff::FirstWordAndRest:
        emit handedOver(text::word(command, 1), text::rest(command));
        return;
    case command::HandOff::Whole:
        emit handedOver(command, QString());
        return;
    }
}

void CommandPath::sendSticks(const stick::Sticks &sticks)
{
    // The stick road sets hand, so the link takes these values as a hand's.
    send(sticks.command(), command::stick());
}

void CommandPath::land()
{
    const QString land = QStringLiteral("land");
    const command::Road road = command::played();
    emit logged(land + QStringLiteral(": "));
    // judge() is skipped, so neither the fence nor the take-off check can hold the landing back.
    mLink.sendLanding();
    emit sent(land);
    tell(land, road);
}

void CommandPath::handOff(const QString &first, const QString &second)
{
    emit handedOver(first, second);
}
