#pragma once
// "vardelo --pruefen DATEI …": reads statement files without importing them and prints one JSON
// line per file.  Touches no database and no settings.

#include <ostream>
#include <string>
#include <vector>

namespace vardelo {

// argumente: the command line after the program name, beginning with "--pruefen".
// Returns the exit status: 0 all files read, 1 at least one failed, 2 usage error.
int pruefen(const std::vector<std::string>& argumente, std::ostream& aus, std::ostream& fehler);

} // namespace vardelo
