#pragma once

#include <cstdint>

namespace cartscope::control {

// Control numbers of the main window, shared by the core, the window template
// and the window itself.
constexpr std::uint16_t OFFSET_READOUT = 1001;
constexpr std::uint16_t EXIT = 1016;
constexpr std::uint16_t LOAD = 1017;
constexpr std::uint16_t ABOUT = 1022;
constexpr std::uint16_t VIEW_AREA = 1023;
constexpr std::uint16_t WIDTH_SLIDER = 1038;
constexpr std::uint16_t WIDTH_READOUT = 1041;
constexpr std::uint16_t BOOKMARK_LIST = 1043;
constexpr std::uint16_t SAVE = 1044;
constexpr std::uint16_t ADD_BOOKMARK = 1045;
constexpr std::uint16_t SAVE_BOOKMARKS = 1046;
constexpr std::uint16_t OFFSET_SLIDER = 1047;

// The commands Enter and Esc give where no push button takes them.
constexpr std::uint16_t OK = 1;
constexpr std::uint16_t CANCEL = 2;

// Notification codes that come with a command.
constexpr std::uint16_t CLICKED = 0;
constexpr std::uint16_t SELECTION_CHANGED = 1;

// The view area's size in pixels, and the ranges of the two sliders.
constexpr int VIEW_WIDTH = 640;
constexpr int VIEW_HEIGHT = 240;
constexpr int WIDTH_SLIDER_MIN = 1;
constexpr int WIDTH_SLIDER_MAX = 1024;
constexpr int OFFSET_SLIDER_MIN = 0;
constexpr int OFFSET_SLIDER_MAX = 100;

}  // namespace cartscope::control
