#pragma once

#include <cerrno>

#include "BrixCommands.h"
#include "BrixHID.h"
#include "BrixSession.h"

namespace Brix2 {

// Runs body(commands) while holding the module; answers the body's result or the lock error.
template <typename Body>
int runLocked(BrixHID* object, Body&& body)
{
    if (!object)
        return EINVAL;
    BrixSession session(*object);
    if (const int error = session.begin())
        return error;
    int result = 0;
    {
        BrixCommands commands(*object, session.transport());
        result = body(commands, session.transport());
    }
    return session.end(result);
}

} // namespace Brix2
