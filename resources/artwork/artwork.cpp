/*
 * Checks that the four pictures can be found, stopping at the first one missing.
 */
#include "artwork.h"

#include <QFile>

namespace cartscope::artwork {

bool available()
{
    for (const char* path : {kSplash, kIcon, kLogo, kPlaceholder}) {
        if (!QFile::exists(QString::fromLatin1(path)))
            return false;
    }
    return true;
}

}  // namespace cartscope::artwork
