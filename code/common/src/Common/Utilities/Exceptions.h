#pragma once

#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>

namespace quilox {

// Each class's name() is its user sentence; the default code is the one it is raised with.
#define QUILOX_EXCEPTION(CLS, BASE, SENTENCE, CODE) POCO_DECLARE_EXCEPTION_CODE(, CLS, BASE, CODE)
#include "Utilities/ExceptionTable.h"
#undef QUILOX_EXCEPTION

} // namespace quilox
