/*
 * Turns the manager's exception for a missing selection into null; other exceptions pass through.
 */
#include "tokens/ClientTokenAccess.h"

#include "TokenExceptions.h"

namespace quilox
{
QuiloxToken* ClientTokenAccess::currentToken()
{
    try
    {
        return mManager.getCurrentToken();
    }
    catch (const TokenLib::TokenNotFoundException&)
    {
        return nullptr;
    }
}
} // namespace quilox
