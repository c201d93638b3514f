/*
 * Builds the program's only application object on the first call; later calls return the same one.
 */
#include "bench_application.h"

namespace cartscope::bench {

QGuiApplication& benchApplication()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication keeps references to these, so they must outlive it.
    static int argc = 1;
    static char name[] = "cartscope-bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}

}  // namespace cartscope::bench
