#pragma once

#include <Poco/Exception.h>

namespace TokenLib {

// Copies and clones keep their exact type; rethrow() throws that type.
POCO_DECLARE_EXCEPTION(, TokenException, Poco::Exception)
POCO_DECLARE_EXCEPTION(, TokenNotFoundException, TokenException)
POCO_DECLARE_EXCEPTION(, FileCorruptedException, TokenException)
POCO_DECLARE_EXCEPTION(, UnsupportedFileVersionException, TokenException)
POCO_DECLARE_EXCEPTION(, TokenClosedException, TokenException)
POCO_DECLARE_EXCEPTION(, LoginRequiredException, TokenException)
POCO_DECLARE_EXCEPTION(, MismatchTokenException, TokenException)

} // namespace TokenLib
