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

// One line: format characters (bidirectional overrides and isolates, zero-width ones) go,
// every run of white space, line breaks and control characters (escape, NUL) is one space,
// and what passes `most` is cut with an ellipsis. Every echo of `secret` is "[hidden]",
// also split by white space or a line break, in another case, or cut by one character at
// either end.
QString shown(QStringView text, QStringView secret = {}, qsizetype most = kMost);

} // namespace ServerText
