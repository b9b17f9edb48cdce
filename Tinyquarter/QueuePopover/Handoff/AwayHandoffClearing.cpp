/*
 * Takes a clear from request to result: request_ holds the records and the stage, and the
 * coroutines do the store's work through offMain, then report back through the callbacks in
 * surface_. generation_ moves on whenever the surface opens or closes, so a clear that resumes can
 * tell whether it still faces the surface it started on.
 */
#include "Tinyquarter/QueuePopover/Handoff/AwayHandoffClearing.hpp"

#include "GlimSystem/Log/Log.hpp"
#include "Tinyquarter/Handoff/AwayHandoffText.hpp"
#include "Tinyquarter/Palette/Palette.hpp"

#include <algorithm>
#include <exception>

namespace glim::app {

namespace {

const sys::Log log("handoffs");

// What one store job brings back: the outcome together with the snapshot taken right after it.
struct Cleared {
    bool removed = false;
    AwayHandoffSnapshot snapshot;
};

}  // namespace

AwayHandoffClearing::AwayHandoffClearing(std::shared_ptr<AwayHandoffStore> store, Surface surface,
                                         QObject* parent)
    : QObject(parent), store_(std::move(store)), surface_(std::move(surface)) {}

void AwayHandoffClearing::requestClear(const std::vector<AwayHandoff>& records, bool alwaysConfirm) {
    // A failed request blocks a new one too: the way on is performClear as the retry, or
    // cancelClear first. One record not ready for the owner refuses the whole list.
    if (request_ || records.empty() ||
        !std::all_of(records.begin(), records.end(), [](const auto& r) { return r.isReadyForOwner(); }))
        return;
    if (surface_.leaveQueueFocus) surface_.leaveQueueFocus();
    if (!alwaysConfirm && records.size() == 1 && !records.front().hasUnreadWatchLetter()) {
        performClear(records);
        return;
    }
    request_ = Request{records, Stage::confirming};
    surface_.rerender();
}

void AwayHandoffClearing::cancelClear() {
    // The store's job is already under way, so a save cannot be withdrawn.
    if (!request_ || request_->stage == Stage::saving) return;
    request_.reset();
    surface_.rerender();
}

void AwayHandoffClearing::performClear(const std::vector<AwayHandoff>& records) {
    // Both a confirmation and a failed request may pass here, which makes this the confirm and the
    // retry alike.
    if (!store_ || records.empty() || (request_ && request_->stage == Stage::saving)) return;
    request_ = Request{records, Stage::saving};
    surface_.rerender();
    runClear(records, generation_);
}

// Takes the records by value: the coroutine goes on after its caller has returned, when a
// reference might no longer hold.
MainTask AwayHandoffClearing::runClear(std::vector<AwayHandoff> records, int generation) {
    // The job holds its own share of the store and its own copy of the records, so it needs
    // nothing of this object while it runs.
    auto clear = offMain(this, [store = store_, records] {
        const bool removed = store->clearHandoffs(records);
        return Cleared{removed, store->snapshot()};
    });
    std::optional<Cleared> result;
    try {
        result = co_await clear;
    } catch (const std::exception& error) {
        log.error("could not clear {} handoffs: {}", records.size(), error.what());
    }
    // Started at generation 3, then closed (4) and reopened (5): 5 is not 3, so the reopened
    // surface counts as another one.
    const bool sameSurface = generation == generation_;
    if (!result) {
        if (sameSurface)
            request_ = Request{records, Stage::failed};
        else
            request_.reset();
        surface_.rerender();
        co_return;
    }
    request_.reset();
    // The request is gone, which lets a new clear start, but the snapshot and the messages are
    // left out for a surface that did not ask for them.
    if (!sameSurface) {
        if (open_) surface_.rerender();
        co_return;
    }
    const UUID& period = records.front().episodeID;
    const auto& remaining = result->snapshot.records;
    // Nothing was thrown, yet the store did not remove the records. The snapshot is still adopted
    // below, so the list shows what the store now holds.
    if (!result->removed) {
        surface_.showMessage({{handoffs::changedMessage, &palette::caution()}});
    } else if (std::none_of(remaining.begin(), remaining.end(),
                            [&](const auto& r) { return r.episodeID == period; })) {
        const auto returned = result->snapshot.returnedRecords();
        const auto& cleared = records.front();
        // Only a period that closed no later than the cleared one is held back. With the cleared
        // one closed at 10:00, a first remaining return of 09:00 is deferred and one of 11:00 is
        // not.
        if (!returned.empty() && returned.front().episodeClosedAt && cleared.episodeClosedAt &&
            *returned.front().episodeClosedAt <= *cleared.episodeClosedAt)
            surface_.defer(returned.front().episodeID);
        const std::size_t owing = surface_.sessionsOwingWork ? surface_.sessionsOwingWork() : 0;
        surface_.showMessage(
            {{handoffs::clearedMessage()}, {handoffs::stillOwedSuffix(owing), &palette::secondaryLabel()}});
    }
    surface_.adopt(result->snapshot);
    surface_.rerender();
}

void AwayHandoffClearing::dropUnlessSaving() {
    if (request_ && request_->stage != Stage::saving) request_.reset();
}

void AwayHandoffClearing::checkClearable(const std::vector<AwayHandoff>& clearable) {
    if (!request_ || request_->stage == Stage::saving) return;
    const auto& asked = request_->records;
    // A single record need only still be listed, so A survives when the list grows to A, B.
    // Several must match the whole list in order: A, B is dropped once C joins.
    const bool unchanged =
        asked.size() < 2
            ? std::all_of(asked.begin(), asked.end(),
                          [&](const auto& r) {
                              return std::find(clearable.begin(), clearable.end(), r) != clearable.end();
                          })
            : asked == clearable;
    if (unchanged) return;
    request_.reset();
    surface_.showMessage({{handoffs::changedMessage, &palette::caution()}});
}

void AwayHandoffClearing::surfaceOpened() {
    ++generation_;
    open_ = true;
}

void AwayHandoffClearing::surfaceClosed() {
    ++generation_;
    open_ = false;
    dropUnlessSaving();
}

void AwayHandoffClearing::markLetterRead(const AwayHandoff& record, Date now) {
    if (store_) runMarkLetterRead(record, now);
}

MainTask AwayHandoffClearing::runMarkLetterRead(AwayHandoff record, Date now) {
    auto mark = offMain(this, [store = store_, record, now] { store->markWatchLetterRead(record, now); });
    try {
        co_await mark;
    } catch (const std::exception& error) {
        log.error("could not mark a Watch letter read: {}", error.what());
        surface_.showMessage({{handoffs::letterNotMarkedMessage, &palette::negative()}});
    }
}

void AwayHandoffClearing::markPeriodRead(Date closedAt) {
    if (store_) runMarkPeriodRead(closedAt);
}

// A mark that could not be saved leaves the period read for this run (the shell keeps that) and
// unread after a restart: worth a log line, not a message over what the owner reads.
MainTask AwayHandoffClearing::runMarkPeriodRead(Date closedAt) {
    auto mark = offMain(this, [store = store_, closedAt] { store->markReadThrough(closedAt); });
    try {
        co_await mark;
    } catch (const std::exception& error) {
        log.error("could not keep the away handoffs read: {}", error.what());
    }
}

}  // namespace glim::app
