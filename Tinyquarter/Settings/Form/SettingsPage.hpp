#pragma once

#include "GlimCore/Configuration/Configuration.hpp"
#include "Tinyquarter/SettingsStore/SettingsConfigStore.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QScrollArea>

class QVBoxLayout;

namespace glim::app {

class SettingsPageOwner;

// One settings page: a scrolling column, 640 points wide, rebuilt whole from the file at every
// render: replaceContent, one installContent per block, measureContent.
class SettingsPage : public QScrollArea {
    Q_OBJECT

public:
    static constexpr int width = 640;
    static constexpr int minimumHeight = 80;
    static constexpr int maximumHeight = 640;

    struct Heading {
        std::string title;
        std::string subtitle;
    };

    explicit SettingsPage(QWidget* parent = nullptr);

    // Builds the page from what the file holds; `reading.failure` opens it with a note.
    virtual void render(const SettingsConfigStore::Reading& reading) = 0;

    std::optional<Heading> pageHeading;
    // Set by the window for the pages whose height counts; called after every measurement.
    std::function<void()> onMeasuredContentHeightChange;
    // The window whose writers this page calls; null until it is placed in one.
    SettingsPageOwner* owner = nullptr;

    int measuredContentHeight() const { return measured_; }
    int contentHeight() const;

    // Every block removed (later, so a control may rebuild the page from its own handler), then the
    // heading and, while the file cannot be read, the note saying so.
    void replaceContent(const std::optional<std::string>& readFailure = std::nullopt);
    // Appends a block, 20 points in from each side.
    void installContent(QWidget* block);
    void measureContent();
    // The page's controls that Tab reaches, in that order.
    std::vector<QWidget*> tabStops();

private:
    QWidget* column_;
    QVBoxLayout* layout_;
    int measured_ = minimumHeight;
};

}  // namespace glim::app
