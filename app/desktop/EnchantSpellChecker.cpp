/*
 * Finds misspelt words by cutting text with ICU and asking Enchant about each word. The library is
 * reached by function name at run time, and load() gathers the broker, its dictionary tags and a
 * word breaker in one Loaded value, on a thread started by prepare() or at first use.
 * dictionaryFor() picks a tag, which nextMisspelled() takes along with a start position; the
 * caller moves that position on to find the next word. Dictionaries and the last text are cached
 * between calls. Where Enchant or a dictionary is absent, nothing is reported as misspelt.
 */
#include "desktop/EnchantSpellChecker.h"

#include <algorithm>
#include <system_error>

#include <QStringList>

#include <enchant.h>
#include <unicode/ubrk.h>

#include "desktop/Cld2Language.h"
#include "desktop/LateLibrary.h"

namespace {

// Loaded with the broker, off the main thread.
LateLibrary& enchant() {
    static LateLibrary library("libenchant-2.so.2");
    return library;
}

// F comes from decltype of the header's declaration, so the signature is checked at compile time
// while the address is looked up at run time.
template <typename F> F* call(const char* name) {
    return enchant().function<F>(name);
}

// The unsigned char parameter keeps bytes above 127 from reaching tolower as negative values,
// which is undefined.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// "de-CH" or "de_CH" to ("de", "CH").
std::pair<std::string, std::string> split(const std::string& tag) {
    const size_t sep = tag.find_first_of("-_");
    if (sep == std::string::npos) return {lower(tag), {}};
    std::string region = tag.substr(sep + 1);
    // Drops whatever follows the second part: "de-ch-1996" gives ("de", "CH").
    region = region.substr(0, region.find_first_of("-_"));
    std::transform(region.begin(), region.end(), region.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return {lower(tag.substr(0, sep)), region};
}

// A guess this sure names the text's language; CLD2 halves the ones it doubts.
constexpr double kSure = 0.5;

} // namespace

EnchantSpellChecker::EnchantSpellChecker(const Language::Recognizer& recognizer,
                                         std::vector<std::string> readerLanguages)
    : recognizer_(recognizer), readers_(std::move(readerLanguages)) {}

EnchantSpellChecker::~EnchantSpellChecker() {
    // A load under way is waited for; one never started is not made now.
    if (loading_.valid()) loaded_ = loading_.get();
    // A loaded_ without a broker has no dictionaries to free, and the functions may not have been
    // found.
    if (!loaded_ || !loaded_->broker) return;
    // Dictionaries belong to the broker and go back to it before it is freed. A null entry is a
    // request that failed.
    for (auto& [tag, d] : dicts_)
        if (d) call<decltype(enchant_broker_free_dict)>("enchant_broker_free_dict")(loaded_->broker, d);
    call<decltype(enchant_broker_free)>("enchant_broker_free")(loaded_->broker);
}

EnchantSpellChecker::Loaded EnchantSpellChecker::load() {
    // Enchant opens every provider it has (hunspell, aspell...) and lists their dictionaries.
    Loaded l;
    const auto init = call<decltype(enchant_broker_init)>("enchant_broker_init");
    const auto list = call<decltype(enchant_broker_list_dicts)>("enchant_broker_list_dicts");
    // Every function the checker calls is there once these are.
    const bool complete = init && list && call<decltype(enchant_broker_free)>("enchant_broker_free") &&
                          call<decltype(enchant_broker_free_dict)>("enchant_broker_free_dict") &&
                          call<decltype(enchant_broker_request_dict)>("enchant_broker_request_dict") &&
                          call<decltype(enchant_dict_check)>("enchant_dict_check");
    // init runs only when the whole set was found, so a non-null broker is the sign that the other
    // functions can be called without a check.
    l.broker = complete ? init() : nullptr;
    if (l.broker)
        list(
            l.broker,
            [](const char* tag, const char*, const char*, const char*, void* data) {
                // The tag is copied at once, since the pointer belongs to Enchant. The lambda
                // captures nothing, so it can serve as a C callback; the vector travels through
                // data.
                static_cast<std::vector<std::string>*>(data)->emplace_back(tag);
            },
            &l.tags);
    // Sorted for the binary search in dictionaryForLanguage(), and made unique because two
    // providers may offer the same tag.
    std::sort(l.tags.begin(), l.tags.end());
    l.tags.erase(std::unique(l.tags.begin(), l.tags.end()), l.tags.end());
    UErrorCode status = U_ZERO_ERROR;
    l.words.reset(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    // A null breaker turns checking off in nextMisspelled() and leaves the list of dictionaries
    // usable.
    if (U_FAILURE(status)) l.words.reset();
    return l;
}

void EnchantSpellChecker::prepare() {
    // A second call, or one after the first use, does nothing.
    if (loaded_ || loading_.valid()) return;
    try {
        loading_ = std::async(std::launch::async, &EnchantSpellChecker::load);
    } catch (const std::system_error&) {
        // No thread to spare: the first use loads it.
    }
}

const EnchantSpellChecker::Loaded& EnchantSpellChecker::loaded() const {
    // get() may be called once and leaves the future invalid, so the result is moved into loaded_
    // and later calls return from there.
    if (!loaded_) loaded_ = loading_.valid() ? loading_.get() : load();
    return *loaded_;
}

const std::vector<std::string>& EnchantSpellChecker::dictionaries() const {
    return loaded().tags;
}

// Builds the candidates in order of preference and takes the first one installed. For "de-AT" with
// a reader of "de-CH" it tries de_AT, de_CH and de, then the first tag that starts with "de_".
std::optional<std::string> EnchantSpellChecker::dictionaryForLanguage(const std::string& language) const {
    const auto [lang, region] = split(language);
    if (lang.empty()) return std::nullopt;
    const std::vector<std::string>& tags = dictionaries();
    const auto has = [&](const std::string& t) { return std::binary_search(tags.begin(), tags.end(), t); };
    std::vector<std::string> wanted;
    if (!region.empty()) wanted.push_back(lang + "_" + region);
    for (const auto& reader : readers_) {
        const auto [rl, rr] = split(reader);
        if (rl == lang && !rr.empty()) wanted.push_back(lang + "_" + rr);
    }
    wanted.push_back(lang);
    for (const auto& t : wanted)
        if (has(t)) return t;
    // The underscore keeps a short code from matching a longer one that starts alike. Tags are
    // sorted, so with en_GB and en_US installed "en" gives en_GB.
    for (const auto& t : tags)
        if (t.starts_with(lang + "_")) return t;
    return std::nullopt;
}

std::optional<std::string> EnchantSpellChecker::dictionaryFor(const QString& text) {
    // The recogniser reads a bounded prefix: never convert more than it reads.
    const std::string head =
        QStringView(text).left(qsizetype(Cld2Language::kMaxBytes)).toUtf8().toStdString();
    // A sure guess without an installed dictionary does not end the search: it goes on to the
    // reader's first language, as an unsure guess does.
    if (auto guess = recognizer_.dominant(head); guess && guess->probability > kSure)
        if (auto tag = dictionaryForLanguage(guess->code)) return tag;
    if (!readers_.empty()) return dictionaryForLanguage(readers_.front());
    return std::nullopt;
}

EnchantDict* EnchantSpellChecker::dict(const std::string& tag) {
    EnchantBroker* broker = loaded().broker;
    if (!broker) return nullptr;
    auto it = dicts_.find(tag);
    // A failed request is stored as null too, so a dictionary that cannot be opened is asked for
    // once, not for every word.
    if (it == dicts_.end())
        it = dicts_
                 .emplace(tag, call<decltype(enchant_broker_request_dict)>("enchant_broker_request_dict")(
                                   broker, tag.c_str()))
                 .first;
    return it->second;
}

std::optional<Text::Range16> EnchantSpellChecker::nextMisspelled(const QString& text, int32_t from,
                                                                 const std::string& dictionary) {
    EnchantDict* d = dict(dictionary);
    icu::BreakIterator* words = loaded().words.get();
    if (!d || !words) return std::nullopt;
    // Word breaks are reused while the caller passes the same shared buffer. current_ keeps a
    // share of it, so an edit by the caller detaches into a new buffer and is noticed here without
    // comparing text.
    if (!current_.isSharedWith(text) || current_.size() != text.size()) {
        current_ = text;
        // This aliases the characters of current_ without copying, so current_ must stay unchanged
        // while the breaker uses currentText_.
        currentText_.setTo(false, reinterpret_cast<const char16_t*>(current_.utf16()),
                           int32_t(current_.size()));
        words->setText(currentText_);
    }
    const auto length = int32_t(current_.size());
    if (from >= length) return std::nullopt;
    // A start inside a word moves to the next boundary, so half a word is never checked: in "teh
    // cat", 1 becomes 3.
    int32_t start = from <= 0 ? 0 : (words->isBoundary(from) ? from : words->following(from));
    while (start != icu::BreakIterator::DONE && start < length) {
        const int32_t end = words->following(start);
        if (end == icu::BreakIterator::DONE) break;
        const int32_t status = words->getRuleStatus();
        // Only segments that ICU marks as letters are checked; spaces, punctuation, numbers, kana
        // and ideographs fall outside this range.
        if (status >= UBRK_WORD_LETTER && status < UBRK_WORD_LETTER_LIMIT) {
            // Dictionaries spell the apostrophe the ASCII way.
            QString word = current_.mid(start, end - start);
            word.replace(QChar(0x2019), u'\'');
            const QByteArray utf8 = word.toUtf8();
            // Enchant answers 0 for a known word, a positive number for an unknown one and a
            // negative one for an error, so an error does not mark the word.
            if (call<decltype(enchant_dict_check)>("enchant_dict_check")(d, utf8.constData(), utf8.size()) >
                0)
                return Text::Range16{start, end - start};
        }
        // The end of one segment starts the next, so the loop always moves forward.
        start = end;
    }
    return std::nullopt;
}

// Waits for a load under way, or does the load itself, before it can answer.
QString EnchantSpellChecker::summary() const {
    const Loaded& l = loaded();
    if (!l.broker) return QStringLiteral("Brisel: spelling off, Enchant did not start");
    if (l.tags.empty()) return QStringLiteral("Brisel: spelling off, no Enchant dictionary installed");
    QStringList names;
    for (const auto& t : l.tags)
        names << QString::fromStdString(t);
    return QStringLiteral("Brisel: spelling with Enchant, dictionaries %1")
        .arg(names.join(QStringLiteral(", ")));
}
