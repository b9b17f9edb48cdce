/*
 * Replaces the shell's surfaces with doubles that append short lines to one shared Journal, so a
 * test can check the order of calls across different surfaces in a single list. RecordingSurfaces
 * supplies the factories: the shell runs one, the double is built on the same Journal, and for
 * most surfaces a shared pointer stays in a field for the test to read. Calls that matter for
 * their data more than their order are kept in public fields instead, and some are ignored. The
 * Journal is held by reference throughout, so it must outlive the doubles and the factories.
 */
#pragma once

#include "Tinyquarter/ExplainController/ExplainController.hpp"
#include "Tinyquarter/Palette/Palette.hpp"

#include "GlimDesktop/StatusItem/StatusItem.hpp"
#include "Tinyquarter/Strip/StripContent.hpp"
#include "Tinyquarter/Surfaces/ShellSurfaces.hpp"

#include <memory>
#include <string>
#include <vector>

#include <QMenu>
#include <QWidget>

namespace glim::app::testing {

// Every call the shell makes on the recording surfaces, in order.
using Journal = std::vector<std::string>;

// The public fields work in two directions: a test fills `unread`, `running` and `harnesses` to
// decide what the shell is told, and reads `assigned` and `received` to see what the shell passed
// in.
class RecordingWatch final : public WatchSurface {
public:
    explicit RecordingWatch(Journal& journal) : journal_(journal) {}
    void updateAgents(const Snapshot&) override { journal_.push_back("watch.updateAgents"); }
    WatchBadges badges() const override { return {}; }
    std::optional<std::string> unreadLetterTitle() const override { return unread; }
    void showUnreadLetter() override { journal_.push_back("watch.showUnreadLetter"); }
    // Leaves no line in the journal. The handler is kept so that a test can call `assigned` with a
    // session and play the part of the user making an assignment.
    void setAssignmentHandler(std::function<void(const SessionID&)> handler) override {
        assigned = std::move(handler);
    }
    std::vector<std::shared_ptr<HarnessAdapter>> adapters() const override { return running; }
    std::vector<HarnessIdentity> identities() const override { return harnesses; }
    // The journal line carries just the daily call count, so a count of 5 gives
    // "watch.setPreferences 5". A test that cares about the other preferences compares the full
    // copies in `received`, which are in call order.
    void setPreferences(const WatchPreferences& preferences) override {
        journal_.push_back("watch.setPreferences " + std::to_string(preferences.callsPerDay));
        received.push_back(preferences);
    }
    void presentWatch(const SessionID& session, QWidget*,
                      std::function<void(const std::string&)> report) override {
        journal_.push_back("watch.presentWatch " + session.native);
        // The answer comes synchronously, before presentWatch returns, and after the journal line,
        // so whatever the callback journals follows "watch.presentWatch". An empty callback is
        // skipped, since calling an empty std::function throws.
        if (report) report("Watched by Codex");
    }
    // Nullopt, the initial value, means there is no unread letter. showUnreadLetter leaves this as
    // it is, so a test that wants the letter to count as read clears it itself.
    std::optional<std::string> unread;
    std::function<void(const SessionID&)> assigned;
    std::vector<std::shared_ptr<HarnessAdapter>> running;
    std::vector<HarnessIdentity> harnesses;
    std::vector<WatchPreferences> received;

private:
    Journal& journal_;
};

// Snapshots, cancellation and reloads go to the journal, while the three getters answer from
// public fields without leaving a line, so the shell may query them as often as it likes without
// disturbing an expected order.
class RecordingExplain final : public ExplainSurface {
public:
    explicit RecordingExplain(Journal& journal) : journal_(journal) {}
    void applySnapshot(const Snapshot&) override { journal_.push_back("explain.applySnapshot"); }
    void cancelAll() override { journal_.push_back("explain.cancelAll"); }
    void reloadConfiguration() override { journal_.push_back("explain.reloadConfiguration"); }
    // Hands out a shared pointer to the same object on each call, which lets a test compare it by
    // identity with the `explanations` kept by the popover, office and queue doubles.
    std::shared_ptr<Explanations> explanations() override { return handed; }
    // What the shell hands to the views; none unless a test gives one.
    std::shared_ptr<Explanations> handed;
    std::vector<ExplainProvider> providers() const override { return explainers; }
    std::vector<HarnessIdentity> identities() const override { return harnesses; }

    std::vector<ExplainProvider> explainers;
    std::vector<HarnessIdentity> harnesses;

private:
    Journal& journal_;
};

// Keeps real open and closed state, unlike a pure recorder, because the shell can ask isShown()
// and is told of a close through onDidClose.
class RecordingPopover final : public PopoverSurface {
public:
    explicit RecordingPopover(Journal& journal) : journal_(journal) {}
    void applySnapshot(const Snapshot&) override { journal_.push_back("popover.applySnapshot"); }
    void applyAwayHandoffs(const AwayHandoffSnapshot&) override {
        journal_.push_back("popover.applyAwayHandoffs");
    }
    // Not journalled; the last object given replaces the one before, and a null pointer is stored
    // like any other.
    void setExplanations(std::shared_ptr<Explanations> given) override { explanations = std::move(given); }
    void watchChanged() override { journal_.push_back("popover.watchChanged"); }
    std::shared_ptr<Explanations> explanations;
    bool isShown() const override { return shown_; }
    // Has no guard against being open already: two calls in a row leave two "popover.show" lines,
    // whereas a second close() leaves none.
    void show() override {
        shown_ = true;
        journal_.push_back("popover.show");
    }
    void close() override {
        // Closing a closed popover does nothing: no journal line and no onDidClose call, so the
        // close handler runs once per opening.
        if (!shown_) return;
        // The flag drops before onDidClose runs, so a handler that asks isShown() gets false, and
        // one that calls close() again returns at the guard instead of recursing.
        shown_ = false;
        journal_.push_back("popover.close");
        if (onDidClose) onDidClose();
    }
    void showAwayHandoffs() override { journal_.push_back("popover.showAwayHandoffs"); }

private:
    Journal& journal_;
    bool shown_ = false;
};

// Purely a recorder: it holds no state a test could read back, so the journal lines are the sole
// trace of what the shell asked.
class RecordingIsland final : public IslandSurface {
public:
    explicit RecordingIsland(Journal& journal) : journal_(journal) {}
    void applySnapshot(const Snapshot&) override { journal_.push_back("island.applySnapshot"); }
    void applyPreferences(const IslandPreferences&) override {
        journal_.push_back("island.applyPreferences");
    }
    void tearDown() override { journal_.push_back("island.tearDown"); }
    void officeViewChanged() override { journal_.push_back("island.officeViewChanged"); }

private:
    Journal& journal_;
};

class RecordingNotifications final : public NotificationsSurface {
public:
    explicit RecordingNotifications(Journal& journal) : journal_(journal) {}
    void applySnapshot(const Snapshot&) override { journal_.push_back("notifications.applySnapshot"); }
    void applyAwayHandoffs(const AwayHandoffSnapshot&) override {
        journal_.push_back("notifications.applyAwayHandoffs");
    }
    void reset() override { journal_.push_back("notifications.reset"); }
    void updateLiveCoverage(std::set<PendingRequestID> covered) override {
        // Journals the size of the set and not its members: two covered requests give
        // "notifications.updateLiveCoverage 2", and an empty set gives 0.
        journal_.push_back("notifications.updateLiveCoverage " + std::to_string(covered.size()));
    }
    void forgetAlert(const ApprovalID& approval) override {
        journal_.push_back("notifications.forgetAlert " + approval.rawValue);
    }
    void updateReminderPreferences(const ApprovalReminderPreferences& preferences) override {
        // Writes the switch and then the number of reminder times, not the times themselves:
        // enabled with the minutes 5 and 15 reads "notifications.updateReminderPreferences on 2".
        journal_.push_back("notifications.updateReminderPreferences " +
                           std::string(preferences.enabled ? "on" : "off") + " " +
                           std::to_string(preferences.minutes.size()));
    }

private:
    Journal& journal_;
};

// Behaves like a small office: what the shell sets through the preference and selection setters is
// what the matching getters return. Showing, hiding and the jump and sound switches are
// journalled; selection and the hidden preference are not, so a test checks those through their
// getters.
class RecordingOffice final : public OfficeSurface {
public:
    explicit RecordingOffice(Journal& journal) : journal_(journal) {}
    void update(const Snapshot&) override { journal_.push_back("office.update"); }
    void setExplanations(std::shared_ptr<Explanations> given) override { explanations = std::move(given); }
    std::shared_ptr<Explanations> explanations;
    void select(const std::optional<SessionID>& session) override { selected_ = session; }
    std::optional<SessionID> selectedSession() const override { return selected_; }
    bool preferredHidden() const override { return hidden_; }
    // Stores the wish alone and leaves `visible` untouched. Actual visibility changes through
    // show() and hide(), so the two can disagree until the shell acts.
    void setPreferredHidden(bool hidden) override { hidden_ = hidden; }
    void hide() override {
        visible = false;
        journal_.push_back("office.hide");
    }
    void show() override {
        visible = true;
        journal_.push_back("office.show");
    }
    bool isVisible() const override { return visible; }
    bool jumpPreference() const override { return jump; }
    void setJumpPreference(bool value) override {
        jump = value;
        journal_.push_back(std::string("office.jump ") + (value ? "on" : "off"));
    }
    bool arrivalSoundPreference() const override { return arrivalSound; }
    void setArrivalSoundPreference(bool value) override {
        arrivalSound = value;
        journal_.push_back(std::string("office.arrivalSound ") + (value ? "on" : "off"));
    }
    // As the office decides: the preference, unless the system reduces motion.
    scene::Movement sceneMovement() const override {
        // Reduced motion is tested first and therefore wins over the jump preference: with both
        // set the result is cut, and with neither it is walk.
        if (reducedMotion) return scene::Movement::cut;
        return jump ? scene::Movement::jump : scene::Movement::walk;
    }
    void showOwnerMenu(std::function<void(OwnerStatus)> choose, QPointF point) override {
        // The picker is not opened and `choose` is not called here. A test picks a status by
        // calling `ownerMenu->first`, and finds the requested position in `second`; a later
        // request overwrites both.
        ownerMenu = {std::move(choose), point};
        journal_.push_back("office.ownerMenu");
    }

    bool visible = false;
    bool jump = false;
    bool arrivalSound = true;
    bool reducedMotion = false;
    // The last owner-status picker the shell asked for.
    std::optional<std::pair<std::function<void(OwnerStatus)>, QPointF>> ownerMenu;

private:
    Journal& journal_;
    std::optional<SessionID> selected_;
    bool hidden_ = false;
};

// Tracks visibility and reports it through onShownChanged, so shell code that reacts to the bar
// appearing or vanishing runs in a test too.
class RecordingStrip final : public StripSurface {
public:
    explicit RecordingStrip(Journal& journal) : journal_(journal) {}
    void update(const Snapshot&, std::optional<Date> age) override {
        // What counts is whether a date is present, not its value: any date, even the epoch, gives
        // "strip.updateAged", and nullopt gives "strip.update".
        journal_.push_back(age ? "strip.updateAged" : "strip.update");
    }
    std::optional<Date> nextAgeChange(const Snapshot& snapshot, Date now) const override {
        // Delegates to the program's own StripContent rule instead of a canned date, so the time
        // the shell receives follows from the snapshot and `now` of the test.
        return StripContent::nextChange(snapshot, now);
    }
    void setHandoffIndicator(const std::optional<HandoffIndicator>& indicator) override {
        // The summary is part of the line, so a changed hand-off text shows up as a different
        // entry; "strip.handoffs none" marks the indicator being cleared.
        journal_.push_back(indicator ? "strip.handoffs " + indicator->summary() : "strip.handoffs none");
    }
    void setWatchBadges(const WatchBadges&) override { journal_.push_back("strip.watchBadges"); }
    // Kept in a field and not journalled; a test sees the latest value but not how many times it
    // was set.
    void setUnwatched(const UnwatchedHarnesses& harnesses) override { unwatched = harnesses; }
    bool isVisible() const override { return visible_; }
    bool isTucked() const override { return false; }
    bool preferredHidden() const override { return hidden_; }
    void setPreferredHidden(bool hidden) override { hidden_ = hidden; }
    void untuck() override {}
    void show() override {
        visible_ = true;
        journal_.push_back("strip.show");
        // Runs last, when isVisible() already answers true and "strip.show" is in the journal, so
        // entries caused by the handler come after it. There is no check for an unchanged state:
        // showing a visible bar notifies again.
        if (onShownChanged) onShownChanged();
    }
    void hide() override {
        visible_ = false;
        journal_.push_back("strip.hide");
        if (onShownChanged) onShownChanged();
    }
    void systemDidWake() override { journal_.push_back("strip.systemDidWake"); }

    UnwatchedHarnesses unwatched;

private:
    Journal& journal_;
    bool visible_ = false;
    bool hidden_ = false;
};

// Differs from the strip double in what it journals: title, pause state and unwatched harnesses go
// to fields, hand-off indicators are dropped, and close() leaves no line.
class RecordingWindow final : public OfficeWindowSurface {
public:
    explicit RecordingWindow(Journal& journal) : journal_(journal) {}
    void update(const Snapshot&, std::optional<Date> age) override {
        journal_.push_back(age ? "window.updateAged" : "window.update");
    }
    std::optional<Date> nextAgeChange(const Snapshot& snapshot, Date now) const override {
        return StripContent::nextChange(snapshot, now);
    }
    void setHandoffIndicator(const std::optional<HandoffIndicator>&) override {}
    void setWatchBadges(const WatchBadges&) override { journal_.push_back("window.watchBadges"); }
    void setUnwatched(const UnwatchedHarnesses& harnesses) override { unwatched = harnesses; }
    void setTitle(const std::string& value) override { title = value; }
    void setPaused(bool value) override { paused = value; }
    void show() override {
        visible = true;
        journal_.push_back("window.show");
        if (onShownChanged) onShownChanged();
    }
    void close() override {
        // Closing shows up through `visible` and onShownChanged but not in the journal, so a test
        // that waits for a "window.close" line would find none.
        visible = false;
        if (onShownChanged) onShownChanged();
    }
    bool isVisible() const override { return visible; }
    bool isMinimised() const override { return false; }
    // There is no real widget behind this double, so callers get null and must cope with it.
    QWidget* widget() override { return nullptr; }

    std::string title;
    bool paused = false;
    bool visible = false;
    UnwatchedHarnesses unwatched;

private:
    Journal& journal_;
};

// Becomes visible through show(), and nothing here sets `visible` back; a test that needs the
// settings closed again resets the field itself.
class RecordingSettings final : public SettingsSurface {
public:
    explicit RecordingSettings(Journal& journal) : journal_(journal) {}
    void applySnapshot(const Snapshot&) override { journal_.push_back("settings.applySnapshot"); }
    void refreshGeneral() override { journal_.push_back("settings.refreshGeneral"); }
    void refreshPrivacy() override { journal_.push_back("settings.refreshPrivacy"); }
    void show() override {
        visible = true;
        journal_.push_back("settings.show");
    }
    bool isVisible() const override { return visible; }
    void setUpIntegration(const HarnessID& harness, const std::string& text) override {
        // Harness and text are joined with single spaces after the call's name, so the entry can
        // be matched as one exact string.
        journal_.push_back("settings.setUpIntegration " + harness.rawValue + " " + text);
    }

    bool visible = false;

private:
    Journal& journal_;
};

class RecordingProblemReport final : public ProblemReportSurface {
public:
    explicit RecordingProblemReport(Journal& journal) : journal_(journal) {}
    void show() override { journal_.push_back("problemReport.show"); }

private:
    Journal& journal_;
};

// Copies the request's fields when it is built, so a test can examine them long after the request
// itself is gone. They are const because they describe how the window was asked for, not its later
// state.
class RecordingFirstRun final : public FirstRunSurface {
public:
    RecordingFirstRun(Journal& journal, const FirstRunRequest& request)
        : reportingOnly(request.reportingOnly),
          pending(request.pending),
          disclosure(request.disclosure),
          configurationProblem(request.configurationProblem),
          journal_(journal) {}
    void show() override {
        // Separates the two forms of the window by the flag taken from the request: "reporting"
        // for a request with reportingOnly set, "full" otherwise.
        journal_.push_back(reportingOnly ? "firstRun.show reporting" : "firstRun.show full");
    }
    bool tourRunning() const override { return tour; }
    void tourShortcutPressed(Shortcut shortcut) override {
        // Two-way choice: any shortcut other than the hud one is journalled as "tour.office".
        journal_.push_back(shortcut == Shortcut::hud ? "tour.hud" : "tour.office");
    }
    void applyFacts(const SettingsDiagnostics::Facts& facts) override { applied.push_back(facts); }

    const bool reportingOnly;
    // The optional and the set say different things: nullopt is a request that carried no set,
    // while an engaged empty set is one that carried a set with nothing in it.
    const std::optional<std::set<HarnessID>> pending;
    const std::optional<std::string> disclosure;
    const std::optional<std::string> configurationProblem;
    std::vector<SettingsDiagnostics::Facts> applied;
    // Set by the test to make tourRunning() answer true; show() does not start a tour.
    bool tour = false;

private:
    Journal& journal_;
};

// Has no journal. Snapshots and hand-offs are ignored, and changes to the watch are counted, so a
// test compares `watchChanges` before and after a step.
class RecordingQueue final : public QueueSurface {
public:
    void applySnapshot(const Snapshot&) override {}
    void applyAwayHandoffs(const AwayHandoffSnapshot&) override {}
    void setExplanations(std::shared_ptr<Explanations> given) override { explanations = std::move(given); }
    void watchChanged() override { ++watchChanges; }
    std::shared_ptr<Explanations> explanations;
    int watchChanges = 0;
};

class RecordingHud final : public HudSurface {
public:
    explicit RecordingHud(Journal& journal) : journal_(journal) {}
    // The queue is a member of the HUD double, so the reference stays valid just as long as the
    // HUD does, and each call yields the same object.
    QueueSurface& queue() override { return queue_; }
    void hide() override { journal_.push_back("hud.hide"); }
    void toggle() override { journal_.push_back("hud.toggle"); }
    bool showFocused(const PendingRequestID& request, const std::vector<QueueItem>&) override {
        journal_.push_back(std::string("hud.showFocused ") +
                           (request.value.index() == 0 ? "approval " : "question ") + request.description());
        // Reports success whatever the request or the items, so the shell's path for a request
        // that could not be shown is not exercised with this double.
        return true;
    }
    bool showComposing(const PendingRequestID& request, const std::vector<QueueItem>&,
                       PaneComposition composition) override {
        journal_.push_back(std::string("hud.showComposing ") +
                           (composition == PaneComposition::alwaysAllow ? "rule " : "reason ") +
                           request.description());
        return true;
    }

private:
    Journal& journal_;
    RecordingQueue queue_;
};

class RecordingStatusItem final : public desktop::StatusItem {
public:
    explicit RecordingStatusItem(Journal& journal) : journal_(journal) {}
    void setIcon(const QIcon& value) override {
        icon = value;
        journal_.push_back("statusItem.icon");
    }
    // Silent in the journal, unlike setIcon; a test reads the text back through toolTip() or
    // `tip`.
    void setToolTip(const QString& text) override { tip = text; }
    QString toolTip() const override { return tip; }
    void show() override {}
    void popUp(QMenu& menu, QPoint) override {
        menus.emplace_back();
        // Copies the texts while the menu is still alive, as the caller may destroy it after the
        // call. The menu is not shown, so no event loop blocks the test. Each call adds one list
        // to `menus`, in action order; a separator without text appears as an empty string, and
        // mnemonic ampersands stay in.
        for (QAction* action : menu.actions()) menus.back().push_back(action->text().toStdString());
        journal_.push_back("statusItem.menu");
    }

    QIcon icon;
    QString tip;
    std::vector<std::vector<std::string>> menus;

private:
    Journal& journal_;
};

// Factories that note each creation and keep what they made.
struct RecordingSurfaces {
    // The parameter hides the member of the same name: the name outside the parentheses is the
    // member, the one inside is the argument. As the member is a reference, both mean the caller's
    // Journal.
    explicit RecordingSurfaces(Journal& journal) : journal(journal) {}

    Journal& journal;
    std::shared_ptr<RecordingWatch> watch;
    std::shared_ptr<RecordingExplain> explain;
    std::shared_ptr<RecordingPopover> popover;
    std::shared_ptr<RecordingOffice> office;
    std::shared_ptr<RecordingStrip> strip;
    std::shared_ptr<RecordingWindow> window;
    std::shared_ptr<RecordingProblemReport> problemReport;
    std::shared_ptr<RecordingSettings> settings;
    // Empty until the shell creates the settings; then it holds the context the shell passed,
    // through which a test can act as the settings window would.
    std::optional<SettingsContext> settingsContext;
    // This and the other `with…` switches are read while all() runs, so set them beforehand.
    // Changing one afterwards does not add or remove a factory in the ShellSurfaces already
    // returned.
    bool withHud = false;
    bool withExplain = true;
    std::shared_ptr<RecordingHud> hud;
    // The first-run window, and a gathering that waits for the test to answer it.
    bool withFirstRunWindow = false;
    bool withGathering = false;
    std::shared_ptr<RecordingFirstRun> firstRun;
    // Empty until the shell starts a gathering. Calling it with facts delivers the answer at the
    // moment the test chooses; a second gathering replaces the first callback.
    std::function<void(SettingsDiagnostics::Facts)> gathering;
    // How often the shell asked the integration watch to look again.
    int integrationRefreshes = 0;

    // Everything; `withStrip` false leaves the floating bar out.
    ShellSurfaces all(bool withStrip) {
        // The factories below capture `this`, so this object must stay alive and at the same
        // address for as long as the shell may call them.
        ShellSurfaces surfaces;
        surfaces.watch = [this](const SurfaceContext&) {
            journal.push_back("make.watch");
            // Assigns and returns in one step, so the test's field and the shell share one double.
            // If the shell makes the surface again, the field points to the newer one.
            return watch = std::make_shared<RecordingWatch>(journal);
        };
        // With the switch off, this factory is left as ShellSurfaces initialises it, which lets a
        // test run the shell without the explain surface.
        if (withExplain) {
            surfaces.explain = [this](const SurfaceContext&) {
                journal.push_back("make.explain");
                explain = std::make_shared<RecordingExplain>(journal);
                // Gives the double a real controller built from a default Setup, so the shell has
                // a non-null object to pass on to its views. A test may replace `handed` after
                // creation.
                explain->handed = std::make_shared<ExplainController>(ExplainController::Setup{});
                return explain;
            };
        }
        surfaces.popover = [this](const SurfaceContext&) {
            journal.push_back("make.popover");
            return popover = std::make_shared<RecordingPopover>(journal);
        };
        surfaces.island = [this](const SurfaceContext&) {
            journal.push_back("make.island");
            // Not kept in a field, as with the notifications below: a test follows these two
            // through their journal lines.
            return std::make_shared<RecordingIsland>(journal);
        };
        surfaces.notifications = [this](const SurfaceContext&) {
            journal.push_back("make.notifications");
            return std::make_shared<RecordingNotifications>(journal);
        };
        surfaces.office = [this](const SurfaceContext&) {
            journal.push_back("make.office");
            return office = std::make_shared<RecordingOffice>(journal);
        };
        if (withStrip) {
            surfaces.strip = [this](OfficeSurface&) {
                journal.push_back("make.strip");
                return strip = std::make_shared<RecordingStrip>(journal);
            };
        }
        surfaces.officeWindow = [this](const std::shared_ptr<OfficeSurface>&) {
            journal.push_back("make.window");
            return window = std::make_shared<RecordingWindow>(journal);
        };
        surfaces.settings = [this](SettingsContext made) {
            journal.push_back("make.settings");
            // Has to take the context before the double is returned, as the shell's argument is a
            // by-value parameter that ends with this call.
            settingsContext = std::move(made);
            return settings = std::make_shared<RecordingSettings>(journal);
        };
        surfaces.problemReport = [this](reporting::ReportingController&, const std::optional<std::string>&) {
            journal.push_back("make.problemReport");
            return problemReport = std::make_shared<RecordingProblemReport>(journal);
        };
        if (withHud) {
            surfaces.hud = [this](const SurfaceContext&) {
                // Unlike the other surface factories, this one leaves no "make." line, so a test
                // detects the HUD's creation by `hud` no longer being null.
                return hud = std::make_shared<RecordingHud>(journal);
            };
        }
        if (withFirstRunWindow) {
            surfaces.firstRun = [this](const FirstRunRequest& request) {
                journal.push_back("make.firstRun");
                return firstRun = std::make_shared<RecordingFirstRun>(journal, request);
            };
        }
        if (withGathering) {
            surfaces.gatherSetupFacts = [this](const Configuration&,
                                               std::function<void(SettingsDiagnostics::Facts)> done) {
                journal.push_back("gather");
                // Nothing is answered here: `done` is stored, and the shell stays in its waiting
                // state until the test calls `gathering`. The configuration passed in is ignored.
                gathering = std::move(done);
            };
        }
        surfaces.refreshIntegrationWatch = [this] { ++integrationRefreshes; };
        surfaces.outcomeWording = [](const ResolutionOutcome& outcome) {
            // Words an outcome by the position of its variant alternative, so the first reads
            // "outcome 0" and the second "outcome 1". Tests can then match a short fixed text, and
            // the colour is the positive one whatever the outcome.
            return OutcomeSentence{"outcome " + std::to_string(outcome.value.index()), palette::positive()};
        };
        return surfaces;
    }
};

}  // namespace glim::app::testing
