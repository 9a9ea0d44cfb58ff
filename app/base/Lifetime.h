#pragma once
// The one guard of an owner's life for what runs later: a coroutine after each wait, a
// callback handed to the desktop, a timer's or a posted call. The owner keeps a Lifetime
// member; what runs later holds a Guard taken from it (false once the owner is gone) or
// runs in its context(), which drops the connection or the posted call with the owner. A
// component's life is its own: the model outlives the components, so its life guards none
// of them. Main thread only.

#include <QObject>
#include <QPointer>

class Lifetime {
  public:
    class Guard {
      public:
        // Whether the owner still lives.
        explicit operator bool() const { return !object_.isNull(); }

      private:
        friend class Lifetime;
        explicit Guard(QObject* object) : object_(object) {}
        QPointer<QObject> object_;
    };

    Lifetime() = default;
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    Guard guard() const { return Guard(&object_); }
    // The context object of a connection, a single-shot timer or a posted call.
    QObject* context() const { return &object_; }

  private:
    mutable QObject object_;
};
