#pragma once

#include <QGuiApplication>

namespace cartscope::bench {

// The one application object of the benchmark program, made on first use:
// drawing, timers and queued calls need one, none of them a screen (the
// offscreen platform is used unless QT_QPA_PLATFORM names another).
QGuiApplication& benchApplication();

}  // namespace cartscope::bench
