/*
 * Supplies the instruction that goes ahead of the selected text in a request, and tells which
 * actions' answers take the selection's place. Built-in actions have fixed wording, except that
 * translating inserts the language and extracting inserts the current time; a user's own
 * instruction is wrapped in a sentence instead. The "it" in the wording is the text that body adds
 * after the task.
 */
#include "ai/AI.h"

#include <algorithm>

#include <unicode/smpdtfmt.h>

#include "text/Text.h"

namespace AI {

namespace {

// English weekday and 24-hour clock whatever the user's locale.
std::string today(Instant now) {
    UErrorCode status = U_ZERO_ERROR;
    // No zone is set, so the date and time are those of ICU's default zone, the same zone in which
    // date() reads the answer's times.
    icu::SimpleDateFormat format(icu::UnicodeString("yyyy-MM-dd EEEE HH:mm"), icu::Locale("en_US_POSIX"),
                                 status);
    icu::UnicodeString out;
    // If the formatter could not be made, the result is an empty text.
    if (U_SUCCESS(status)) format.format(Instants::toUDate(now), out);
    return Text::u8(out);
}

} // namespace

std::optional<std::string> task(Action action, std::string_view language, Instant now) {
    switch (action) {
    case Action::aiFix:
        return "Fix spelling, grammar and punctuation. Change nothing else: keep the wording, tone and "
               "meaning. If "
               "it is already correct, return it unchanged.";
    case Action::aiRewrite:
        return "Rewrite it to read more clearly and smoothly. Keep the meaning, tone and roughly the same "
               "length.";
    case Action::aiShorter:
        return "Make it shorter and more direct, keeping every point that matters.";
    // The name goes into the prompt twice, exactly as passed in. The second sentence gives a text
    // already in that language a useful result: with German, a German text is turned into English.
    case Action::aiTranslate: {
        const std::string name(language);
        return "Translate it into " + name + ". If it is already in " + name +
               ", translate it into English instead.";
    }
    case Action::aiSummarize:
        return "Summarize it in two or three sentences, in its own language.";
    case Action::aiBullets:
        return "Turn it into a short list of bullet points, one line each, starting with \"\u2022 \".";
    // The line of hyphens is what replies() splits the answer at, so the separator must change in
    // both places together.
    case Action::aiReply:
        return "It is a message someone sent me. Write three different short replies I could send, in the "
               "message's language and a friendly, natural tone: one agreeing, one asking a question, one "
               "politely declining or postponing. Put a line with only --- between the replies.";
    // The keys and date shapes here must match what extracted() and date() read: a renamed list
    // would come back empty. A task with an empty due is kept without a date, but an event needs a
    // readable start.
    case Action::aiExtract:
        return "Find the events, to-dos and contacts in it. Today is " + today(now) +
               ". Reply with JSON "
               "only, in this shape: {\"events\": [{\"title\": \"\", \"start\": \"YYYY-MM-DDTHH:MM\", "
               "\"allDay\": false}], \"tasks\": [{\"title\": \"\", \"due\": \"YYYY-MM-DD or YYYY-MM-DDTHH:MM "
               "or "
               "empty\"}], "
               "\"contacts\": [{\"name\": \"\", \"email\": \"\", \"phone\": \"\"}]}. Use empty lists when "
               "there "
               "are none.";
    case Action::explainError:
        return "It is an error message or stack trace from software. Explain in plain words what went wrong "
               "and "
               "the most likely fix, in at most five short lines. No Markdown headings.";
    // This includes aiAsk, which has no fixed wording; the overload below takes an instruction as
    // text.
    default:
        return std::nullopt;
    }
}

std::string task(std::string_view instruction) {
    return "Do this with the text: " + Text::trimmed(instruction) +
           ". If the result is a new version of the text, reply with that alone.";
}

// Apart from aiAsk, the answer follows Action::ai(), so an action added to that list replaces the
// selection without a change here.
bool replacesSelection(Action action) {
    if (action == Action::aiAsk) return true;
    const auto edits = Action::ai();
    return std::find(edits.begin(), edits.end(), action) != edits.end();
}

} // namespace AI
