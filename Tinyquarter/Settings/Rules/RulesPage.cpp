/*
 * Shows a snapshot of the rules that it asks for through the context's callbacks. render builds
 * the frame and starts a read, receiveRules takes the answer, and renderRules builds the list from
 * displayed_, which is empty until a first answer or note is in. Typing in the filter runs
 * renderRules alone, with no new read. rows_ points into the widgets now listed, so it is emptied
 * whenever they go, while expanded_ and collapsed_ hold plain ids and paths and carry the open and
 * closed state over to the new widgets.
 */
#include "Tinyquarter/Settings/Rules/RulesPage.hpp"

#include "GlimCore/Files/FileLocation.hpp"
#include "Tinyquarter/Settings/Form/SettingsForm.hpp"
#include "Tinyquarter/Settings/Form/SettingsPageOwner.hpp"
#include "Tinyquarter/Settings/Rules/RuleGroupHeader.hpp"
#include "Tinyquarter/Settings/Rules/RuleRow.hpp"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace glim::app {
namespace {

constexpr const char* readingNote = "Reading rules\u2026";
constexpr const char* unavailableNote = "Rules unavailable";
constexpr const char* emptyNote =
    "No rules yet. Press a on a waiting request to always allow its command in that repository.";

}  // namespace

// The filter field is made once and moved from frame to frame, so its text survives a render.
RulesPage::RulesPage(SettingsContext context, QWidget* parent)
    : SettingsPage(parent),
      context_(std::move(context)),
      formatter_(DateTimeFormatter::DateStyle::abbreviated, DateTimeFormatter::TimeStyle::shortTime),
      home_(homeDirectoryPath()),
      filter_(new QLineEdit(this)) {
    filter_->hide();
    filter_->setPlaceholderText("Filter by command, repository or harness");
    filter_->setClearButtonEnabled(true);
    connect(filter_, &QLineEdit::textChanged, this, [this] { renderRules(); });
}

void RulesPage::render(const SettingsConfigStore::Reading&) {
    // Taken back before replaceContent, so the field is no longer inside the content being
    // replaced.
    filter_->setParent(this);
    filter_->hide();
    rows_.clear();
    replaceContent();
    installContent(
        settingsForm::caption("Commands you chose to always allow, each in one repository for one harness. "
                              "Rules apply while you are "
                              "Available or Busy, and only while Glimagents is running. File edits and "
                              "destructive requests never match."));
    filterContainer_ = new QWidget;
    auto* filterLine = new QVBoxLayout(filterContainer_);
    filterLine->setContentsMargins(0, 0, 0, 0);
    filterLine->addWidget(filter_);
    // The hide() above was explicit and would outlast the move into the new container.
    filter_->show();
    installContent(filterContainer_);
    list_ = new QWidget;
    listStack_ = new QVBoxLayout(list_);
    listStack_->setContentsMargins(0, 0, 0, 0);
    listStack_->setSpacing(14);
    installContent(list_);
    // With nothing displayed, renderRules puts up the reading note, which stays until the read
    // started below answers.
    displayed_.reset();
    renderRules();
    reloadRules();
}

void RulesPage::reloadRules() {
    if (reading_) {
        reloadPending_ = true;
        return;
    }
    if (!context_.onReadApprovalRules) {
        // Without a reader, a list or note already shown stays as it is.
        if (displayed_) return;
        displayed_ = ApprovalRulesSnapshot{{}, unavailableNote};
        renderRules();
        return;
    }
    // Set before the call, so that an answer given at once finds the flag set and can clear it.
    reading_ = true;
    context_.onReadApprovalRules([page = QPointer<RulesPage>(this)](ApprovalRulesSnapshot snapshot) {
        if (page) page->receiveRules(std::move(snapshot));
    });
}

// When neither the rules nor the error differ by sameRules, the existing rows just get new texts;
// keeping the widgets keeps keyboard focus and layout. Anything else rebuilds the list.
void RulesPage::receiveRules(ApprovalRulesSnapshot snapshot) {
    reading_ = false;
    if (displayed_ && displayed_->error == snapshot.error &&
        ApprovalRuleListing::sameRules(displayed_->rules, snapshot.rules)) {
        displayed_ = std::move(snapshot);
        const Date now = context_.clock->now();
        for (const ApprovalRule& rule : displayed_->rules) {
            // A rule that the filter leaves out has no row.
            if (const auto found = rows_.find(rule.id); found != rows_.end())
                found->second->configure(rule, now);
        }
    } else {
        displayed_ = std::move(snapshot);
        renderRules();
    }
    if (reloadPending_) {
        // Cleared before the next read starts. However many reloads were asked during one read,
        // they lead to a single further one.
        reloadPending_ = false;
        reloadRules();
    }
}

void RulesPage::renderRules() {
    // There is no list to fill before the first render.
    if (!listStack_) return;
    rows_.clear();
    notes_.clear();
    // Later, since a row's own button may have led here.
    while (QLayoutItem* item = listStack_->takeAt(0)) {
        if (QWidget* view = item->widget()) {
            // Hidden at once, because deleteLater leaves the widget alive until control is back in
            // the event loop.
            view->hide();
            view->deleteLater();
        }
        // takeAt hands over the layout item, which does not own its widget.
        delete item;
    }
    const auto addNote = [this](const std::string& text) {
        notes_.push_back(text);
        appendToList(settingsForm::note(text));
    };
    // An error does not replace the list: rules that came with it still follow below.
    if (displayed_ && displayed_->error) addNote(*displayed_->error);
    const std::string filter = filter_->text().toStdString();
    const std::size_t count = displayed_ ? displayed_->rules.size() : 0;
    // With 8 rules the field stays hidden and with 9 it shows; typed text keeps it in place for
    // even one rule, so that it can be cleared.
    filterShown_ = count > filterShownAbove || !filter.empty();
    if (filterContainer_) filterContainer_->setVisible(filterShown_);
    if (!displayed_) {
        addNote(readingNote);
    } else if (displayed_->rules.empty()) {
        addNote(emptyNote);
    } else {
        const auto groups = ApprovalRuleListing::groups(displayed_->rules, filter, home_);
        if (groups.empty()) addNote("No rules match \u201c" + filter + "\u201d.");
        for (const auto& group : groups) appendToList(makeGroupSection(group, !filter.empty()));
    }
    measureContent();
}

void RulesPage::appendToList(QWidget* view) {
    view->setFixedWidth(settingsForm::blockWidth);
    listStack_->addWidget(view);
}

// Builds the header and its box of rows. The callbacks hold QPointers, since a replaced section
// lives on until its deferred deletion and the page may go first.
QWidget* RulesPage::makeGroupSection(const ApprovalRuleListing::Group& group, bool filtering) {
    auto* box = new settingsForm::Group;
    const Date now = context_.clock->now();
    const QPointer<RulesPage> page(this);
    for (const ApprovalRule& rule : group.rules) {
        auto* row = new RuleRow(rule, expanded_.contains(rule.id), now, formatter_);
        row->onRemove = [page](const UUID& id, QAbstractButton* button) {
            if (page) page->removeRule(id, button);
        };
        row->onToggle = [page](const UUID& id, bool expanded) {
            if (!page) return;
            if (expanded)
                page->expanded_.insert(id);
            else
                page->expanded_.erase(id);
            page->measureContent();
        };
        rows_[rule.id] = row;
        box->addRow(row);
    }
    // Kept here: a view not yet on screen cannot say whether it was hidden.
    const auto hidden = std::make_shared<bool>(collapsed_.contains(group.repository) && !filtering);
    auto* header =
        new RuleGroupHeader(group.title, sys::pathFromFileURL(group.repository).value_or(group.repository),
                            group.rules.size(), *hidden);
    // The repository is copied, because the group belongs to a list that ends with renderRules.
    header->onToggle = [page, box = QPointer<QWidget>(box), header = QPointer<RuleGroupHeader>(header),
                        hidden, repository = group.repository] {
        if (!page || !box || !header) return;
        // erase returns 0 when the repository was not recorded as closed; then it is inserted.
        // Each click thus flips the record.
        if (!page->collapsed_.erase(repository)) page->collapsed_.insert(repository);
        *hidden = !*hidden;
        box->setVisible(!*hidden);
        header->setCollapsed(*hidden);
        page->measureContent();
    };
    auto* section = new QWidget;
    auto* stack = new QVBoxLayout(section);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    stack->addWidget(header);
    stack->addWidget(box);
    if (*hidden) box->hide();
    return section;
}

void RulesPage::removeRule(const UUID& rule, QAbstractButton* button) {
    if (!context_.onRemoveApprovalRule) return;
    // Disabled until the answer comes, so a second click cannot ask for the same removal again.
    // The button must not be null.
    button->setEnabled(false);
    context_.onRemoveApprovalRule(
        rule, [page = QPointer<RulesPage>(this),
               button = QPointer<QAbstractButton>(button)](std::optional<std::string> failure) {
            if (!page) return;
            if (!failure) {
                page->reloadRules();
                return;
            }
            // The list may have been rebuilt while waiting, and the button be gone.
            if (button) button->setEnabled(true);
            // A failure that arrives after the user has left the page raises no alert.
            if (page->owner && page->isVisible()) page->owner->alert("Rule could not be removed", *failure);
        });
}

// Also null for a rule that the filter leaves out.
RuleRow* RulesPage::row(const UUID& rule) const {
    const auto found = rows_.find(rule);
    return found == rows_.end() ? nullptr : found->second;
}

std::vector<std::string> RulesPage::notes() const {
    return notes_;
}

}  // namespace glim::app
