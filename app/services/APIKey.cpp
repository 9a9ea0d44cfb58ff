#include "services/APIKey.h"

#include "services/Secrets.h"
#include "text/Text.h"

QCoro::Task<std::optional<QString>> APIKey::read(Secrets& secrets) {
    return secrets.read(QString::fromLatin1(kAccount));
}

QCoro::Task<bool> APIKey::save(Secrets& secrets, QString key) {
    return secrets.save(QString::fromLatin1(kAccount), std::move(key));
}

QCoro::Task<bool> APIKey::remove(Secrets& secrets) {
    return secrets.remove(QString::fromLatin1(kAccount));
}

QCoro::Task<bool> APIKey::has(Secrets& secrets) {
    return secrets.has(QString::fromLatin1(kAccount));
}

bool APIKey::looksValid(QStringView text) {
    if (!text.startsWith(QLatin1String(kPrefix))) return false;
    const std::string utf8 = text.toString().toStdString();
    if (Text::length(utf8) < 21) return false;
    for (const char32_t c : Text::codePoints(utf8))
        if (Text::isWhiteSpaceOrNewline(c)) return false;
    return true;
}
