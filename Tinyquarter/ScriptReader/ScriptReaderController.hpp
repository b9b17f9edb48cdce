#pragma once

#include "GlimCore/Adapters/HarnessIdentity.hpp"
#include "GlimCore/Explain/ExplainProvider.hpp"
#include "GlimCore/Explain/ScriptExplanation.hpp"
#include "GlimCore/Explain/ScriptSource.hpp"
#include "GlimCore/Model/ApprovalDecision.hpp"
#include "GlimCore/Queue/QueueItem.hpp"
#include "GlimDesktop/Timers/UiTimers.hpp"
#include "GlimSystem/Time/Clock.hpp"
#include "Tinyquarter/Keys/KeyStroke.hpp"
#include "Tinyquarter/ScriptReader/ExplainState.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QPoint>
#include <QRect>
#include <QWidget>

class QAbstractButton;
class QKeyEvent;
class QTextEdit;
class QScrollArea;

namespace glim::desktop {
class UserDefaults;
}

namespace glim::app {

class AgentIconRenderer;
class PaneButton;
class TextLabel;

// The window that shows a waiting request's command or script as the agent sent it, one
// numbered row per line, with the provider's summary and findings when it was explained. Every
// decision leaves through a callback; the explain controller creates, owns and closes it.
class ScriptReaderController : public QWidget {
    Q_OBJECT

public:
    struct Content {
        QueueItem item;
        ScriptSource source;
        std::optional<ScriptExplanation> explanation;
        std::optional<ExplainProvider> provider;
        AgentIconRenderer* icons = nullptr;
        std::optional<std::string> sessionTitle;
        std::optional<HarnessIdentity> providerIdentity;
        std::optional<std::string> repositoryName;
        bool explainAvailable = false;
        // Bytes of the command left out of `source`, which was cut to be shown.
        std::size_t omittedBytes = 0;
        // What the header's wait is measured by while the window shows: the bar's clock, and
        // the timers that move it on when its text changes.
        std::shared_ptr<const Clock> clock = Clock::system();
        desktop::UiTimers* timers = &desktop::UiTimers::system();
    };

    // Where the window goes: the remembered top-left corner and the screens to check it against.
    struct Placement {
        desktop::UserDefaults* defaults = nullptr;
        // Every screen's available geometry, in Qt's global coordinates.
        std::function<std::vector<QRect>()> availableGeometries;
        // The available geometry of the screen under the pointer.
        std::function<QRect()> pointerScreen;
        // The desktop's screens, and no remembered position.
        static Placement standard(desktop::UserDefaults* defaults);
    };

    static constexpr const char* positionKey = "ScriptReader.topLeft";
    static constexpr int width = 720;
    static constexpr int height = 760;
    // The top of the rule over the footer, as built.
    static constexpr int footerTop = 680;

    ScriptReaderController(Content content, Placement placement);
    ~ScriptReaderController() override;

    // Shown, raised and activated; in front of `over`'s window, as its transient child, when given.
    void present(QWidget* over = nullptr);
    // The Explain button and the notice follow the request's reading.
    void showExplainState(const ExplainState& state);
    // Whether the key was taken.
    bool handleKey(const KeyStroke& key);
    void selectFinding(int index);

    void approve();
    void deny();
    void denyReason();
    void back();
    void explain();

    std::function<void(const ApprovalDecision&)> onDecide;
    std::function<void()> onDenyWithReason;
    // The window closed to go back to the card, and closed otherwise: exactly one per close.
    std::function<void()> onBack;
    std::function<void()> onClose;
    std::function<void()> onExplain;
    // Where what is typed after r goes: the reason's field, once it is there. The reader keeps
    // the keyboard until that field's window takes it: every key it gets after r goes to the
    // field, in order, those typed before the field was there included; none is the reader's own.
    std::function<QWidget*()> typingField;
    // The keyboard has gone on after r, and what was typed is in the field: the owner closes the
    // reader now, which moves the keyboard no more.
    std::function<void()> onHandedOver;
    bool handedOverTyping() const { return handedOverTyping_; }

    bool hasExplanation() const { return content_.explanation.has_value(); }
    bool explainAvailable() const { return content_.explainAvailable; }
    QTextEdit* scriptView() const { return scriptView_; }
    // The character range of each script row, row 1 first.
    const std::vector<std::pair<int, int>>& lineRanges() const { return lineRanges_; }
    std::optional<int> selectedFinding() const { return selectedFinding_; }
    const std::vector<QAbstractButton*>& findingButtons() const { return findingButtons_; }
    PaneButton* explainButton() const { return explainButton_; }
    std::string titleText() const;
    std::string noticeText() const;
    std::string keyHintText() const;
    std::vector<std::string> decisionTitles() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildHeader();
    void buildExplanation();
    void buildFindings();
    void buildScript(const QRect& frame);
    void buildFooter();
    void fitNotice();
    // The wait as it reads now, and a wake for when its text next changes.
    void showWait();
    void place();
    // Framed on its screen: as short as that screen's available area needs, down to a script band
    // of `shortestBand`, and moved within it, its frame counted.
    void fitOnItsScreen();
    void fitHeight(int room);
    bool canApprove() const;
    bool canDeny() const;
    bool canDenyReason() const;
    void closeReturning();

    Content content_;
    Placement placement_;
    QTextEdit* scriptView_ = nullptr;
    QScrollArea* findingsScroll_ = nullptr;
    std::vector<QAbstractButton*> findingButtons_;
    std::vector<std::pair<int, int>> lineRanges_;
    std::optional<int> selectedFinding_;
    PaneButton* explainButton_ = nullptr;
    TextLabel* title_ = nullptr;
    TextLabel* notice_ = nullptr;
    TextLabel* keyHint_ = nullptr;
    TextLabel* wait_ = nullptr;
    std::unique_ptr<desktop::UiTimer> waitTimer_;
    std::vector<PaneButton*> decisionButtons_;
    // Keys typed after r before the field was there.
    void typeIntoField(const QKeyEvent* pressed);
    std::vector<std::unique_ptr<QKeyEvent>> typedAhead_;
    bool returning_ = false;
    bool handedOverTyping_ = false;
    bool placed_ = false;
    // What moves up, with its top as built, and what grows shorter, with its height as built, when
    // the window is made shorter than it was built.
    std::vector<std::pair<QWidget*, int>> footer_;
    std::vector<std::pair<QWidget*, int>> band_;
    static constexpr int shortestBand = 160;
};

// "L3 · L5–7": the lines without repeats, ascending, in runs of consecutive numbers.
std::string findingLineList(const std::vector<std::int64_t>& lines);

}  // namespace glim::app
