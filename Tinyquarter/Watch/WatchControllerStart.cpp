/*
 * Runs the dialog flows by which the owner puts a watcher on a session or takes it off again.
 * presentWatch admits one flow at a time through showing_ and starts runWatch, which hands over to
 * runStop when the ledger already holds a selection for the session. Otherwise runWatch lists
 * candidates, shows the picker, looks the chosen model up again, asks for consent where needed and
 * writes the selection. Ledger and store work goes through offMain on copies of the members, and
 * the results come back to the coroutine. Dialogs can stay open for long, so session and settings
 * are read again just before the write.
 */
#include "Tinyquarter/Watch/WatchController.hpp"

#include "GlimCore/Store/AgentStore.hpp"
#include "GlimCore/Watch/WatchLedgerFailure.hpp"
#include "GlimDesktop/Dialogs/Dialogs.hpp"
#include "GlimDesktop/Dialogs/Sheet.hpp"
#include "GlimSystem/Concurrency/CancellationError.hpp"
#include "GlimSystem/Concurrency/Task.hpp"
#include "Tinyquarter/Watch/Answered.hpp"
#include "Tinyquarter/Watch/WatchConsentView.hpp"
#include "Tinyquarter/Watch/WatchPicker.hpp"
#include "Tinyquarter/Watch/WatchPickerRow.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"

#include <algorithm>
#include <filesystem>
#include <stop_token>
#include <variant>

#include <QCheckBox>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace glim::app {
namespace {

// The response both sheets finish with when the owner agrees; runWatch treats any other number as
// a refusal.
constexpr int confirmed = 1;

// A ledger call whose every failure reads as one of the ledger's own sentences: a damaged or
// unreadable file is "could not be updated".
template <class Work>
auto ledgerCall(Work work) {
    // Nothing runs here: the wrapped work runs, and its errors are translated, on whichever thread
    // later calls the returned function.
    return [work = std::move(work)]() mutable {
        try {
            return work();
        } catch (const WatchLedgerFailure&) {
            // Handlers are tried in order, so this one and the cancellation one have to stand
            // before the std::exception handler, or a specific sentence or a cancellation could
            // turn into the general failure.
            throw;
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception&) {
            throw WatchLedgerFailure::unusable();
        }
    };
}

// The session's own record while it is a live top-level session of the store.
std::optional<SessionInfo> liveRootSessionInfo(const Snapshot& snapshot, const SessionID& session) {
    // A subagent is passed over even when its id matches, because its info carries a
    // parentSessionID; the caller then reports that a live parent session is needed.
    for (const SharedValue<Agent>& agent : snapshot.agents)
        if (agent->id == session && !agent->info.parentSessionID) return agent->info;
    return std::nullopt;
}

// "/home/a/tool" gives "tool". A path ending in a slash has an empty filename and gives nothing,
// as does a missing URL.
std::optional<std::string> lastComponent(const std::optional<sys::Url>& url) {
    if (!url) return std::nullopt;
    const std::string name = std::filesystem::path(url->path).filename().string();
    if (name.empty()) return std::nullopt;
    return name;
}

// Height for the picker's list: 75 per row and at least 100, capped by what the screen leaves
// after 335, with the cap itself no lower than 120. With 1000 available the cap is 665, so 3 rows
// get 225 and 12 rows get 665 instead of 900. Without any screen a fixed height is used.
int listHeight(std::size_t rows, QWidget* window) {
    const QScreen* screen = window ? window->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return 365;
    const int wanted = std::max(static_cast<int>(rows) * 75, 100);
    return std::min(wanted, std::max(screen->availableGeometry().height() - 335, 120));
}

// Gives one candidate per identity in the order of `identities`; picker rows and the later choice
// are matched to candidates by that index. All input comes as arguments, so it can run on a worker
// with copies as well as directly from the controller.
std::vector<WatchController::Candidate> makeCandidates(
    const std::vector<HarnessIdentity>& identities,
    const std::vector<std::shared_ptr<HarnessAdapter>>& adapters, const WatchLedger& ledger,
    const HarnessID& source, const WatchPreferences& preferences, std::int64_t spentOnSession,
    std::int64_t dailyLimit, Date now) {
    std::vector<WatchController::Candidate> candidates;
    for (const HarnessIdentity& identity : identities) {
        WatchController::Candidate candidate{.identity = identity};
        for (const auto& adapter : adapters) {
            // The first adapter with this id is taken, whereas sourceAdapterOf keeps the last.
            if (adapter->identity().id == identity.id) {
                candidate.adapter = adapter;
                break;
            }
        }
        // Goes negative when the limit was lowered after calls were made: a limit of 5 with 8
        // calls today leaves -3, which counts as reached below and is stored as 0 remaining.
        const std::int64_t leftToday = dailyLimit - ledger.callsToday(identity.id, now);
        // The order decides which reason is shown, since the first that applies wins. A candidate
        // without a reason is one that may watch, and it then surely has an adapter.
        if (!candidate.adapter)
            candidate.reason = "Harness unavailable or turned off.";
        else if (identity.id == source && !preferences.allowsSameHarness)
            candidate.reason = "Same harness. Allow this in Settings › Watch.";
        else if (preferences.disabledWatchers.contains(identity.id.rawValue))
            candidate.reason = "Switched off in Settings › Watch.";
        else if (leftToday < 1 || spentOnSession >= preferences.callsPerSession)
            candidate.reason = "Letter attempt limit reached.";
        // Covers the daily allowance alone, so a candidate refused over the session limit can
        // still show calls remaining.
        candidate.remaining = std::max<std::int64_t>(leftToday, 0);
        candidates.push_back(std::move(candidate));
    }
    return candidates;
}

// Resolves one picker row's letter model on a thread of its own, so every row's harness is asked at
// once; the first row to resolve is chosen when the owner has chosen none. A result that arrives
// after its stop, or after the picker closed, is dropped.
Task resolveRow(QPointer<WatchPicker> picker, std::size_t index, std::shared_ptr<HarnessAdapter> adapter,
                WatchPreferences preferences) {
    return Task([picker, index, adapter, preferences](std::stop_token stop) {
        std::variant<WatchProvider, std::string> result;
        try {
            // The stop token lets stopLookups interrupt a lookup; a failure's text becomes the
            // row's explanation instead of leaving the thread as an exception.
            result = adapter->preferredWatchProvider(preferences, stop);
        } catch (const std::exception& error) {
            result = std::string(error.what());
        }
        postToMain([picker, index, stop, result = std::move(result)] {
            // Tested inside the posted call, because the stop or the closing can come after the
            // result was posted and before it is handled.
            if (stop.stop_requested() || !picker) return;
            WatchPickerRow* row = picker->rows()[index];
            if (const auto* provider = std::get_if<WatchProvider>(&result)) {
                row->setProvider(*provider);
                // If row 2 answers before row 0, row 2 is selected, and row 0's later answer
                // leaves that choice alone.
                if (!picker->selected()) picker->select(index);
            } else {
                row->setUnavailable(std::get<std::string>(result));
            }
        });
    });
}

// Whether a ledger write changed anything, and the ledger as read straight after it.
struct Written {
    bool changed = false;
    // Taken even when nothing changed, so the controller still adopts the ledger's present state
    // while the success text is held back.
    std::optional<WatchLedger::Readout> readout{};
};

// What the picker held when its sheet closed, copied out so that the flow does not depend on the
// widget afterwards. The defaults read as a cancelled choice.
struct PickerAnswer {
    int response = desktop::Sheet::cancel;
    std::optional<std::size_t> selected{};
    // The model the chosen row was showing, empty if its lookup had not succeeded; runWatch
    // compares it with a fresh lookup.
    std::optional<WatchProvider> provider{};
    bool alwaysWatch = false;
};

// Clears the flag on every way out of a flow, while the controller lives.
struct ShowingFlag {
    // Becomes null when the controller is destroyed; `showing` points into that controller and
    // must not be written then.
    QPointer<QObject> owner;
    bool* showing;
    // Set by runWatch before it starts runStop, whose own ShowingFlag then clears the flag.
    // Without it runWatch would clear showing_ on returning, and a second flow could open over the
    // stop dialog.
    bool handedOver = false;
    ~ShowingFlag() {
        if (owner && !handedOver) *showing = false;
    }
};

// The adapter of the session's own harness; the last one when several claim it.
std::shared_ptr<HarnessAdapter> sourceAdapterOf(const std::vector<std::shared_ptr<HarnessAdapter>>& adapters,
                                                const HarnessID& harness) {
    // Stays null when no adapter matches, which runWatch reports before it reads anything else
    // about the session.
    std::shared_ptr<HarnessAdapter> source;
    for (const auto& adapter : adapters)
        if (adapter->identity().id == harness) source = adapter;
    return source;
}

WatchPicker::Content pickerContent(const HarnessIdentity& source, const SessionInfo& info,
                                   std::int64_t dailyLimit,
                                   const std::vector<WatchController::Candidate>& candidates,
                                   QWidget* window) {
    WatchPicker::Content content{.source = source,
                                 .sessionTitle = info.title,
                                 .repository = lastComponent(info.repositoryRoot),
                                 .dailyLimit = dailyLimit,
                                 .listHeight = listHeight(candidates.size(), window)};
    // Unusable candidates get a row too. Leaving one out would shift the later rows, and the index
    // the picker returns would name the wrong candidate.
    for (const WatchController::Candidate& candidate : candidates)
        content.rows.push_back({candidate.identity, candidate.remaining, candidate.reason});
    return content;
}

// The picker as a sheet over `window`, answered when it closes. As it opens, each row that can watch
// asks its harness for the letter model; those lookups go into `lookups`.
Answered<PickerAnswer> choosingWatcher(QObject* owner, WatchPicker* picker, HarnessIdentity source,
                                       QPointer<QWidget> window,
                                       std::vector<WatchController::Candidate> candidates,
                                       WatchPreferences preferences,
                                       std::shared_ptr<std::vector<Task>> lookups) {
    // The callbacks below can run after the picker is gone, so they hold this guarded pointer and
    // not the raw one.
    const QPointer<WatchPicker> shownPicker(picker);
    return answered<PickerAnswer>(owner, [picker, shownPicker, source, window, candidates, preferences,
                                          lookups](std::function<void(PickerAnswer)> done) {
        desktop::Sheet::present(
            {.content = picker, .width = 346, .title = WatchPicker::title(source), .parent = window},
            [shownPicker](desktop::Sheet& sheet) {
                const QPointer<desktop::Sheet> guard(&sheet);
                sheet.selectNumber = [shownPicker](int number) {
                    // Numbers count from 1 and rows from 0, so number 1 selects row 0.
                    return shownPicker && shownPicker->select(static_cast<std::size_t>(number - 1));
                };
                sheet.submit = [guard, shownPicker] {
                    // A submit reaches the sheet without passing through the confirm button, so
                    // the button's enabled state is checked here; otherwise a choice that is not
                    // ready could be confirmed.
                    if (guard && shownPicker && shownPicker->confirm()->isEnabled()) guard->finish(confirmed);
                };
                shownPicker->confirm()->onPress = [guard] {
                    if (guard) guard->finish(confirmed);
                };
                shownPicker->cancel()->onPress = [guard] {
                    if (guard) guard->finish(desktop::Sheet::cancel);
                };
            },
            [shownPicker, done = std::move(done)](int response) {
                PickerAnswer answer{.response = response};
                // If the picker has already gone, the answer keeps its empty selection, and
                // runWatch ends even on a confirmed response.
                if (shownPicker) {
                    answer.selected = shownPicker->selected();
                    if (answer.selected) answer.provider = shownPicker->rows()[*answer.selected]->provider();
                    answer.alwaysWatch =
                        shownPicker->alwaysWatch() && shownPicker->alwaysWatch()->isChecked();
                }
                done(answer);
            });
        // Rows that carry a reason already say why they cannot watch, so their harness is not
        // asked. The index passed on is the candidate's, not a count of lookups, so skipped rows
        // do not shift the others.
        for (std::size_t index = 0; index < candidates.size(); ++index) {
            if (candidates[index].reason || !candidates[index].adapter) continue;
            lookups->push_back(resolveRow(shownPicker, index, candidates[index].adapter, preferences));
        }
    });
}

// Stops the picker's lookups now and joins them on a worker, so a harness slow to stop never holds the
// GUI thread.
void stopLookups(const std::shared_ptr<std::vector<Task>>& lookups) {
    // All are told to stop before any is joined, so they wind down together and not one after
    // another. The worker's copy of the shared pointer keeps the vector alive until it is cleared;
    // the caller must leave the tasks alone from here on.
    for (Task& lookup : *lookups) lookup.cancel();
    runOnWorker([lookups] { lookups->clear(); });
}

// A given ruleRepository requires info.repositoryRoot to be set, because the note dereferences it.
// runWatch keeps this by taking the rule's text from that same root.
WatchConsentView::Content consentTerms(const HarnessIdentity& source, const HarnessIdentity& watcher,
                                       const WatchProvider& provider, const HarnessAdapter& sourceAdapter,
                                       const WatchPreferences& preferences,
                                       const std::optional<std::string>& ruleRepository,
                                       const SessionInfo& info) {
    return {.source = source,
            .watcher = watcher,
            .provider = provider,
            .linksSubagents = sourceAdapter.capabilities().reportsSubagentTree,
            .callsPerSession = preferences.callsPerSession,
            .ruleNote = ruleRepository ? std::optional(WatchConsentView::repositoryRuleNote(
                                             info.repositoryRoot->path, source))
                                       : std::nullopt};
}

// The owner's consent to `terms` as a sheet over `window`, answered when it closes.
Answered<int> agreeingTo(QObject* owner, WatchConsentView::Content terms, AgentIconRenderer* renderer,
                         QPointer<QWidget> window) {
    auto* view = new WatchConsentView(terms, renderer);
    // The sheet receives `done` itself, so the answer is the bare response number, which runWatch
    // compares with `confirmed`.
    return answered<int>(owner, [view, terms = std::move(terms), window](std::function<void(int)> done) {
        desktop::Sheet::present(
            {.content = view, .width = 356, .title = WatchConsentView::title(terms), .parent = window},
            [view](desktop::Sheet& sheet) {
                const QPointer<desktop::Sheet> guard(&sheet);
                sheet.submit = [guard] {
                    if (guard) guard->finish(confirmed);
                };
                view->confirm()->onPress = [guard] {
                    if (guard) guard->finish(confirmed);
                };
                view->notNow()->onPress = [guard] {
                    if (guard) guard->finish(desktop::Sheet::cancel);
                };
            },
            std::move(done));
    });
}

// Why the session, read again after the owner chose, can no longer be watched as chosen.
std::optional<std::string> sessionChange(const std::optional<SessionInfo>& current,
                                         const std::optional<std::string>& ruleRepository) {
    if (!current) return "This session has ended.";
    // The repository matters only when a rule for it is about to be stored. Without a rule, a
    // session whose root changed while the dialogs were open is still accepted.
    if (ruleRepository && (!current->repositoryRoot || current->repositoryRoot->text() != *ruleRepository))
        return "This session’s repository changed. Open Watch again.";
    return std::nullopt;
}

// Why the settings as saved now no longer match those the owner chose under.
std::optional<std::string> settingsChange(const WatchPreferences& fresh, const WatchPreferences& chosen,
                                          const WatchProvider& provider) {
    // Both limits are compared because the owner chose, and perhaps consented, under the old
    // numbers: going from 5 to 6 calls per session is enough to stop the flow.
    if (fresh.callsPerSession != chosen.callsPerSession || fresh.callsPerDay != chosen.callsPerDay)
        return "The letter attempt limits changed. Open Watch again.";
    // Just the chosen harness's letter model counts here; a new model for another harness does not
    // interrupt the choice.
    if (fresh.letterModel(provider.harness.rawValue) != chosen.letterModel(provider.harness.rawValue))
        return "The Watch letter model changed. Open Watch again.";
    return std::nullopt;
}

}  // namespace

// Reads the ledger at once on the caller's thread and takes the session's spending from the
// caller. listingCandidates is the counterpart for offMain: it works on copies and looks the
// spending up itself.
std::vector<WatchController::Candidate> WatchController::candidates(const HarnessID& source,
                                                                    const WatchPreferences& preferences,
                                                                    std::int64_t spentOnSession,
                                                                    std::int64_t dailyLimit) const {
    return makeCandidates(identities_, setup_.adapters, ledger_, source, preferences, spentOnSession,
                          dailyLimit, setup_.clock->now());
}

void WatchController::presentWatch(const SessionID& session, QWidget* window,
                                   std::function<void(const std::string&)> report) {
    // A request made while a flow is running is dropped without a report. The flag is set before
    // runWatch starts, and a ShowingFlag there or in runStop clears it at the end.
    if (showing_) return;
    showing_ = true;
    runWatch(session, window, std::move(report));
}

// Session, window and report are taken by value because the coroutine outlives presentWatch's call
// and needs its own copies after each suspension. The window is a QPointer, since it may close
// while a dialog or lookup is pending.
MainTask WatchController::runWatch(SessionID session, QPointer<QWidget> window, Report report) {
    ShowingFlag flag{this, &showing_};
    std::optional<std::string> failure;
    try {
        // The ledger is copied and the clock read here, before the work moves off the main thread,
        // so the worker does not reach into the controller.
        auto finding = offMain(this, ledgerCall([ledger = ledger_, session, now = setup_.clock->now()] {
                                   return ledger.selection(session, now);
                               }));
        const std::optional<WatchLedger::Selection> watching = co_await finding;
        if (watching) {
            // The stop dialog keeps the flag until it ends.
            flag.handedOver = true;
            // Asking to watch a session that is already watched opens the stop dialog instead, so
            // the same command serves both ways.
            runStop(*watching, window, report);
            co_return;
        }

        const std::shared_ptr<HarnessAdapter> sourceAdapter =
            sourceAdapterOf(setup_.adapters, session.harness);
        if (!sourceAdapter) {
            report("This session’s harness cannot supply evidence for Watch.");
            co_return;
        }
        auto taking = offMain(this, [store = setup_.store] { return store->snapshot(); });
        const std::optional<SessionInfo> info = liveRootSessionInfo(co_await taking, session);
        if (!info) {
            report("Choose a live parent session to watch.");
            co_return;
        }

        const WatchPreferences preferences = currentPreferences();
        const HarnessIdentity source = sourceAdapter->identity();
        // A negative setting counts as zero, which makes every candidate with an adapter run into
        // a reason.
        const std::int64_t dailyLimit = std::max<std::int64_t>(preferences.callsPerDay, 0);
        auto listing = offMain(this, listingCandidates(session, preferences, dailyLimit));
        // Has to live until the end of the flow: `watcher` below is a reference into this vector.
        const std::vector<Candidate> candidates = co_await listing;

        auto* picker = new WatchPicker(pickerContent(source, *info, dailyLimit, candidates, window),
                                       setup_.iconRenderer.get());
        // Shared, because stopLookups passes the tasks to a worker that may still be joining them
        // after this coroutine has ended.
        auto lookups = std::make_shared<std::vector<Task>>();
        auto choosing = choosingWatcher(this, picker, source, window, candidates, preferences, lookups);
        const PickerAnswer answer = co_await choosing;
        // Comes before the answer is examined, so the lookups are stopped after a confirmation as
        // well as after a cancel.
        stopLookups(lookups);
        // Ends without a report. The tests stand before the index is used, since `selected` may be
        // empty and the adapter is called next.
        if (answer.response != confirmed || !answer.selected || !candidates[*answer.selected].adapter)
            co_return;
        const Candidate& watcher = candidates[*answer.selected];
        report("Checking " + watcher.identity.displayName + "’s Watch model…");
        // Asks the harness again, because the row's answer dates from when the picker opened. No
        // stop can be requested through a default stop_token, so this lookup cannot be interrupted
        // that way.
        auto checking = offMain(this, [adapter = watcher.adapter, preferences] {
            return adapter->preferredWatchProvider(preferences, std::stop_token{});
        });
        const WatchProvider provider = co_await checking;
        // An empty optional differs from every provider, so a row confirmed without a resolved
        // model ends here as well.
        if (answer.provider != provider) {
            report("The watcher’s model or destination changed. Open Watch again.");
            co_return;
        }

        // Set only if the owner ticked the box and the session has a repository; from here on its
        // presence means that a rule is to be stored.
        std::optional<std::string> ruleRepository;
        if (answer.alwaysWatch && info->repositoryRoot) ruleRepository = info->repositoryRoot->text();
        auto asking = offMain(this, ledgerCall([ledger = ledger_, harness = session.harness, provider] {
                                  return ledger.isPairAllowed(harness, provider);
                              }));
        const bool allowed = co_await asking;
        bool consent = false;
        // A new rule needs consent even for a pair already allowed. With an allowed pair and no
        // rule no sheet appears, and `consent` stays false in the ledger call.
        if (ruleRepository || !allowed) {
            auto agreeing = agreeingTo(this,
                                       consentTerms(source, watcher.identity, provider, *sourceAdapter,
                                                    preferences, ruleRepository, *info),
                                       setup_.iconRenderer.get(), window);
            if (co_await agreeing != confirmed) {
                report("Watch cancelled");
                co_return;
            }
            consent = true;
        }

        // The owner may have taken any length of time over the sheets, so the session is looked up
        // again: it may have ended, or its repository may differ from the one the rule names.
        auto retaking = offMain(this, [store = setup_.store] { return store->snapshot(); });
        const std::optional<SessionInfo> current = liveRootSessionInfo(co_await retaking, session);
        if (const std::optional<std::string> changed = sessionChange(current, ruleRepository)) {
            report(*changed);
            co_return;
        }
        const WatchPreferences fresh = currentPreferences();
        if (const std::optional<std::string> changed = settingsChange(fresh, preferences, provider)) {
            report(*changed);
            co_return;
        }
        // The write gets the settings just read, not those from the start of the flow.
        auto selecting = offMain(this, selectingWatcher(session, provider, fresh, consent, ruleRepository));
        // The controller takes over the new readout before the report and onAssignment, so whoever
        // they notify finds the new state.
        adopt(co_await selecting);
        report("Watched by " + watcher.identity.displayName);
        if (onAssignment) onAssignment(session);
    } catch (const CancellationError&) {
    } catch (const std::exception& error) {
        failure = error.what();
    }
    // Cancellation leaves `failure` empty, so that way out is silent; any other exception is
    // reported with its own text.
    if (failure) report(*failure);
}

// Packs copies of everything makeCandidates needs, so the result can run off the main thread.
// `now` is fixed when the function is built, not when it runs, while the session's spending is
// read as it runs.
std::function<std::vector<WatchController::Candidate>()> WatchController::listingCandidates(
    const SessionID& session, const WatchPreferences& preferences, std::int64_t dailyLimit) const {
    return ledgerCall([identities = identities_, adapters = setup_.adapters, ledger = ledger_, session,
                       preferences, dailyLimit, now = setup_.clock->now()] {
        return makeCandidates(identities, adapters, ledger, session.harness, preferences,
                              ledger.calls(session), dailyLimit, now);
    });
}

// The selection is written inside withLiveAgent's callback, tying it to the live agent, and the
// ledger is read back once that call has returned.
std::function<std::optional<WatchLedger::Readout>()> WatchController::selectingWatcher(
    const SessionID& session, const WatchProvider& provider, const WatchPreferences& preferences,
    bool consent, const std::optional<std::string>& ruleRepository) const {
    return [store = setup_.store, ledger = ledger_, session, provider, preferences, consent, ruleRepository,
            now = setup_.clock->now()] {
        store->withLiveAgent(session, [&](const Agent&) {
            // Wrapped here and not around the whole function, so that an error from the store
            // keeps its own text and just the ledger's failures are translated. The trailing call
            // runs the work at once, which is why capturing by reference holds.
            ledgerCall([&] {
                return ledger.select(session, provider, preferences, consent, ruleRepository, now);
            })();
        });
        return readoutOf(ledger);
    };
}

// Takes one of three ways: a queued final letter can be cancelled, a watch with no attempt left to
// spend ends without a question, and otherwise the owner chooses between a letter, a plain stop
// and keeping the watch.
MainTask WatchController::runStop(WatchLedger::Selection selection, QPointer<QWidget> window, Report report) {
    const ShowingFlag flag{this, &showing_};
    const auto unassign = [&] {
        return offMain(
            this, ledgerCall([ledger = ledger_, selection] {
                // A braced list is evaluated from left to right, so the readout is taken after the
                // removal and shows its result.
                return Written{ledger.unassign(selection.session, selection.id), readoutOf(ledger)};
            }));
    };
    // The controller shows the write before the text says it happened.
    const auto adoptThenReport = [&](const Written& written, const std::string& text) {
        adopt(written.readout);
        // When the ledger says that nothing changed, for instance because the selection was
        // already gone, no success is claimed.
        if (written.changed) report(text);
    };
    // Turns the alert's callback into something to await; the answer is the position of the
    // pressed button in `buttons`.
    const auto ask = [&](desktop::Dialogs::Request request) {
        return answered<std::size_t>(this, [this, window, request](std::function<void(std::size_t)> done) {
            setup_.alerts->show(window, request, std::move(done));
        });
    };
    std::optional<std::string> failure;
    try {
        if (selection.stopLetterAt) {
            auto asking =
                ask({.message = "Cancel the final Watch letter?",
                     .informative = "A letter attempt that already began still counts against your budget.",
                     .buttons = {"Keep letter", "Cancel letter"}});
            // Button 1 is "Cancel letter"; any other answer keeps the letter.
            if (co_await asking != 1) co_return;
            auto removing = unassign();
            adoptThenReport(co_await removing, "Final Watch letter cancelled.");
            co_return;
        }
        const WatchPreferences preferences = currentPreferences();
        auto checking =
            offMain(this, ledgerCall([ledger = ledger_, selection, preferences, now = setup_.clock->now()] {
                        return ledger.canSpend(selection.id, preferences, now);
                    }));
        // Offering a letter would be pointless when no attempt can be spent, so the watch is
        // removed straight away.
        if (!co_await checking) {
            auto removing = unassign();
            adoptThenReport(co_await removing, "Stopped watching");
            co_return;
        }
        auto asking = ask({.message = "Stop watching?",
                           .informative = "A letter about the session so far uses one letter attempt.",
                           .buttons = {"Write letter and stop", "Stop watching", "Cancel"},
                           .escapeButton = 2});
        // 0 queues the letter, 1 stops, and 2, which Escape also gives, matches neither branch and
        // leaves the watch as it is.
        const std::size_t chosen = co_await asking;
        if (chosen == 0) {
            auto queueing = offMain(
                this, ledgerCall([ledger = ledger_, selection, preferences, now = setup_.clock->now()] {
                    return Written{ledger.requestStopLetter(selection.id, preferences, now),
                                   readoutOf(ledger)};
                }));
            adoptThenReport(co_await queueing, "The final Watch letter is queued.");
        } else if (chosen == 1) {
            auto removing = unassign();
            adoptThenReport(co_await removing, "Stopped watching");
        }
    } catch (const CancellationError&) {
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (failure) report(*failure);
}

}  // namespace glim::app
