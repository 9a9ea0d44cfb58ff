#include "features/Tesseract.h"

#include <QBuffer>
#include <QProcess>
#include <QStandardPaths>

#include <memory>

#include "base/Wake.h"
#include "base/OffThread.h"

namespace Tesseract {

namespace {

// Runs the command with `input` on its standard input; none when it cannot start, is
// killed or ends with a failure.
QCoro::Task<std::optional<QByteArray>> run(QStringList args, QByteArray input, std::chrono::milliseconds watchdog) {
    const auto path = program();
    if (!path) co_return std::nullopt;
    auto p = std::make_unique<QProcess>();
    p->setStandardErrorFile(QProcess::nullDevice());
    p->start(*path, args);
    if (!co_await startedWithin(p.get(), std::chrono::milliseconds(10'000))) co_return std::nullopt;
    p->write(input);
    p->closeWriteChannel();
    if (!co_await endedWithin(p.get(), watchdog)) {
        p->kill();
        co_await endedWithin(p.get(), std::chrono::milliseconds(3000));
        co_return std::nullopt;
    }
    if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0) co_return std::nullopt;
    co_return p->readAllStandardOutput();
}

QByteArray encodedPng(const QImage& picture) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // Fast rather than small: the bytes only cross a pipe.
    picture.save(&buffer, "png", 100);
    return data;
}

} // namespace

std::optional<QString> program() {
    const QString found = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
    if (found.isEmpty()) return std::nullopt;
    return found;
}

QCoro::Task<QStringList> installedLanguages(std::chrono::milliseconds watchdog) {
    const QStringList args = {QStringLiteral("--list-langs")};
    const auto out = co_await run(args, QByteArray(), watchdog);
    QStringList langs;
    if (!out) co_return langs;
    // A heading line, then one language a line.
    const QStringList lines = QString::fromUtf8(*out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lines.size(); ++i) langs << lines[i].trimmed();
    co_return langs;
}

QCoro::Task<std::optional<QString>> read(QImage picture, QStringList languages, std::chrono::milliseconds watchdog) {
    QFuture<QByteArray> png = offThread([picture = std::move(picture)] { return encodedPng(picture); });
    co_await png;
    QStringList args = {QStringLiteral("stdin"), QStringLiteral("stdout")};
    if (!languages.isEmpty()) args << QStringLiteral("-l") << languages.join(QLatin1Char('+'));
    const auto out = co_await run(args, png.result(), watchdog);
    if (!out) co_return std::nullopt;
    co_return QString::fromUtf8(*out);
}

} // namespace Tesseract
