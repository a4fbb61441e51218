#pragma once
// Reading ahead: a reader runs in a thread of its own while the caller's thread works on the rows
// it has delivered, so that inflating and parsing a workbook and turning its rows into positions
// overlap instead of adding up.

#include <functional>

#include "vardelo/importer/blatt.hpp"

namespace vardelo {

// Calls leser with a target of its own in a new thread and hands everything it delivers to ziel
// in the calling thread, in the same order and with the same effect as leser(ziel) would have:
// ziel sees every sheet begin and end and every row until it returns false for that sheet (the
// reader then stops the sheet, having read at most a few hundred rows too many).
//
// Failure: an exception thrown by leser reaches the caller after ziel has seen everything leser
// delivered before it; an exception thrown by ziel stops the reader at its next row and then
// reaches the caller.  Either way the thread has ended when this function returns.
void vorlesen(const std::function<void(ZeilenZiel&)>& leser, ZeilenZiel& ziel);

} // namespace vardelo
