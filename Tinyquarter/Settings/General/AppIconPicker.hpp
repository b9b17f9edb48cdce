#pragma once

#include "Tinyquarter/AppIcon/AppIconSelection.hpp"

#include <functional>
#include <memory>
#include <vector>

#include <QWidget>

class QAbstractButton;

namespace glim::app {

// The row of five icon buttons; the one in force is ringed in the accent colour.
class AppIconPicker : public QWidget {
    Q_OBJECT

public:
    AppIconPicker(std::shared_ptr<AppIconSelection> selection, std::function<void()> onChange,
                  std::function<void(const AppIconSelection::Failure&)> onFailure, QWidget* parent = nullptr);

    void pick(int index);
    void refresh();
    QAbstractButton& button(int index) const { return *buttons_.at(static_cast<std::size_t>(index)); }

private:
    std::shared_ptr<AppIconSelection> selection_;
    std::function<void()> onChange_;
    std::function<void(const AppIconSelection::Failure&)> onFailure_;
    std::vector<QAbstractButton*> buttons_;
};

}  // namespace glim::app
