#pragma once
// What the bar shows: its state, and the result rows under its main row.

#include <QString>
#include <QStringList>

#include <optional>
#include <set>
#include <variant>
#include <vector>

#include "classifier/Kind.h"
#include "text/Instant.h"

// What a result row can be added to.
struct RowKind {
    struct Text {
        bool operator==(const Text&) const = default;
    };
    struct Event {
        Instant start;
        bool allDay = false;
        bool operator==(const Event&) const = default;
    };
    struct Todo {
        std::optional<Instant> due;
        bool hasTime = false;
        bool operator==(const Todo&) const = default;
    };
    struct Contact {
        QString email;
        QString phone;
        bool operator==(const Contact&) const = default;
    };
    std::variant<Text, Event, Todo, Contact> value = Text{};

    template <class T> bool is() const { return std::holds_alternative<T>(value); }
    bool operator==(const RowKind&) const = default;
};

struct ResultRow {
    QString label;
    QString value;
    bool canInsert = false;
    bool multiline = false;
    RowKind kind;
    std::optional<QString> detail;
    std::optional<QString> diffFrom;

    // Identity in lists: rows with equal label, value and detail are the same row.
    QString id() const { return label + value + detail.value_or(QString()); }
    bool operator==(const ResultRow&) const = default;
};

struct BarState {
    enum class Sub { none, ai, more, clips, share, sessions };

    QString text;
    Kind kind;
    std::optional<QString> preview;
    std::optional<QString> appID;
    bool foreign = false;
    int typos = 0;

    std::vector<ResultRow> results;
    std::optional<QString> note;
    Sub open = Sub::none;
    bool asking = false;
    // Names of the sharing services the share panel offers.
    QStringList shareServices;
    std::set<QString> added;
    bool streaming = false;
    bool showDiff = false;
    std::optional<QString> followBase;
};
