#pragma once
// Memory hints for the few large blocks the program fills at once.

#include <cstddef>

namespace vardelo {

// Asks the system to back a large block with huge pages where it can: a table of 100,000
// positions is some fifty megabytes written once, and page by page every first write costs a
// fault.  Only whole huge pages inside the block are marked; the contents are untouched; on
// systems without the hint this does nothing.
void grosse_seiten(void* anfang, std::size_t bytes);

} // namespace vardelo
