/*
 * Drives the explain controller through readings and script reader windows, and checks the state,
 * callbacks and windows that result. ExplainWorld supplies a runner that holds each call until the
 * test answers or fails it, and a clock and timers that move only by hand. A typical test calls
 * explain, waits until the runner holds the call, releases it and settles until the state has
 * changed. The wait has to come before the release, and runningReadings() tells when the work
 * behind a state has ended too.
 */
#include "Tinyquarter/tests/explain/ExplainTesting.hpp"

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Explain/ScriptExplainError.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <filesystem>
#include <memory>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTextEdit>

namespace glim::app {
namespace {

using glim::testing::keepsHolding;
using glim::testing::settle;
using testing::approvalItem;
using testing::ExplainWorld;
using testing::explanationOf;
using testing::heredoc;
using testing::snapshotOf;
using Kind = ScriptExplanation::Finding::Kind;

// Used as a condition to settle on, since an answer may reach the state some time after it was
// given.
bool isReady(const ExplainState& state) {
    return std::holds_alternative<ExplainState::Ready>(state.value);
}

// Gives nothing for every state but Failed, so it serves both as a condition to wait for and as
// the text to compare. The message is copied out, so it outlives a state passed as a temporary.
std::optional<std::string> failure(const ExplainState& state) {
    const auto* failed = std::get_if<ExplainState::Failed>(&state.value);
    return failed ? std::optional(failed->message) : std::nullopt;
}

// Explaining asks for more than reading: a plain command, a harness without a provider and an
// oversized command can all be opened in the reader but not explained. Without a command neither
// is possible.
TEST(ExplainController, OffersExplainOnlyForCommandsWithAScriptOfAProvidedHarness) {
    ExplainWorld world;
    // The prefix has 12 bytes and the closing quote 1, so the command is 13 bytes over the limit,
    // while the quoted script alone is exactly as long as the limit.
    const std::string oversized = "python3 -c '" + std::string(ScriptSource::maximumCommandBytes, 'x') + "'";
    const struct {
        std::string name;
        QueueItem item;
        bool explainable;
        bool readable;
    } cases[] = {
        {"a heredoc", approvalItem(heredoc), true, true},
        {"a plain command", approvalItem("ls -la"), false, true},
        {"an edit without a command", approvalItem(std::nullopt), false, false},
        {"a question", testing::questionItem(), false, false},
        {"a harness without a provider", approvalItem(heredoc, "a1", testing::piIdentity()), false, true},
        {"a command over the size limit", approvalItem(oversized), false, true},
    };
    // Each case gets a new controller, so nothing remembered about one request can decide the
    // next. That matters here because several cases may share an id.
    for (const auto& test : cases) {
        auto controller = world.make();
        EXPECT_EQ(controller->availableProvider(test.item).has_value(), test.explainable) << test.name;
        EXPECT_EQ(controller->canOpenScriptReader(test.item), test.readable) << test.name;
    }
}

// The override sends claude-code to pi, which has no provider. The answer is then none at all, not
// Claude's own provider, so a user's choice is not silently replaced by another harness.
TEST(ExplainController, AnOverrideWithoutAProviderGivesNoFallbackUntilItIsRemoved) {
    ExplainWorld world;
    world.configuration.explainHarnessOverrides = {{"claude-code", "pi"}};
    auto controller = world.make();
    const QueueItem item = approvalItem(heredoc);
    EXPECT_FALSE(controller->availableProvider(item));
    world.configuration.explainHarnessOverrides.clear();
    // The configuration was changed in place; this call has the controller take up the change
    // before it is asked again.
    controller->reloadConfiguration();
    EXPECT_EQ(controller->availableProvider(item), testing::claudeProvider());
}

// Follows one request from idle through reading to ready, with a repeated explain in between that
// must neither restart the reading nor open a second one.
TEST(ExplainController, AReadingMovesThroughItsStatesAndASecondExplainStartsNothing) {
    ExplainWorld world;
    auto controller = world.make();
    const QueueItem item = approvalItem(heredoc);
    controller->applySnapshot(snapshotOf({item}));
    int changes = 0;
    // The returned handle has to be kept: letting it go ends the observation, as
    // ObserversGoWithTheirViews shows.
    const auto observation = controller->observe([&] { ++changes; });

    EXPECT_TRUE(controller->state(item).isIdle());
    controller->explain(item, nullptr, {});
    // The state changes within explain() itself, before the runner need have been called. That is
    // what lets the second explain below see a reading under way.
    EXPECT_TRUE(controller->state(item).isReading());
    controller->explain(item, nullptr, {});
    ASSERT_TRUE(world.held.waitForCalls(1));
    // A second call could arrive late, so the count is watched for a while; a single look might
    // pass too early.
    EXPECT_TRUE(keepsHolding([&] { return world.held.calls() == 1; }));
    EXPECT_FALSE(controller->effectSummary(item));

    // Four findings are summed up as "deletes 2 · network": the two deletions are counted
    // together, a single one carries no number, and the write is left out of the summary.
    world.held.answer(explanationOf("Deletes the build folder.", {{Kind::deletes, {2}, "Removes build."},
                                                                  {Kind::deletes, {2}, "Again."},
                                                                  {Kind::network, {1}, "Calls out."},
                                                                  {Kind::writes, {1}, "Writes."}}));
    ASSERT_TRUE(settle([&] { return isReady(controller->state(item)); }));
    // Kept in a variable because the reference taken on the next line points into it.
    const ExplainState state = controller->state(item);
    const auto& ready = std::get<ExplainState::Ready>(state.value);
    EXPECT_EQ(ready.provider, testing::claudeProvider());
    EXPECT_EQ(ready.source.kind(), "Python heredoc");
    EXPECT_EQ(controller->effectSummary(item), "Read for you · deletes 2 · network");
    // One notice for the start of the reading and one for its result are the least an observer
    // needs. More are allowed, so this is a lower bound.
    EXPECT_GE(changes, 2);
    // The waiting presentation opened the reader once, with the explanation.
    ASSERT_NE(controller->reader(), nullptr);
    EXPECT_TRUE(controller->reader()->hasExplanation());
    EXPECT_EQ(world.held.calls(), 1u);
    // The run behind a reading may end a little after its state turned ready, so this is waited
    // for separately.
    EXPECT_TRUE(settle([&] { return controller->runningReadings() == 0; }));
}

// Two time limits are tried to show that the number in the text comes from the error. The
// unavailable and adapter errors bring their own wording, which is shown unchanged; the others are
// worded around the provider's name.
TEST(ExplainController, FailuresSayWhatHappenedAndNameTheLimitReached) {
    const struct {
        std::exception_ptr error;
        std::string message;
    } cases[] = {
        {std::make_exception_ptr(ScriptExplainError::timedOut(1)),
         "No answer from Claude Code in 1 s, so there's no explanation. The script is unchanged above."},
        {std::make_exception_ptr(ScriptExplainError::timedOut(30)),
         "No answer from Claude Code in 30 s, so there's no explanation. The script is unchanged above."},
        {std::make_exception_ptr(ScriptExplainError::unavailable("Sign in to Claude Code first.")),
         "Sign in to Claude Code first."},
        {std::make_exception_ptr(ScriptExplainError::invalidResponse()),
         "Claude Code returned an explanation in an unreadable format. Try again. The script is unchanged "
         "above."},
        {std::make_exception_ptr(AdapterError::io("The explanation executable was not found.")),
         "The explanation executable was not found."},
        {std::make_exception_ptr(ScriptExplainError::failed()),
         "No explanation from Claude Code. The reading failed. The script is unchanged above."},
    };
    // A new world for each case starts the runner's count at zero again, so the waits for call 1
    // and call 2 mean the same every time.
    for (const auto& test : cases) {
        ExplainWorld world;
        auto controller = world.make();
        const QueueItem item = approvalItem(heredoc);
        controller->explain(item, nullptr, {});
        ASSERT_TRUE(world.held.waitForCalls(1));
        world.held.fail(test.error);
        ASSERT_TRUE(settle([&] { return failure(controller->state(item)).has_value(); })) << test.message;
        EXPECT_EQ(failure(controller->state(item)), test.message);
        EXPECT_EQ(controller->reader(), nullptr) << "a failed reading presents nothing";
        // Asking again after a failure starts a new reading.
        controller->explain(item, nullptr, {});
        // Failed does not block a new attempt, unlike Reading, which ignores a second explain. The
        // wait for call 2 proves that the runner was really asked again and not just the state
        // changed.
        EXPECT_TRUE(controller->state(item).isReading());
        EXPECT_TRUE(world.held.waitForCalls(2));
    }
}

// Covers both orders: a cancelled reading followed by a new one that must win, and a cancelled
// reading whose answer arrives with nothing to replace it.
TEST(ExplainController, ACancelledReadingStopsAndItsLateResultIsDropped) {
    ExplainWorld world;
    auto controller = world.make();
    const QueueItem item = approvalItem(heredoc);
    controller->explain(item, nullptr, {});
    ASSERT_TRUE(world.held.waitForCalls(1));
    controller->cancelExplanation(item.id());
    // The state is idle at once, without waiting for the cancelled run to end. The request can
    // therefore be explained again straight away.
    EXPECT_TRUE(controller->state(item).isIdle());
    // The stop ends the first run; a second reading's answer is the one kept.
    controller->explain(item, nullptr, {});
    ASSERT_TRUE(world.held.waitForCalls(2));
    world.held.answer(explanationOf("Second reading."));
    ASSERT_TRUE(settle([&] { return isReady(controller->state(item)); }));
    EXPECT_EQ(std::get<ExplainState::Ready>(controller->state(item).value).explanation.summary,
              "Second reading.");
    EXPECT_TRUE(settle([&] { return controller->runningReadings() == 0; }));

    // Here the request is already ready. Cancelling drops that explanation too, so the explain
    // that follows starts a third call.
    controller->cancelExplanation(item.id());
    controller->explain(item, nullptr, {});
    ASSERT_TRUE(world.held.waitForCalls(3));
    controller->cancelExplanation(item.id());
    world.held.answer(explanationOf("Too late."));
    // The state is idle from the cancel on, so checking it at once would prove nothing. Only when
    // the run has ended is it certain that the late answer was dropped.
    ASSERT_TRUE(settle([&] { return controller->runningReadings() == 0; }));
    EXPECT_TRUE(controller->state(item).isIdle());
}

// A new controller accepts requests before it has seen a snapshot, as the first half shows. After
// cancelAll it refuses the same request until a snapshot names it again.
TEST(ExplainController, CancelAllLeavesNothingPendingUntilTheNextSnapshot) {
    ExplainWorld world;
    auto controller = world.make();
    const QueueItem item = approvalItem(heredoc);
    controller->openScriptReader(item, nullptr, {});
    ASSERT_TRUE(settle([&] { return controller->reader() != nullptr; }));
    controller->explain(item, nullptr, {});
    ASSERT_TRUE(world.held.waitForCalls(1));

    // Ends both things that are open here, the reader window and the held reading. The window and
    // the state are gone on return; the run itself may take a little longer, so it is settled on
    // below.
    controller->cancelAll();
    EXPECT_EQ(controller->reader(), nullptr);
    EXPECT_TRUE(controller->state(item).isIdle());
    EXPECT_FALSE(controller->availableProvider(item));
    EXPECT_FALSE(controller->canOpenScriptReader(item));
    EXPECT_TRUE(settle([&] { return controller->runningReadings() == 0; }));

    // The snapshot brings back both offers, explaining and opening, without a new controller.
    controller->applySnapshot(snapshotOf({item}));
    EXPECT_TRUE(controller->availableProvider(item));
    EXPECT_TRUE(controller->canOpenScriptReader(item));
}

// A script written since the last snapshot may change what the command would do, so an explanation
// begun before it no longer counts.
TEST(ExplainController, ANewlyWrittenFileResetsTheRequest) {
    ExplainWorld world;
    auto controller = world.make();
    const QueueItem item = approvalItem(heredoc);
    controller->applySnapshot(snapshotOf({item}));
    controller->explain(item, nullptr, {});
    ASSERT_TRUE(world.held.waitForCalls(1));

    // The second argument lists the written files. Taking in the snapshot does not touch the
    // reading yet.
    controller->applySnapshot(snapshotOf({item}, {"/tmp/out/run.sh"}));
    EXPECT_TRUE(controller->state(item).isReading()) << "the reset waits for the next question";
    // This question is what carries out the reset, so the order of the three checks matters: the
    // state is still reading before it and idle after it. The request itself stays explainable.
    EXPECT_TRUE(controller->availableProvider(item));
    EXPECT_TRUE(controller->state(item).isIdle());
    EXPECT_TRUE(settle([&] { return controller->runningReadings() == 0; }));
}

// The second request stays in the queue throughout, so the reader closes because its own request
// left and not because the queue is empty.
TEST(ExplainController, TheReaderClosesWhenItsRequestLeavesTheQueue) {
    ExplainWorld world;
    auto controller = world.make();
    const QueueItem item = approvalItem(heredoc);
    const QueueItem other = approvalItem("ls", "a2");
    controller->applySnapshot(snapshotOf({item, other}));
    int closes = 0;
    controller->openScriptReader(item, nullptr,
                                 {.onDecide = {},
                                  .onDenyWithReason = {},
                                  .onClose = [&] { ++closes; },
                                  .window = {},
                                  .typingField = {}});
    ASSERT_TRUE(settle([&] { return controller->reader() != nullptr; }));
    // A QPointer turns null when its object is destroyed, which lets the test tell a hidden window
    // from a deleted one.
    QPointer<ScriptReaderController> window = controller->reader();
    ASSERT_TRUE(window->isVisible());

    controller->applySnapshot(snapshotOf({other}));
    EXPECT_EQ(controller->reader(), nullptr);
    // The window is hidden first and deleted later, so it can still be asked here.
    EXPECT_FALSE(window->isVisible());
    // Deferred deletions wait for the event loop; this carries them out now, and without it the
    // pointer below could still be set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(closes, 0) << "the owner's close is not the user's";
}

// The wait is worked out from the controller's clock, not from the system's, so the test can name
// exact texts.
TEST(ExplainController, TheReadersWaitFollowsTheControllersClock) {
    ExplainWorld world;
    auto controller = world.make();
    const QueueItem item = approvalItem("ls -la");
    controller->applySnapshot(snapshotOf({item}));
    controller->openScriptReader(item, nullptr, {});
    ASSERT_TRUE(settle([&] { return controller->reader() != nullptr; }));
    // Looks the label up by its object name on each call and so reads what the window shows at
    // that moment.
    const auto wait = [&] {
        return controller->reader()->findChild<TextLabel*>("reader-wait")->text().toStdString();
    };
    EXPECT_EQ(wait(), "waiting 1m 0s");
    // The clock and the timers are separate and both must move: the clock gives the new time and
    // the timers let the label refresh. From 60 seconds, 12 more make 72, shown as "1m 12s".
    world.clock->advance(std::chrono::seconds(12));
    world.timers.advance(12);
    EXPECT_EQ(wait(), "waiting 1m 12s");
}

// An observation lasts as long as its handle. A view that holds the handle can therefore go at any
// time without being called afterwards.
TEST(ExplainController, ObserversGoWithTheirViews) {
    ExplainWorld world;
    auto controller = world.make();
    const QueueItem item = approvalItem(heredoc);
    int kept = 0;
    int dropped = 0;
    const auto keeping = controller->observe([&] { ++kept; });
    auto dropping = controller->observe([&] { ++dropped; });
    dropping.reset();
    controller->explain(item, nullptr, {});
    // Exactly one notice, given before explain() returns, for the change from idle to reading.
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(dropped, 0);
    // An observation may outlive the controller.
    auto outliving = controller->observe([] {});
    // The controller goes first on purpose: releasing the handle afterwards must not reach into
    // the destroyed controller.
    controller.reset();
    outliving.reset();
}

// The command only names its script, so the controller has to read the file before it knows
// whether there is anything to explain.
TEST(ExplainController, ARepositoryScriptIsOfferedOnceItsFileHasBeenRead) {
    ExplainWorld world;
    glim::testing::TemporaryDirectory tree;
    tree.write("tidy.py", "import shutil\nshutil.rmtree('build')\n");
    auto controller = world.make();
    // The directory passed last is the one the relative name tidy.py is looked up in.
    const QueueItem item = approvalItem("python3 tidy.py", "a1", testing::claudeIdentity(), tree.path());
    controller->applySnapshot(snapshotOf({item}));
    EXPECT_FALSE(controller->availableProvider(item)) << "unknown until the file is read";
    // The file is read in the background, so the question is repeated until the provider appears.
    ASSERT_TRUE(settle([&] { return controller->availableProvider(item).has_value(); }));

    // The file is gone when the reading loads it: the reading ends silently and stays refused.
    std::filesystem::remove(tree.path("tidy.py"));
    controller->explain(item, nullptr, {});
    // Explaining loads the file again and does not rely on the earlier read, so the missing file
    // is noticed. The request ends idle, not failed.
    ASSERT_TRUE(settle([&] { return !controller->state(item).isReading(); }));
    EXPECT_TRUE(controller->state(item).isIdle());
    EXPECT_FALSE(controller->availableProvider(item));
    // The loading failed before the runner was asked, so no call was ever made.
    EXPECT_EQ(world.held.calls(), 0u);
}

// The log keeps the callbacks in order, so a second report for the same reader would show up as an
// extra entry. Approving, for example, must not be followed by a close.
TEST(ExplainController, TheReaderHandsBackExactlyOneOutcome) {
    ExplainWorld world;
    auto controller = world.make();
    const QueueItem item = approvalItem(heredoc);
    std::vector<std::string> calls;
    const Explanations::ReaderCallbacks callbacks{
        .onDecide =
            [&](const ApprovalDecision& decision) {
                calls.push_back(std::holds_alternative<ApprovalDecision::Approve>(decision.value) ? "approve"
                                                                                                  : "deny");
            },
        .onDenyWithReason = [&] { calls.push_back("reason"); },
        .onClose = [&] { calls.push_back("close"); },
        .window = {},
        .typingField = {}};

    controller->openScriptReader(item, nullptr, callbacks);
    ASSERT_TRUE(settle([&] { return controller->reader() != nullptr; }));
    EXPECT_TRUE(controller->reader()->explainAvailable());
    controller->reader()->approve();
    EXPECT_EQ(calls, std::vector<std::string>{"approve"});
    EXPECT_EQ(controller->reader(), nullptr);

    // A second reader replaces the first without the first reporting a close.
    controller->openScriptReader(item, nullptr, callbacks);
    ASSERT_TRUE(settle([&] { return controller->reader() != nullptr; }));
    QPointer<ScriptReaderController> first = controller->reader();
    controller->openScriptReader(item, nullptr, callbacks);
    // The old reader may still be there, or none at all for a moment, so both conditions are
    // needed to be sure that the replacement has opened.
    ASSERT_TRUE(
        settle([&] { return controller->reader() != nullptr && controller->reader() != first.data(); }));
    // Escape is the user's own close and so is reported. The list then holds one entry for the
    // approved reader, none for the replaced one and one for this.
    controller->reader()->handleKey({.named = KeyStroke::Named::escape});
    EXPECT_EQ(calls, (std::vector<std::string>{"approve", "close"}));
}

// After r the reader keeps the keyboard until the reason's window takes it: what is typed
// meanwhile goes into the reason in order, that typed before the field was there included, and
// none of it acts as the reader's own key (n would deny, e would explain). Then the reader goes,
// without reporting a close, which would take the keyboard back to the surface.
TEST(ExplainController, KeysTypedAfterRGoIntoTheReasonInOrderUntilItsWindowHasTheKeyboard) {
    // The reason field starts out as null and typingField passes that on, which is how the reader
    // learns that there is no field yet to type into.
    ExplainWorld world;
    auto controller = world.make();
    const QueueItem item = approvalItem(heredoc);
    std::vector<std::string> calls;
    std::unique_ptr<QLineEdit> reason;
    controller->openScriptReader(item, nullptr,
                                 {.onDecide = [&](const ApprovalDecision&) { calls.push_back("decide"); },
                                  .onDenyWithReason = [&] { calls.push_back("reason"); },
                                  .onClose = [&] { calls.push_back("close"); },
                                  .window = {},
                                  .typingField = [&]() -> QWidget* { return reason.get(); }});
    ASSERT_TRUE(settle([&] { return controller->reader() != nullptr; }));
    QPointer<ScriptReaderController> reader = controller->reader();
    reader->handleKey({.characters = "r"});
    // Sends the text without a real key code, so only the characters count. Flushing deferred
    // deletions after each key makes a reader that closed too early disappear for real.
    const auto type = [&](const QString& typed) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, typed);
        QApplication::sendEvent(reader.data(), &press);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    type(QStringLiteral("n"));
    type(QStringLiteral("e"));
    EXPECT_EQ(controller->reader(), reader.data()) << "the reader went before the field had the keyboard";
    // The field appears after "n" and "e" were typed. With the next key the reader hands over the
    // two it held and then "w", which gives "new".
    reason = std::make_unique<QLineEdit>();
    type(QStringLiteral("w"));
    EXPECT_EQ(reason->text(), "new");
    type(QStringLiteral(" "));
    type(QStringLiteral("y"));
    EXPECT_EQ(reason->text(), "new y");

    // Stands for the moment the reason's window takes the keyboard. No real window change is
    // needed, since the reader acts on the event.
    QEvent deactivated(QEvent::WindowDeactivate);
    QApplication::sendEvent(reader.data(), &deactivated);
    EXPECT_EQ(controller->reader(), nullptr) << "the reader stayed once the field had the keyboard";
    // Neither "decide" nor "close" may be in the list: "n" was taken as text, and the reader left
    // without reporting it.
    EXPECT_EQ(calls, std::vector<std::string>{"reason"});
}

// Keys the reader held when the field's window takes the keyboard reach the field then, before
// any the field's window gets itself.
TEST(ExplainController, KeysHeldForTheReasonReachItWhenItsWindowTakesTheKeyboard) {
    // Differs from the test above in that no key follows once the field exists, so only the loss
    // of the keyboard can deliver the held ones.
    ExplainWorld world;
    auto controller = world.make();
    const QueueItem item = approvalItem(heredoc);
    std::unique_ptr<QLineEdit> reason;
    controller->openScriptReader(item, nullptr,
                                 {.onDecide = {},
                                  .onDenyWithReason = [] {},
                                  .onClose = {},
                                  .window = {},
                                  .typingField = [&]() -> QWidget* { return reason.get(); }});
    ASSERT_TRUE(settle([&] { return controller->reader() != nullptr; }));
    QPointer<ScriptReaderController> reader = controller->reader();
    reader->handleKey({.characters = "r"});
    for (const QString& typed : {QStringLiteral("K"), QStringLiteral("e"), QStringLiteral("e")}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, typed);
        QApplication::sendEvent(reader.data(), &press);
    }
    reason = std::make_unique<QLineEdit>();
    // Creating the field delivers nothing by itself, since the reader has had no event since then.
    EXPECT_EQ(reason->text(), "");
    QEvent deactivated(QEvent::WindowDeactivate);
    QApplication::sendEvent(reader.data(), &deactivated);
    // The keys arrive in the order typed and with their capital letter, before the reader closes.
    EXPECT_EQ(reason->text(), "Kee");
    EXPECT_EQ(controller->reader(), nullptr);
}

// A command over the limit can still be read, but its text is cut and explaining is not offered,
// because only part of the script would be shown.
TEST(ExplainController, AnOversizedCommandOpensCutWithoutExplain) {
    ExplainWorld world;
    auto controller = world.make();
    // Two MiB of a command, cut inside a three-byte character.
    std::string command = "echo '" + std::string(ScriptSource::maximumCommandBytes - 7, 'x') + "€€€";
    // Fills the command up to exactly 2,097,152 bytes. The € signs take three bytes each, and
    // size() counts bytes, not characters.
    command += std::string(2 * 1024 * 1024 - command.size(), 'y');
    const QueueItem item = approvalItem(command);
    controller->openScriptReader(item, nullptr, {});
    ASSERT_TRUE(settle([&] { return controller->reader() != nullptr; }));
    ScriptReaderController& reader = *controller->reader();
    EXPECT_FALSE(reader.explainAvailable());
    const QString text = reader.scriptView()->toPlainText();
    // The opening "echo '" has 6 bytes, so limit - 7 more leave the first € starting at limit - 1,
    // and a cut at the limit would split it. The cut moves back to 127,999 bytes, and 2,097,152 -
    // 127,999 leaves 1,969,153 reported as not shown.
    EXPECT_TRUE(text.endsWith(
        QString::fromStdString("… " + std::to_string(command.size() - 127'999) + " more bytes not shown")))
        << text.right(60).toStdString();
}

}  // namespace
}  // namespace glim::app
