/*
 * Turns the shared table into exception class definitions; CODE goes unused here because the
 * header's declarations take it.
 */
#include "Utilities/Exceptions.h"

#include <typeinfo>

namespace quilox {

#define QUILOX_EXCEPTION(CLS, BASE, SENTENCE, CODE) POCO_IMPLEMENT_EXCEPTION(CLS, BASE, SENTENCE)
#include "Utilities/ExceptionTable.h"
#undef QUILOX_EXCEPTION

} // namespace quilox
