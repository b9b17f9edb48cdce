// glim-app-icons: draws the five application icons from the built art into `<art>/AppIcons`.
// A build step, not installed.

#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/AppIcon/AppIconArt.hpp"

#include <filesystem>
#include <iostream>
#include <string>

#include <QGuiApplication>

// Takes the art folder as its one argument, creates `AppIcons` under it and writes one PNG per
// icon choice, all through a single renderer. It returns 2 for a wrong argument count and 1 at the
// first icon that cannot be drawn or saved; icons written before that failure stay on disk.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: glim-app-icons <built art folder>\n";
        return 2;
    }
    QGuiApplication application(argc, argv);
    const std::string art = argv[1];
    glim::app::AgentIconRenderer renderer(glim::app::OfficeArtLocation(art + "/art-manifest.json", art));
    std::filesystem::create_directories(art + "/AppIcons");
    for (const glim::app::AppIconChoice choice : glim::app::allAppIconChoices) {
        const std::string file = art + "/AppIcons/" + std::string(glim::app::rawValue(choice)) + ".png";
        const std::optional<QImage> icon = glim::app::appIconImage(renderer, choice);
        if (!icon || !icon->save(QString::fromStdString(file), "PNG")) {
            std::cerr << "glim-app-icons: could not draw " << file << "\n";
            return 1;
        }
    }
    return 0;
}
