#pragma once
// The program's optional modules (printing, music) are files beside the
// program, loaded the first time they are used, so what they pull in stays
// out of every start.
#include <QString>
#include <QtGlobal>

namespace hex {

// The module file `file` in the program's folder.
QString ModulePath(const char* file);
// The entry `symbol` of the module file, or null. A module stays loaded for
// the rest of the run: the objects it hands out live in its code.
QFunctionPointer LoadModuleEntry(const char* file, const char* symbol);

}  // namespace hex
