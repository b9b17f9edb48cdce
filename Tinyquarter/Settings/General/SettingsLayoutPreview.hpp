#pragma once

#include "Tinyquarter/Menu/OfficePresentation.hpp"
#include "Tinyquarter/Widgets/PixelImage.hpp"

#include <memory>
#include <vector>

#include <QWidget>

namespace glim::app {

class AgentIconRenderer;

// The small office that plays its arrival when the layout changes; drawn by the office's own view.
class PreviewRoom {
public:
    virtual ~PreviewRoom() = default;
    virtual QWidget& view() = 0;
    virtual void startArrival() = 0;
};

// A sketch of the chosen layout, 180 by 83 points: the panel, a windowed office's window dots,
// three faces and their state badges, and the room below them unless only the bar shows.
class SettingsLayoutPreview : public QWidget {
    Q_OBJECT

public:
    SettingsLayoutPreview(const std::shared_ptr<AgentIconRenderer>& renderer, OfficePresentation choice,
                          std::unique_ptr<PreviewRoom> room = nullptr, QWidget* parent = nullptr);
    ~SettingsLayoutPreview() override;

    OfficePresentation choice() const { return choice_; }
    void setChoice(OfficePresentation choice);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<PreviewRoom> room_;
    std::vector<PixelImage> faces_;
    std::vector<PixelImage> bubbles_;
    OfficePresentation choice_;
};

}  // namespace glim::app
