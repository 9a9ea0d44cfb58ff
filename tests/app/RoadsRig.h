#pragma once
// The selection roads and the snippets over the platform's fakes and a fake bar, without the
// rest of the application.

#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "ModelState.h"
#include "bar/RoadsBar.h"
#include "desktop/AccessRequest.h"
#include "features/SnippetExpander.h"
#include "roads/SelectionRoads.h"

// The bar as the roads see it: the last bar it was asked for while it shows, and its answers.
struct FakeRoadsBar : RoadsBar {
    struct Shown {
        QString text;
        QPointF at;
        std::optional<QRectF> bounds;
    };
    std::optional<Shown> shown;
    bool pinned = false;
    bool takesTyping = false;
    // The keys it takes; none takes no key.
    std::function<bool(const KeyTap::Press&)> takes;
    KeyTap* tap = nullptr;

    bool barShowing() const override { return shown.has_value(); }
    bool barOnScreen() const override { return shown.has_value(); }
    bool barPinned() const override { return pinned; }
    void showBar(const QString& text, QPointF at, std::optional<QRectF> bounds) override {
        shown = Shown{text, at, bounds};
    }
    void hideBar() override { shown.reset(); }
    bool barTakesTyping() const override { return takesTyping; }
    bool barTakesKey(const KeyTap::Press& press) override { return takes && takes(press); }
    void useKeyTap(KeyTap* t) override { tap = t; }
};

// Over the clipboard's short waits: the roads' copies and the snippets' pastes need not
// wait as long on the fakes as on a desktop.
struct RoadsRig : PlatformRig {
    RoadsRig() : PlatformRig(FakePlatform::quickClipboard) {}
    FakeRoadsBar bar;
    std::unique_ptr<ModelState> state;
    // The model and the live state of `state`.
    BriselModel* model = nullptr;
    LiveState* live = nullptr;
    std::unique_ptr<SnippetExpander> snippets;
    // The notification that asks for Accessibility, over the fake notifier and bus.
    AccessRequest accessRequest{accessibilityBus, notifier, log};
    std::unique_ptr<SelectionRoads> roads;
    // The roads' and the snippets' waits, as in the application unless a test shortens them
    // before make().
    SelectionRoads::Timings timings;
    SnippetExpander::Timings snippetTimings;

    // The live state and the model over the fakes as they are set now, then the snippets and
    // the roads; any made before go first.
    void make() {
        roads.reset();
        snippets.reset();
        state = std::make_unique<ModelState>(*this);
        model = state->model.get();
        live = state->live.get();
        snippets = std::make_unique<SnippetExpander>(
            SnippetExpander::Context{*model, *live, clock, focus, clipboard, keystroke, cue, snippetTimings});
        roads = std::make_unique<SelectionRoads>(
            SelectionRoads::Context{*model, *live, accessibility, accessRequest, mouse, mouse, keyTaps,
                                    workspace, focus, clipboard, clock, log, bar, *snippets, timings});
    }
    // Made over the front application `org.example.Editor`, the roads started; the model.
    BriselModel* start() {
        workspace.front = FrontApp{QStringLiteral("org.example.Editor"), 42};
        make();
        roads->start();
        return model;
    }
    ~RoadsRig() {
        roads.reset();
        snippets.reset();
        state.reset();
    }
};
