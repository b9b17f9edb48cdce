#include "Tinyquarter/Watch/WatchController.hpp"

#include "GlimCore/AwayHandoff/AwayHandoffStore.hpp"
#include "GlimCore/Text/EscapeControlCharacters.hpp"
#include "GlimDesktop/Dialogs/Dialogs.hpp"
#include "GlimDesktop/Dialogs/Sheet.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "Tinyquarter/Watch/Answered.hpp"
#include "Tinyquarter/Watch/WatchLayout.hpp"
#include "Tinyquarter/Watch/WatchLetterView.hpp"

#include <QApplication>

namespace glim::app {
namespace {

const sys::Log log("watch-letters");

constexpr int markRead = 1;

}  // namespace

std::optional<std::string> WatchController::unreadLetterTitle() const {
    if (unreadHandoff_) return "Read Watch letter…";
    if (!readout_ || readout_->endNotes.empty()) return std::nullopt;
    return readout_->endNotes.back().letter ? "Read Watch letter…" : "Watch letter unavailable…";
}

void WatchController::showUnreadLetter() {
    showUnreadLetter(QApplication::activeWindow());
}

void WatchController::showUnreadLetter(QWidget* window) {
    if (showing_) return;
    std::optional<WatchLedger::EndNote> endNote;
    if (!unreadHandoff_ && readout_ && !readout_->endNotes.empty()) endNote = readout_->endNotes.back();
    if (!unreadHandoff_ && !endNote) return;
    showing_ = true;
    runLetter(unreadHandoff_, std::move(endNote), window);
}

MainTask WatchController::runLetter(std::optional<AwayHandoff> handoff,
                                    std::optional<WatchLedger::EndNote> endNote, QPointer<QWidget> window) {
    std::optional<WatchLetter> letter;
    if (handoff && handoff->watchLetter)
        letter = handoff->watchLetter;
    else if (endNote)
        letter = endNote->letter;

    if (letter) {
        auto* view =
            new WatchLetterView(*letter, handoff, WatchLetterView::Mode::reader, true, setup_.copyText);
        const QPointer<WatchLetterView> shown(view);
        auto answer = answered<int>(this, [&](std::function<void(int)> done) {
            desktop::Sheet::present(
                {.content = view,
                 .width = 474,
                 .height = 580,
                 .title = "A letter from " + letter->watcher.displayName,
                 .parent = window},
                [shown](desktop::Sheet& sheet) {
                    const QPointer<desktop::Sheet> guard(&sheet);
                    sheet.selectNumber = [shown](int number) { return shown && shown->showSource(number); };
                    sheet.submit = [guard] {
                        if (guard) guard->finish(markRead);
                    };
                    if (shown)
                        shown->onMarkRead = [guard] {
                            if (guard) guard->finish(markRead);
                        };
                },
                std::move(done));
        });
        const int response = co_await answer;
        bool failed = false;
        if (response == markRead) {
            if (handoff) {
                auto marking =
                    offMain(this, [store = setup_.inbox, record = *handoff, now = setup_.clock->now()] {
                        store->markWatchLetterRead(record, now);
                    });
                try {
                    co_await marking;
                } catch (const std::exception& error) {
                    log.error("could not mark a Watch letter read: {}", error.what());
                    failed = true;
                }
            } else if (endNote) {
                acknowledge(*endNote, window);
                co_return;
            }
        }
        if (failed) {
            auto told = alerted(window, "The letter could not be marked read.");
            co_await told;
        }
        showing_ = false;
        co_return;
    }

    if (!endNote) {
        showing_ = false;
        co_return;
    }
    std::string harness = endNote->session.harness.rawValue;
    for (const HarnessIdentity& identity : identities_)
        if (identity.id == endNote->session.harness) {
            harness = identity.displayName;
            break;
        }
    const std::string informative =
        harness + " · " + escapeControlCharacters(endNote->session.native, TabsAndLineFeeds::escape) + " · " +
        watchDateText(endNote->completedAt) + "\n\n" +
        endNote->unavailableReason.value_or("The watcher could not write a letter.");
    auto asking = answered<std::size_t>(this, [&](std::function<void(std::size_t)> done) {
        setup_.alerts->show(window,
                            {.message = "No Watch letter",
                             .informative = informative,
                             .buttons = {"Acknowledge", "Later"},
                             .defaultButton = 0,
                             .escapeButton = 1},
                            std::move(done));
    });
    const std::size_t chosen = co_await asking;
    if (chosen == 0) {
        acknowledge(*endNote, window);
        co_return;
    }
    showing_ = false;
}

MainTask WatchController::acknowledge(WatchLedger::EndNote endNote, QPointer<QWidget> window) {
    auto removing = offMain(this, [ledger = ledger_, endNote] {
        ledger.removeEndNote(endNote);
        return ledger.readout();
    });
    std::optional<WatchLedger::Readout> readout;
    try {
        readout = co_await removing;
    } catch (const std::exception& error) {
        log.error("could not acknowledge a Watch result: {}", error.what());
    }
    if (!readout) {
        auto told = alerted(window, "The Watch result could not be acknowledged.");
        co_await told;
        showing_ = false;
        co_return;
    }
    showing_ = false;
    adopt(std::move(readout));
}

Answered<std::size_t> WatchController::alerted(QWidget* window, std::string message) {
    return answered<std::size_t>(this, [this, window = QPointer<QWidget>(window), message](auto done) {
        setup_.alerts->show(window, {.message = message}, std::move(done));
    });
}

}  // namespace glim::app
