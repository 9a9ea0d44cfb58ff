#pragma once
// Small helpers shared by the app tests.

#include <QBuffer>
#include <QByteArray>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>

#include <algorithm>
#include <optional>

#include <qcoro/qcorotask.h>

// Runs a coroutine to its end on this thread's event loop and gives its result.
template <typename T> QCoro::Task<> intoOptional(QCoro::Task<T> task, std::optional<T>* out) {
    out->emplace(co_await std::move(task));
}
template <typename T> T finished(QCoro::Task<T> task) {
    std::optional<T> out;
    QCoro::waitFor(intoOptional(std::move(task), &out));
    return std::move(*out);
}

// How many times slower the sanitizer build runs the same code: the stall bounds below
// tell a freeze (seconds) from a busy turn, and a busy turn is slower under AddressSanitizer.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr int kStallScale = 3;
#else
inline constexpr int kStallScale = 1;
#endif

// The longest the main thread went without running a timer of 5 ms while `during` ran
// the event loop.
template <typename During> qint64 longestStall(During during) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, worst = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        worst = std::max(worst, now - last);
        last = now;
    });
    tick.start(5);
    during();
    worst = std::max(worst, clock.elapsed() - last);
    return worst;
}

// Sets an environment variable for the life of the object.
class EnvVar {
  public:
    EnvVar(const char* name, const QByteArray& value)
        : name_(name), saved_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
        qputenv(name, value);
    }
    ~EnvVar() {
        if (had_)
            qputenv(name_, saved_);
        else
            qunsetenv(name_);
    }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

  private:
    const char* name_;
    QByteArray saved_;
    bool had_;
};

// A PNG file of one colour.
inline QByteArray pngOf(int width, int height, const QColor& color = Qt::red) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}
