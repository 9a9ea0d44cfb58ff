/*
 * Stands in for the accessibility service with plain fields that a test fills in before the code
 * under test asks. The selection, bounds and role questions are tallied or logged before they are
 * answered, so one that finds nothing still shows. None of the coroutines awaits anything, so
 * their answers are ready when the call returns.
 */
#pragma once
// Accessibility for headless tests: answers what the test set, counts the questions.

#include "desktop/Accessibility.h"

#include <vector>

class FakeAccessibility : public Accessibility {
  public:
    QCoro::Task<std::optional<QString>> selectedText(PrimaryUse use = {}) override {
        ++textReads;
        primaryUses.push_back(use);
        // A set text ends the search even when it is blank; the primary selection is consulted
        // only when text is unset.
        if (text) co_return unlessBlank(text);
        if (primaryCounts(use)) co_return unlessBlank(primary);
        co_return std::nullopt;
    }
    bool primaryCounts(PrimaryUse use) const {
        switch (use.when) {
        case PrimaryUse::When::never:
            return false;
        case PrimaryUse::When::takenSince:
            // With no recorded time the primary selection does not count, so a test of this case
            // must set primaryTakenAt as well as primary.
            return primaryTakenAt && atOrAfter(*primaryTakenAt, use.since);
        case PrimaryUse::When::ownedByFront:
            return primaryOwnedByFront;
        }
        return false;
    }
    QCoro::Task<std::optional<QRect>> selectionBounds() override {
        ++boundsReads;
        co_return bounds;
    }
    QCoro::Task<std::optional<QString>> role(QPoint at) override {
        rolePoints.push_back(at);
        co_return roleAtPoint;
    }
    std::optional<QRect> frontWindowFrame() override { return frame; }
    std::optional<uint64_t> frontWindow() override { return window; }
    bool trusted() override { return trust; }

    std::optional<QString> text;
    std::optional<QString> primary;
    // The server time its owner took it at, and whether that owner is the front window's client.
    std::optional<uint32_t> primaryTakenAt;
    bool primaryOwnedByFront = false;
    std::optional<QRect> bounds;
    std::optional<QString> roleAtPoint;
    std::optional<QRect> frame;
    // A front window exists by default; a test for having none must reset this.
    std::optional<uint64_t> window = 77;
    bool trust = true;

    int textReads = 0;
    std::vector<PrimaryUse> primaryUses;
    int boundsReads = 0;
    std::vector<QPoint> rolePoints;
};
