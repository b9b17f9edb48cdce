/*
 * Keeps the chosen icon in step across three places: the written icon, the stored default and the
 * displayed image. Choosing writes first and records afterwards, while applying at start reads the
 * stored choice and repeats the write only if needed. Codex is represented by absence: no path, no
 * stored key and a null image.
 */
#include "Tinyquarter/AppIcon/AppIconSelection.hpp"

namespace glim::app {

AppIconSelection::AppIconSelection(std::shared_ptr<desktop::UserDefaults> defaults,
                                   std::map<AppIconChoice, Icon> icons, WriteIcon writeIcon,
                                   DisplayIcon displayIcon)
    : defaults_(std::move(defaults)),
      writeIcon_(std::move(writeIcon)),
      displayIcon_(std::move(displayIcon)),
      icons_(std::move(icons)) {}

std::unique_ptr<AppIconSelection> AppIconSelection::make(std::shared_ptr<desktop::UserDefaults> defaults,
                                                         const std::string& folder, WriteIcon writeIcon,
                                                         DisplayIcon displayIcon) {
    if (!defaults) return nullptr;
    std::map<AppIconChoice, Icon> icons;
    for (const AppIconChoice choice : allAppIconChoices) {
        const std::string path = folder + "/" + std::string(rawValue(choice)) + ".png";
        QImage image(QString::fromStdString(path));
        // One unreadable image fails the whole construction, so later lookups can count on an
        // entry for every choice.
        if (image.isNull()) return nullptr;
        icons.emplace(choice, Icon{std::move(image), path});
    }
    return std::unique_ptr<AppIconSelection>(new AppIconSelection(
        std::move(defaults), std::move(icons), std::move(writeIcon), std::move(displayIcon)));
}

AppIconChoice AppIconSelection::saved() const {
    const std::optional<std::string> stored = defaults_->text(defaultsKey);
    // Missing and unrecognised text both read as codex; the stored text is left as it is.
    return stored ? parseAppIconChoice(*stored).value_or(AppIconChoice::codex) : AppIconChoice::codex;
}

void AppIconSelection::applySaved(bool iconAlreadyWritten) {
    const AppIconChoice choice = saved();
    if (choice == AppIconChoice::codex) return;
    const Icon& chosen = icon(choice);
    // A value from the writer means failure. The selection and display then stay unchanged, and
    // the stored choice remains for a later attempt.
    if (!iconAlreadyWritten && writeIcon_(chosen.path).has_value()) return;
    selected_ = choice;
    displayIcon_(&chosen.image);
}

std::optional<AppIconSelection::Failure> AppIconSelection::select(AppIconChoice choice) {
    const bool own = choice == AppIconChoice::codex;
    if (std::optional<Failure> failure = writeIcon_(own ? std::nullopt : std::optional(icon(choice).path)))
        return failure;
    selected_ = choice;
    if (own)
        defaults_->remove(defaultsKey);
    else
        defaults_->setText(defaultsKey, std::string(rawValue(choice)));
    // The pointer refers to an image held in this object's map, so it is valid only while the
    // object lives.
    displayIcon_(own ? nullptr : &icon(choice).image);
    return std::nullopt;
}

}  // namespace glim::app
