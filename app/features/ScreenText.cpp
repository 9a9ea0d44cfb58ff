/*
 * Gets a screen picture ready for recognition and tidies what comes back. prepare() makes the
 * picture grey and dark on light, then lets lineHeight() measure the text to decide on enlarging.
 * That order matters, because lineHeight() takes dark pixels for ink. languages() and recognised()
 * work on plain values, and nothing here keeps state between calls.
 */
#include "features/ScreenText.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace ScreenText {

QImage prepare(const QImage& picture) {
    if (picture.isNull()) return {};
    QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    qint64 sum = 0;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            sum += line[x];
    }
    const qint64 pixels = qint64(grey.width()) * grey.height();
    // Compares the mean brightness with 128 without dividing. A picture of mostly dark pixels is
    // turned round, so that its light text becomes the ink.
    if (sum < pixels * 128) grey.invertPixels();
    const std::optional<int> height = lineHeight(grey);
    if (!height || *height >= kReadableLine) return grey;
    const double scale = std::min(3.0, double(kEnlargedLine) / *height);
    return grey.scaled(int(grey.width() * scale), int(grey.height() * scale), Qt::IgnoreAspectRatio,
                       Qt::SmoothTransformation);
}

std::optional<int> lineHeight(const QImage& grey) {
    // Rows with ink (darker than mid-grey), in runs: one run a line of text.
    std::vector<int> runs;
    int run = 0;
    // Goes one row past the last: that extra row counts as blank and closes a run that touches the
    // bottom edge.
    for (int y = 0; y <= grey.height(); ++y) {
        bool ink = false;
        if (y < grey.height()) {
            const uchar* line = grey.constScanLine(y);
            for (int x = 0; x < grey.width() && !ink; ++x)
                ink = line[x] < 128;
        }
        if (ink) {
            ++run;
        } else if (run > 0) {
            // A rule or a speck is no line.
            if (run >= 3) runs.push_back(run);
            run = 0;
        }
    }
    if (runs.empty()) return std::nullopt;
    // Only the middle element needs its sorted place. Heights 8, 9 and 30 give 9, so one large
    // heading does not decide; of an even number the upper middle is taken, 12 for 9 and 12.
    std::nth_element(runs.begin(), runs.begin() + runs.size() / 2, runs.end());
    return runs[runs.size() / 2];
}

QStringList languages(const QStringList& installed, const std::vector<std::string>& reader) {
    static const std::map<std::string, QString> codes = {
        {"ar", "ara"}, {"bg", "bul"},    {"ca", "cat"}, {"cs", "ces"}, {"da", "dan"}, {"de", "deu"},
        {"el", "ell"}, {"en", "eng"},    {"es", "spa"}, {"et", "est"}, {"fi", "fin"}, {"fr", "fra"},
        {"he", "heb"}, {"hi", "hin"},    {"hr", "hrv"}, {"hu", "hun"}, {"id", "ind"}, {"it", "ita"},
        {"ja", "jpn"}, {"ko", "kor"},    {"lt", "lit"}, {"lv", "lav"}, {"nb", "nor"}, {"nl", "nld"},
        {"no", "nor"}, {"pl", "pol"},    {"pt", "por"}, {"ro", "ron"}, {"ru", "rus"}, {"sk", "slk"},
        {"sl", "slv"}, {"sr", "srp"},    {"sv", "swe"}, {"th", "tha"}, {"tr", "tur"}, {"uk", "ukr"},
        {"vi", "vie"}, {"zh", "chi_sim"}};
    QStringList out;
    for (const std::string& tag : reader) {
        // "de-CH" and "de_CH" both become "de"; a tag without a separator is kept whole.
        const std::string primary = tag.substr(0, tag.find_first_of("-_"));
        const auto code = codes.find(primary);
        // Two tags can share a code: "nb" and "no" both give "nor", which is listed once.
        if (code != codes.end() && installed.contains(code->second) && !out.contains(code->second))
            out << code->second;
    }
    if (!out.isEmpty()) return out;
    if (installed.contains(QStringLiteral("eng"))) return {QStringLiteral("eng")};
    for (const QString& lang : installed)
        if (lang != QLatin1String("osd")) return {lang};
    return {};
}

std::optional<QString> recognised(const QString& output) {
    QStringList lines;
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        // The form feed that ends each page, and the blank lines between paragraphs.
        QString kept = line;
        // Taken out of the line rather than dropping the line, since a feed can stand directly
        // before the next page's text.
        kept.remove(QLatin1Char('\f'));
        if (!kept.trimmed().isEmpty()) lines << kept;
    }
    const QString text = lines.join(QLatin1Char('\n')).trimmed();
    if (text.isEmpty()) return std::nullopt;
    return text;
}

} // namespace ScreenText
