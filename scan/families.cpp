/*
 * Turns the formats asked for into one search per family, so that bytes two formats decode nearly
 * alike are searched only once.
 */
#include "scan/families.h"

#include <algorithm>

namespace cartscope::scan {

namespace {

bool asked(const std::vector<std::uint16_t>& formats, std::uint16_t code)
{
    // Code 0 marks the empty place in a family of one, so it is refused before an empty list
    // accepts every format.
    return code != 0 && (formats.empty() || std::find(formats.begin(), formats.end(), code) != formats.end());
}

}  // namespace

std::vector<FamilyTask> familyTasks(const std::vector<std::uint16_t>& formats)
{
    std::vector<FamilyTask> tasks;
    for (const Family& family : FAMILIES) {
        const bool first = asked(formats, family.members[0]);
        const bool second = asked(formats, family.members[1]);
        if (!first && !second)
            continue;
        FamilyTask task;
        task.searched = first ? family.members[0] : family.members[1];
        // With only FMT_RGB_5_5_5 asked for, that is searched and this stays 0.
        task.alternative = first && second ? family.members[1] : 0;
        // Fewer bytes a pixel make more pixels of the same ROM, hence the ascending sort.
        task.sourceBytes = findFormat(task.searched)->sourceBytes;
        tasks.push_back(task);
    }
    // The biggest searches first, so that two workers finish together.
    std::stable_sort(tasks.begin(), tasks.end(),
                     [](const FamilyTask& a, const FamilyTask& b) { return a.sourceBytes < b.sourceBytes; });
    return tasks;
}

bool sameFamily(std::uint16_t a, std::uint16_t b)
{
    for (const Family& family : FAMILIES) {
        const bool hasA = family.has(a);
        const bool hasB = family.has(b);
        // The first family holding either format decides, which relies on no format being in two
        // families.
        if (hasA || hasB)
            return hasA && hasB;
    }
    return false;
}

}  // namespace cartscope::scan
