#pragma once
// Memory hints for the few large blocks the program fills at once.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vardelo {

// Asks the system to back a large block with huge pages where it can: a table of 100,000
// positions is some fifty megabytes written once, and page by page every first write costs a
// fault.  Only whole huge pages inside the block are marked; the contents are untouched; on
// systems without the hint this does nothing.
void grosse_seiten(void* anfang, std::size_t bytes);

// A buffer of that many bytes (at least one), not cleared, placed so that all of it can be backed
// by huge pages where the system has them: a whole file read at once then costs a few page
// faults instead of thousands.  Throws std::bad_alloc.
struct PufferFreigabe {
    void operator()(std::uint8_t* puffer) const;
};
using GrosserPuffer = std::unique_ptr<std::uint8_t[], PufferFreigabe>;
GrosserPuffer grosser_puffer(std::size_t bytes);

} // namespace vardelo
