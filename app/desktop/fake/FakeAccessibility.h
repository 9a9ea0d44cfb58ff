#pragma once
// Accessibility for headless tests: answers what the test set, counts the questions.

#include "desktop/Accessibility.h"

class FakeAccessibility : public Accessibility {
  public:
    uint64_t primaryMark() override { return primaryChanges; }
    QCoro::Task<std::optional<QString>> selectedText(std::optional<uint64_t> primarySince = {}) override {
        ++textReads;
        if (text) co_return unlessBlank(text);
        if (primarySince && primaryChanges > *primarySince) co_return unlessBlank(primary);
        co_return std::nullopt;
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
    bool trusted() override { return trust; }
    void requestTrust() override { ++trustRequests; }

    std::optional<QString> text;
    std::optional<QString> primary;
    uint64_t primaryChanges = 0;
    std::optional<QRect> bounds;
    std::optional<QString> roleAtPoint;
    std::optional<QRect> frame;
    bool trust = true;

    int textReads = 0;
    int boundsReads = 0;
    std::vector<QPoint> rolePoints;
    int trustRequests = 0;
};
