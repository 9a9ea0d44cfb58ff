#include "features/Tesseract.h"

#include <QProcess>
#include <QStandardPaths>

#include <cstring>
#include <memory>

#include "base/Wake.h"

namespace Tesseract {

namespace {

// Runs the command with `input` on its standard input; none when it cannot start, is
// killed or ends with a failure.
QCoro::Task<std::optional<QByteArray>> run(QStringList args, QByteArray input,
                                           std::chrono::milliseconds watchdog) {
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

// The languages listed once per run, for the command at that path.
struct Listed {
    QString program;
    QStringList languages;
};
std::optional<Listed>& listed() {
    static std::optional<Listed> once;
    return once;
}

} // namespace

QByteArray portableGreymap(const QImage& picture) {
    const QImage grey = picture.format() == QImage::Format_Grayscale8
                            ? picture
                            : picture.convertToFormat(QImage::Format_Grayscale8);
    QByteArray data = QByteArrayLiteral("P5\n") + QByteArray::number(grey.width()) + ' ' +
                      QByteArray::number(grey.height()) + QByteArrayLiteral("\n255\n");
    const qsizetype header = data.size();
    data.resize(header + qsizetype(grey.width()) * grey.height());
    char* out = data.data() + header;
    // Rows without the padding that aligns QImage's scan lines.
    for (int y = 0; y < grey.height(); ++y, out += grey.width())
        std::memcpy(out, grey.constScanLine(y), size_t(grey.width()));
    return data;
}

std::optional<QString> program() {
    const QString found = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
    if (found.isEmpty()) return std::nullopt;
    return found;
}

QCoro::Task<QStringList> installedLanguages(std::chrono::milliseconds watchdog) {
    const auto path = program();
    if (!path) co_return QStringList();
    if (const auto& once = listed(); once && once->program == *path) co_return once->languages;
    const QStringList args = {QStringLiteral("--list-langs")};
    const auto out = co_await run(args, QByteArray(), watchdog);
    QStringList langs;
    if (!out) co_return langs;
    // A heading line, then one language a line.
    const QStringList lines = QString::fromUtf8(*out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lines.size(); ++i)
        langs << lines[i].trimmed();
    listed() = Listed{*path, langs};
    co_return langs;
}

void forgetLanguages() {
    listed().reset();
}

QCoro::Task<std::optional<QString>> read(QImage picture, QStringList languages,
                                         std::chrono::milliseconds watchdog) {
    // Uncompressed: the bytes only cross a pipe, and a greymap is written in one copy.
    QByteArray input = portableGreymap(picture);
    QStringList args = {QStringLiteral("stdin"), QStringLiteral("stdout")};
    if (!languages.isEmpty()) args << QStringLiteral("-l") << languages.join(QLatin1Char('+'));
    const auto out = co_await run(args, std::move(input), watchdog);
    if (!out) co_return std::nullopt;
    co_return QString::fromUtf8(*out);
}

} // namespace Tesseract
