#pragma once
// What a server says, made fit to show: an error line in the bar, a reason after "Could
// not check: ", a line in a note, a version on a button. A server can send anything: a
// megabyte of error page, escape sequences, NUL, bidirectional overrides that reverse what
// follows, or the credential it was sent, echoed back.

#include <QString>
#include <QStringView>

namespace ServerText {

// Longest line shown, in UTF-16 units, the ellipsis included.
inline constexpr qsizetype kMost = 300;

// One line: bidirectional controls and control characters (escape, NUL) show as their
// escapes, other format characters (zero-width ones) go, every run of white space is one
// space,
// and what passes `most` is cut with an ellipsis. Every echo of `secret` is "[hidden]",
// also split by any other characters, in another case, in look-alike letters, written as
// JSON, URL or page escapes (also twice over), or in part: any eight of its letters and
// digits in a row, anywhere. Base64, hexadecimal and reversed forms are not looked for.
QString shown(QStringView text, QStringView secret = {}, qsizetype most = kMost);

// Whether `c` would act rather than show: a bidirectional control (an embedding, override,
// isolate or mark), which reorders what follows it, or a C0 or C1 control character.
bool acts(QChar c);

// `c` as the six characters that name it, "\u202E": seen, never applied.
QString escape(QChar c);

// `text` with every character that acts shown as its escape, so what a card or a terminal
// shows is what will run. Line breaks and tabs stay when `lines` is set.
QString visible(QStringView text, bool lines = true);

// `visible`, and every character that shows nothing, as its escape too: a zero-width or
// other format character, a line or paragraph separator, a tag character, a lone
// surrogate. Where the user judges what will run, such a character would make a path or a
// command read as another. A character beyond the first plane shows as "\U000E0041".
QString revealed(QStringView text, bool lines = true);

} // namespace ServerText
