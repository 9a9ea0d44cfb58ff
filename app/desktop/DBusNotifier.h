#pragma once
// Notifications through org.freedesktop.Notifications on the session bus; every call is
// asynchronous and bounded, so a hung server never stalls the main thread. A button's press
// is heard from the server's ActionInvoked signal, only from the current owner of the name.

#include <QObject>

#include <map>
#include <memory>

#include "desktop/Notifier.h"

class DBusNotifier final : public Notifier {
  public:
    DBusNotifier();
    ~DBusNotifier() override;
    QCoro::Task<bool> available() override;
    QCoro::Task<bool> notify(QString title, QString body) override;
    QCoro::Task<bool> ask(Ask ask) override;
    void withdraw(const QString& tag) override;

  private:
    class Answers;
    std::unique_ptr<Answers> answers_;
};
