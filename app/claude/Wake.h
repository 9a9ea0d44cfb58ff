#pragma once
// Lets a coroutine wait for whichever of several signals comes first: connect them all to
// `fired`, then co_await qCoro(&wake, &Wake::fired). Everything runs on one thread, so no
// signal can slip in between the check before the wait and the wait itself.

#include <QObject>

class Wake : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    template <typename Sender, typename Signal> void on(const Sender* sender, Signal signal) {
        connect(sender, signal, this, &Wake::fired);
    }
  signals:
    void fired();
};
