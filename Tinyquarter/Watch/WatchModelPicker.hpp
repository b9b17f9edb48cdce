#pragma once

#include "GlimCore/Adapters/HarnessAdapter.hpp"
#include "GlimCore/Watch/WatchModelChoices.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QWidget>

class QComboBox;

namespace glim::app {

class PaneButton;
class TextLabel;

// The letter model one watcher harness writes with: the models it offers, its default first, and a
// saved model it no longer offers kept listed but disabled. Reports the choice; stores nothing.
class WatchModelPicker : public QWidget {
public:
    // `onSave` gets the chosen model, none for the harness default.
    WatchModelPicker(std::shared_ptr<HarnessAdapter> adapter, std::optional<std::string> saved,
                     std::function<void(const std::optional<std::string>&)> onSave,
                     QWidget* parent = nullptr);
    ~WatchModelPicker() override;

    // Asks the harness for its models off the GUI thread; a newer load replaces an older one.
    void reloadModels();
    void showChoices(const WatchModelChoices& choices);

    QComboBox* menu() const { return menu_; }
    const TextLabel* status() const { return status_; }
    PaneButton* refresh() const { return refresh_; }

private:
    void setStatus(const std::optional<std::string>& text);
    void selectSavedModel();
    int indexOfModel(const std::string& model) const;
    void selectModel(int index);

    std::shared_ptr<HarnessAdapter> adapter_;
    std::optional<std::string> saved_;
    std::function<void(const std::optional<std::string>&)> onSave_;
    QComboBox* menu_ = nullptr;
    TextLabel* status_ = nullptr;
    PaneButton* refresh_ = nullptr;
    // Bumped by every load, so only the newest one fills the list.
    std::uint64_t load_ = 0;
    // Stops the load under way when a newer one starts or the picker goes.
    std::shared_ptr<std::stop_source> loading_;
};

}  // namespace glim::app
