#pragma once
// Spelling through Enchant 2. A text is read with the dictionary of the language the
// recogniser finds in it, else with that of the reader's first language; with neither, it
// has no misspelt words. The broker and every dictionary are loaded once and kept, at first
// use or, after prepare(), on a thread of their own.

#include "desktop/SpellChecker.h"

#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include "actions/Language.h"

typedef struct str_enchant_broker EnchantBroker;
typedef struct str_enchant_dict EnchantDict;

class EnchantSpellChecker : public SpellChecker {
  public:
    // Both must outlive the checker.
    EnchantSpellChecker(const Language::Recognizer& recognizer, std::vector<std::string> readerLanguages);
    ~EnchantSpellChecker() override;
    EnchantSpellChecker(const EnchantSpellChecker&) = delete;
    EnchantSpellChecker& operator=(const EnchantSpellChecker&) = delete;

    // Starts loading the broker and the list of dictionaries off the calling thread, so the
    // first text asked about does not wait for them.
    void prepare();

    std::optional<std::string> dictionaryFor(const QString& text) override;
    std::optional<Text::Range16> nextMisspelled(const QString& text, int32_t from,
                                                const std::string& dictionary) override;

    // The installed dictionaries' tags, sorted ("en_US").
    const std::vector<std::string>& dictionaries() const;
    // The dictionary for a language tag ("en", "de-CH"): the reader's region of that
    // language first, then the bare language, then any region of it.
    std::optional<std::string> dictionaryForLanguage(const std::string& language) const;
    // One line for the log: which dictionaries were found.
    QString summary() const;

  private:
    struct Loaded {
        EnchantBroker* broker = nullptr;
        std::vector<std::string> tags;
        // The word breaks of the last text asked about: the count asks for one text again
        // and again.
        std::unique_ptr<icu::BreakIterator> words;
    };
    static Loaded load();
    // What load() gave, waiting for a load prepare() started.
    const Loaded& loaded() const;
    EnchantDict* dict(const std::string& tag);

    const Language::Recognizer& recognizer_;
    const std::vector<std::string> readers_;
    mutable std::future<Loaded> loading_;
    mutable std::optional<Loaded> loaded_;
    std::map<std::string, EnchantDict*> dicts_;
    QString current_;
    icu::UnicodeString currentText_;
};
