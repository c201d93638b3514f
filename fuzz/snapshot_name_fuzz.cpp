// The name a snapshot is written under, for any chosen path.
//
// Properties: the name is the path or the path with ".bmp" appended; it is
// unchanged exactly when its fourth byte from the end is a dot; it always has
// a dot there; the rule applied twice changes nothing more; only the last four
// bytes decide.

#include <cstddef>
#include <cstdint>
#include <string>

#include "files/snapshot.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string chosen(reinterpret_cast<const char*>(data), size);
    const std::string written = cartscope::withSnapshotExtension(chosen);

    const bool hasExtension = size >= 4 && chosen[size - 4] == '.';
    FUZZ_CHECK(written == (hasExtension ? chosen : chosen + ".bmp"), "\"%s\" became \"%s\"", chosen.c_str(),
               written.c_str());
    FUZZ_CHECK(written.size() >= 4 && written[written.size() - 4] == '.', "no dot before the last three bytes");
    FUZZ_CHECK(cartscope::withSnapshotExtension(written) == written, "a second application changed the name");

    if (size >= 4) {
        const std::string tail = chosen.substr(size - 4);
        const std::string head = chosen.substr(0, size - 4);
        FUZZ_CHECK(head + cartscope::withSnapshotExtension(tail) == written,
                   "the rule looked before the last four bytes");
    }
    return 0;
}
