#pragma once
// The answer to one query, matched to it and to nothing else. A drone
// answers a query at once and answers commands in the order they came, so
// the first reply after the query is its answer, as long as nothing else
// was sent in between: a reply that could belong to another command, or
// one that comes after the query's time, is nobody's here. A lost answer
// leaves nothing behind.

#include <QObject>
#include <QString>

class CommandPath;

class QueryWatch : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kAnswerWithinMs = 5000;

    QueryWatch(CommandPath &path, const QString &query, QObject *parent = nullptr);

signals:
    // The drone's answer to the query, as read.
    void answered(const QString &text);

private:
    void commandSent(const QString &command);
    void replyReceived(const QByteArray &payload);

    QString mQuery;
    bool mWaiting = false;
    qint64 mSentMs = 0;
};
