#pragma once
// Small helpers shared by the app tests.

#include <QBuffer>
#include <QByteArray>
#include <QImage>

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
