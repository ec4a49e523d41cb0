#include "TokenExceptions.h"

#include <typeinfo>

namespace TokenLib {

POCO_IMPLEMENT_EXCEPTION(TokenException, Poco::Exception, "Token exception")
POCO_IMPLEMENT_EXCEPTION(TokenNotFoundException, TokenException, "Token not found")
POCO_IMPLEMENT_EXCEPTION(FileCorruptedException, TokenException, "File corrupted")
POCO_IMPLEMENT_EXCEPTION(UnsupportedFileVersionException, TokenException, "File version is not supported")
POCO_IMPLEMENT_EXCEPTION(TokenClosedException, TokenException, "Token closed")
POCO_IMPLEMENT_EXCEPTION(LoginRequiredException, TokenException, "Login required")
POCO_IMPLEMENT_EXCEPTION(MismatchTokenException, TokenException, "Mismatch token type")

} // namespace TokenLib
