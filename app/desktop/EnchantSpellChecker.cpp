#include "desktop/EnchantSpellChecker.h"

#include <algorithm>

#include <QStringList>

#include <enchant.h>
#include <unicode/ubrk.h>

#include "desktop/Cld2Language.h"

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// "de-CH" or "de_CH" to ("de", "CH").
std::pair<std::string, std::string> split(const std::string& tag) {
    const size_t sep = tag.find_first_of("-_");
    if (sep == std::string::npos) return {lower(tag), {}};
    std::string region = tag.substr(sep + 1);
    region = region.substr(0, region.find_first_of("-_"));
    std::transform(region.begin(), region.end(), region.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return {lower(tag.substr(0, sep)), region};
}

// A guess this sure names the text's language; CLD2 halves the ones it doubts.
constexpr double kSure = 0.5;

} // namespace

EnchantSpellChecker::EnchantSpellChecker(const Language::Recognizer& recognizer,
                                         std::vector<std::string> readerLanguages)
    : recognizer_(recognizer), readers_(std::move(readerLanguages)), broker_(enchant_broker_init()) {
    if (broker_)
        enchant_broker_list_dicts(
            broker_,
            [](const char* tag, const char*, const char*, const char*, void* data) {
                static_cast<std::vector<std::string>*>(data)->emplace_back(tag);
            },
            &tags_);
    std::sort(tags_.begin(), tags_.end());
    tags_.erase(std::unique(tags_.begin(), tags_.end()), tags_.end());
    UErrorCode status = U_ZERO_ERROR;
    words_.reset(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) words_.reset();
}

EnchantSpellChecker::~EnchantSpellChecker() {
    if (!broker_) return;
    for (auto& [tag, d] : dicts_)
        if (d) enchant_broker_free_dict(broker_, d);
    enchant_broker_free(broker_);
}

std::optional<std::string> EnchantSpellChecker::dictionaryForLanguage(const std::string& language) const {
    const auto [lang, region] = split(language);
    if (lang.empty()) return std::nullopt;
    const auto has = [&](const std::string& t) { return std::binary_search(tags_.begin(), tags_.end(), t); };
    std::vector<std::string> wanted;
    if (!region.empty()) wanted.push_back(lang + "_" + region);
    for (const auto& reader : readers_) {
        const auto [rl, rr] = split(reader);
        if (rl == lang && !rr.empty()) wanted.push_back(lang + "_" + rr);
    }
    wanted.push_back(lang);
    for (const auto& t : wanted)
        if (has(t)) return t;
    for (const auto& t : tags_)
        if (t.starts_with(lang + "_")) return t;
    return std::nullopt;
}

std::optional<std::string> EnchantSpellChecker::dictionaryFor(const QString& text) {
    // The recogniser reads a bounded prefix: never convert more than it reads.
    const std::string head = QStringView(text).left(qsizetype(Cld2Language::kMaxBytes)).toUtf8().toStdString();
    if (auto guess = recognizer_.dominant(head); guess && guess->probability > kSure)
        if (auto tag = dictionaryForLanguage(guess->code)) return tag;
    if (!readers_.empty()) return dictionaryForLanguage(readers_.front());
    return std::nullopt;
}

EnchantDict* EnchantSpellChecker::dict(const std::string& tag) {
    if (!broker_) return nullptr;
    auto it = dicts_.find(tag);
    if (it == dicts_.end()) it = dicts_.emplace(tag, enchant_broker_request_dict(broker_, tag.c_str())).first;
    return it->second;
}

std::optional<Text::Range16> EnchantSpellChecker::nextMisspelled(const QString& text, int32_t from,
                                                                 const std::string& dictionary) {
    EnchantDict* d = dict(dictionary);
    if (!d || !words_) return std::nullopt;
    if (!current_.isSharedWith(text) || current_.size() != text.size()) {
        current_ = text;
        currentText_.setTo(false, reinterpret_cast<const char16_t*>(current_.utf16()), int32_t(current_.size()));
        words_->setText(currentText_);
    }
    const auto length = int32_t(current_.size());
    if (from >= length) return std::nullopt;
    int32_t start = from <= 0 ? 0 : (words_->isBoundary(from) ? from : words_->following(from));
    while (start != icu::BreakIterator::DONE && start < length) {
        const int32_t end = words_->following(start);
        if (end == icu::BreakIterator::DONE) break;
        const int32_t status = words_->getRuleStatus();
        if (status >= UBRK_WORD_LETTER && status < UBRK_WORD_LETTER_LIMIT) {
            // Dictionaries spell the apostrophe the ASCII way.
            QString word = current_.mid(start, end - start);
            word.replace(QChar(0x2019), u'\'');
            const QByteArray utf8 = word.toUtf8();
            if (enchant_dict_check(d, utf8.constData(), utf8.size()) > 0) return Text::Range16{start, end - start};
        }
        start = end;
    }
    return std::nullopt;
}

QString EnchantSpellChecker::summary() const {
    if (!broker_) return QStringLiteral("Brisel: spelling off, Enchant did not start");
    if (tags_.empty()) return QStringLiteral("Brisel: spelling off, no Enchant dictionary installed");
    QStringList names;
    for (const auto& t : tags_) names << QString::fromStdString(t);
    return QStringLiteral("Brisel: spelling with Enchant, dictionaries %1").arg(names.join(QStringLiteral(", ")));
}
