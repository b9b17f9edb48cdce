/*
 * Reads the command line from left to right into a set of flags, stepping over Qt's own options
 * and stopping at the first argument it does not know. Qt's options are recognised by name alone,
 * and their values are left unchecked. Nor are combinations checked: --circle without --simulate
 * simply sets circle.
 */
#include "Tinyquarter/Shell/LaunchArguments.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace glim::app {
namespace {

// Qt's options that take a value in the next argument unless written "-name=value".
constexpr std::array<std::string_view, 12> qtOptionsWithValue = {
    "platform",        "platformpluginpath", "platformtheme", "plugin",
    "qwindowgeometry", "qwindowicon",        "qwindowtitle",  "session",
    "display",         "geometry",           "style",         "stylesheet"};
// These take no following argument, so the parser steps over just the one. Putting an option that
// takes a value here would get its value refused as unknown.
constexpr std::array<std::string_view, 6> qtSwitches = {"reverse", "widgetcount", "nograb",
                                                        "dograb",  "sync",        "qmljsdebugger"};

// The option's name without its dashes and any "=value"; empty when `argument` is no option.
std::string_view optionName(std::string_view argument) {
    // A lone dash is no option. Together with "--", whose name comes out empty, it matches neither
    // list and is refused.
    if (argument.size() < 2 || argument[0] != '-') return {};
    // One dash or two make no difference: "-style=fusion" and "--style=fusion" both give "style".
    argument.remove_prefix(argument[1] == '-' ? 2 : 1);
    return argument.substr(0, argument.find('='));
}

bool contains(const auto& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

LaunchArguments LaunchArguments::parse(const std::vector<std::string>& arguments) {
    LaunchArguments launch;
    // Beside other arguments the art check is skipped in the loop below and the mode stays
    // application.
    if (arguments.size() == 1 && arguments.front() == "--verify-bundled-art") {
        launch.mode = Mode::artCheck;
        return launch;
    }
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        if (argument == "--simulate")
            launch.simulate = true;
        else if (argument == "--supervise")
            launch.supervise = true;
        else if (argument == "--circle")
            launch.circle = true;
        else if (argument == "--reminders")
            launch.reminders = true;
        else if (argument == "--explain")
            launch.explain = true;
        else if (argument == "--interrupt")
            launch.interrupt = true;
        else if (argument == "--help")
            launch.help = true;
        else if (argument == "--verify-bundled-art")
            continue;
        else if (const std::string_view name = optionName(argument); contains(qtSwitches, name))
            continue;
        else if (contains(qtOptionsWithValue, name)) {
            // In "-style fusion" the value is the next argument and must be stepped over, or
            // "fusion" would be refused as unknown. In "-style=fusion" it is already part of this
            // one. When the option comes last, the index passes the end and the loop stops.
            if (argument.find('=') == std::string::npos) ++index;
        } else {
            // Flags read before this argument stay set in the result, so callers must look at the
            // mode first.
            launch.mode = Mode::unknownArgument;
            launch.unknownArgument = argument;
            return launch;
        }
    }
    return launch;
}

// This text is kept by hand apart from parse, so a new flag has to be added in both places.
std::string launchUsage() {
    return "usage: glimagents [--simulate [--supervise] [--circle | --reminders | --explain | --interrupt]] "
           "[Qt options]\n"
           "       glimagents --verify-bundled-art\n"
           "\n"
           "  --simulate            run simulated harnesses instead of the real ones\n"
           "  --supervise           with --simulate: the offline Watch demonstration\n"
           "  --circle              with --simulate: a session going in circles\n"
           "  --reminders           with --simulate: approval reminders\n"
           "  --explain             with --simulate: a script to explain\n"
           "  --interrupt           with --simulate: a working turn to interrupt\n"
           "  --verify-bundled-art  print the shipped art manifest's path and exit\n";
}

}  // namespace glim::app
