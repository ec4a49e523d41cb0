/*
 * Checks a family of exception classes against a hand-written table that pairs each class with its
 * base, its user sentence, its code and a function that throws it. One test expands the
 * declaration table through a macro and compares it with the hand-written rows position by
 * position, so order matters as much as content. Another throws each class through its row,
 * catches it as Poco::Exception, clones it and inspects the clone, which lets one loop cover
 * unrelated types. The last two tests spell out a few classes by hand: how the text is composed,
 * catching by base, and what copying, cloning and rethrowing preserve.
 */
#include "Utilities/Exceptions.h"

#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// Selects the constructor that row() uses: code only, no arguments, message and code, message with
// argument and code, or message with nested exception and code.
enum class Form { Code, Default, Message, MessageArg, Nested };

using Thrower = void (*)(Form, int);

// Instantiating this for a class yields a plain function with the Thrower signature, so classes of
// different types can sit in one vector and be thrown without naming them. T must offer all five
// constructors, or the instantiation does not compile.
template <typename T>
void row(Form form, int code)
{
    // No case needs a break because each one leaves by throwing. The function returns normally
    // only for a value outside the enumerators, which caughtBy() reports as false and capture() as
    // null.
    switch (form) {
    case Form::Code: throw T(code);
    // The code parameter is ignored here, so whatever code the exception carries must come from
    // the class itself. The table test relies on this to check the default code.
    case Form::Default: throw T();
    case Form::Message: throw T("abc", code);
    case Form::MessageArg: throw T("msg", "arg", code);
    // The nested exception is a temporary that dies once the throw expression is complete, so the
    // outer one has to hold its own copy for later checks to read it.
    case Form::Nested: throw T("outer", Poco::IOException("inner", 7), code);
    }
}

// One expected class. The strings are compared with run-time results, so their spelling has to be
// exact, down to the final full stop that some sentences have and others lack.
struct Row {
    // Fully qualified, because it is compared with demangled type names as well as with the
    // stringized table entry.
    std::string className;
    // Must be a name that both caughtByBase() and mostSpecificBase() know. A new base needs a
    // branch in each, otherwise its rows fail.
    std::string base;
    std::string sentence;
    // Serves both as the code passed to the constructors and as the one expected from default
    // construction.
    int code;
    Thrower thrower;
};

// The classes in declaration order, with base, user sentence and code where raised.
const std::vector<Row> kRows = {
    {"quilox::UnexpectedMessageException", "Poco::Net::MessageException", "Unexpected message received.", 0, &row<quilox::UnexpectedMessageException>},
    {"quilox::InvalidAuthenticationKeyException", "Poco::ProtocolException", "Authentication key is invalid.", 256, &row<quilox::InvalidAuthenticationKeyException>},
    {"quilox::InvalidServerIDException", "Poco::ProtocolException", "Server-ID is invalid.", 0, &row<quilox::InvalidServerIDException>},
    {"quilox::DuplicateUserException", "Poco::ProtocolException", "Another user with same ID connected.", 0, &row<quilox::DuplicateUserException>},
    {"quilox::UserNotFoundException", "Poco::ProtocolException", "User-ID not found.", 0, &row<quilox::UserNotFoundException>},
    {"quilox::UserDisabledException", "Poco::ProtocolException", "User is disabled.", 0, &row<quilox::UserDisabledException>},
    {"quilox::AuthenticationTypeException", "Poco::ProtocolException", "User is not allowed to login with this authentication type.", 0, &row<quilox::AuthenticationTypeException>},
    {"quilox::TokenTypeException", "Poco::ProtocolException", "User is not allowed to login with this token type.", 0, &row<quilox::TokenTypeException>},
    {"quilox::UserLoginTimeExpiredException", "Poco::ProtocolException", "User is expired.", 0, &row<quilox::UserLoginTimeExpiredException>},
    {"quilox::GroupLoginTimeExpiredException", "Poco::ProtocolException", "Group is expired.", 0, &row<quilox::GroupLoginTimeExpiredException>},
    {"quilox::UserLoginTimeLimitException", "Poco::ProtocolException", "User is not allowed to login due to user time limitation exceeded.", 0, &row<quilox::UserLoginTimeLimitException>},
    {"quilox::GroupLoginTimeLimitException", "Poco::ProtocolException", "User is not allowed to login due to group time limitation exceeded.", 0, &row<quilox::GroupLoginTimeLimitException>},
    {"quilox::UserLoginTimeSetException", "Poco::ProtocolException", "User is not allowed to login due to time set ended.", 0, &row<quilox::UserLoginTimeSetException>},
    {"quilox::GroupLoginTimeSetException", "Poco::ProtocolException", "User is not allowed to login due to group time set ended.", 0, &row<quilox::GroupLoginTimeSetException>},
    {"quilox::UserLoginTimeSetLimitException", "Poco::ProtocolException", "User is not allowed to login due to user time set limitation finished.", 0, &row<quilox::UserLoginTimeSetLimitException>},
    {"quilox::GroupLoginTimeSetLimitException", "Poco::ProtocolException", "User is not allowed to login due to group time set limitation finished.", 0, &row<quilox::GroupLoginTimeSetLimitException>},
    {"quilox::LoginPcException", "Poco::ProtocolException", "User is not allowed to login from this machine.", 0, &row<quilox::LoginPcException>},
    {"quilox::LoginPcMaxCountException", "Poco::ProtocolException", "User is not allowed to login from this machine. Maximum number of allowed PC is reached.", 0, &row<quilox::LoginPcMaxCountException>},
    {"quilox::LoginClientRealIpException", "Poco::ProtocolException", "User is not allowed to login by this real IP.", 0, &row<quilox::LoginClientRealIpException>},
    {"quilox::LoginClientNatIpException", "Poco::ProtocolException", "User is not allowed to login by this NAT IP.", 0, &row<quilox::LoginClientNatIpException>},
    {"quilox::LoginClientPatIpException", "Poco::ProtocolException", "User is not allowed to login by this PAT IP.", 0, &row<quilox::LoginClientPatIpException>},
    {"quilox::LoginServerIpException", "Poco::ProtocolException", "User is not allowed to connect to this server IP.", 0, &row<quilox::LoginServerIpException>},
    {"quilox::LoginClientDriverException", "Poco::ProtocolException", "User is not allowed to login with this driver type.", 0, &row<quilox::LoginClientDriverException>},
    {"quilox::TokenBlockedException", "Poco::ProtocolException", "Token is blocked.", 0, &row<quilox::TokenBlockedException>},
    {"quilox::RemoteConfigurationDisabledException", "Poco::ProtocolException", "Remote configuration is disabled", 0, &row<quilox::RemoteConfigurationDisabledException>},
    {"quilox::ServerNotFoundException", "Poco::Exception", "Selected zone does not have any server.", 2049, &row<quilox::ServerNotFoundException>},
    {"quilox::InvalidTokenVersionException", "Poco::Exception", "Token version is invalid.", 276, &row<quilox::InvalidTokenVersionException>},
    {"quilox::DatabaseConnectionException", "Poco::ProtocolException", "Server cannot connect to database.", 0, &row<quilox::DatabaseConnectionException>},
    {"quilox::DatabaseQueryException", "Poco::ProtocolException", "Server is unable to execute your request.", 0, &row<quilox::DatabaseQueryException>},
    {"quilox::DatabaseFieldException", "Poco::ProtocolException", "Database field is invalid.", 0, &row<quilox::DatabaseFieldException>},
    {"quilox::DatabaseUnknownException", "Poco::ProtocolException", "Unknown database error occurred.", 0, &row<quilox::DatabaseUnknownException>},
    {"quilox::DatabaseDuplicetPkiUserException", "Poco::ProtocolException", "Some user certificate attributes are already configured for existing users.", 0, &row<quilox::DatabaseDuplicetPkiUserException>},
    {"quilox::ReadMachingCertAttributeException", "Poco::ProtocolException", "The correct certificate attribute was not found in the option file.", 0, &row<quilox::ReadMachingCertAttributeException>},
    {"quilox::DriverNotLoadedException", "Poco::Exception", "Quilox driver is not loaded. Please reboot the system and try again. If the problem persists, please reinstall the program.", 1024, &row<quilox::DriverNotLoadedException>},
    {"quilox::PraxException", "Poco::Exception", "Quilox service failed.", 0, &row<quilox::PraxException>},
    {"quilox::PraxNoResponseException", "quilox::PraxException", "Quilox service is not responding. Please reboot the system and try again. If the problem persists, please reinstall the program.", 1280, &row<quilox::PraxNoResponseException>},
    {"quilox::PraxBadResponseException", "quilox::PraxException", "Quilox service is not responding properly. Please reboot the system and try again. If the problem persists, please reinstall the program.", 1281, &row<quilox::PraxBadResponseException>},
    {"quilox::AgentNoResponseException", "Poco::Exception", "Quilox client agent service is not responding. Please reboot the system and try again. If the problem persists, please reinstall the program.", 1536, &row<quilox::AgentNoResponseException>},
    {"quilox::ForceChangePinException", "Poco::Exception", "Manager has forced user to change pin.", 258, &row<quilox::ForceChangePinException>},
    {"quilox::ScanQrCodeException", "Poco::Exception", "Please scan received QR code to complete your registeration.", 307, &row<quilox::ScanQrCodeException>},
    {"quilox::SharedMemoryAccessModeException", "Poco::ProtocolException", "Access mode in shared memory is incorrect.", 1792, &row<quilox::SharedMemoryAccessModeException>},
    {"quilox::KeepAliveTimedOutException", "Poco::ProtocolException", "Keep-alive timeout", 0, &row<quilox::KeepAliveTimedOutException>},
    {"quilox::HealthCheckErrorException", "Poco::ProtocolException", "User is not allowed to login due to unsatisfied endpoint protection requirements", 0, &row<quilox::HealthCheckErrorException>},
    {"quilox::HealthCheckWrongOsException", "Poco::ProtocolException", "User is not allowed to login by this OS.", 0, &row<quilox::HealthCheckWrongOsException>},
    {"quilox::ExtractPskException", "Poco::Exception", "Extracting pre-shared key failed", 0, &row<quilox::ExtractPskException>},
    {"quilox::InvalidPrivateIpRangeOverflowException", "Poco::Exception", "The assigned static virtual IP is out of range.", 0, &row<quilox::InvalidPrivateIpRangeOverflowException>},
    {"quilox::LogInitializationException", "Poco::Exception", "Log initialization failed", 0, &row<quilox::LogInitializationException>},
    {"quilox::CreateConsoleException", "Poco::Exception", "Console creation failed", 0, &row<quilox::CreateConsoleException>},
    {"quilox::ApplicationAlreadyRunningException", "Poco::Exception", "Another instance of the application is running", 0, &row<quilox::ApplicationAlreadyRunningException>},
    {"quilox::CreateWindowException", "Poco::Exception", "Cannot create the main window.", 0, &row<quilox::CreateWindowException>},
    {"quilox::InitializeSciterException", "Poco::Exception", "Client cannot initialize GUI library.", 0, &row<quilox::InitializeSciterException>},
    {"quilox::BackupVirtualTokenException", "Poco::Exception", "Client cannot backup from virtual token file.", 2054, &row<quilox::BackupVirtualTokenException>},
    {"quilox::PrivilegeException", "Poco::Exception", "You do not have enough permission to change some fields.\nPlease contact your administrator.", 0, &row<quilox::PrivilegeException>},
    {"quilox::MaximumVirtualTokenReachedException", "Poco::Exception", "You can only have one virtual token.", 0, &row<quilox::MaximumVirtualTokenReachedException>},
    {"quilox::DuplicateVirtualTokenException", "Poco::Exception", "This virtual token is added before.", 2057, &row<quilox::DuplicateVirtualTokenException>},
    {"quilox::WriteConfigFileException", "Poco::WriteFileException", "Cannot write settings in config file.", 2058, &row<quilox::WriteConfigFileException>},
    {"quilox::MaxServerAccessPoliciesLimitException", "Poco::ProtocolException", "Maximum number of assigned server access policies reached.", 0, &row<quilox::MaxServerAccessPoliciesLimitException>},
    {"quilox::MinServerAccessPoliciesLimitException", "Poco::ProtocolException", "User doesn't have any server access policy.", 0, &row<quilox::MinServerAccessPoliciesLimitException>},
    {"quilox::MaxAdvancedPoliciesLimitException", "Poco::ProtocolException", "Maximum number of assigned advanced policies reached.", 0, &row<quilox::MaxAdvancedPoliciesLimitException>},
    {"quilox::MaxModernPoliciesLimitException", "Poco::ProtocolException", "Maximum number of assigned modern policies reached.", 0, &row<quilox::MaxModernPoliciesLimitException>},
    {"quilox::LoginUndefinedMangerNetworksException", "Poco::ProtocolException", "Manager is not allowed to login by this IP", 0, &row<quilox::LoginUndefinedMangerNetworksException>},
    {"quilox::LoginUndefinedMangerTokensException", "Poco::ProtocolException", "Manager is not allowed to login by this token", 0, &row<quilox::LoginUndefinedMangerTokensException>},
    {"quilox::LoginUndefinedMangerZoneException", "Poco::ProtocolException", "Manager is not allowed to login by this server IP", 0, &row<quilox::LoginUndefinedMangerZoneException>},
    {"quilox::LoginNoAccessAdminException", "Poco::Exception", "Admin user doesn't have any permission.", 0, &row<quilox::LoginNoAccessAdminException>},
    {"quilox::ServerTokenNotFoundException", "Poco::Exception", "There is no token attached to server.", 0, &row<quilox::ServerTokenNotFoundException>},
    {"quilox::MustUsingQcProtectionVersionException", "Poco::Exception", "User must use protected version for connection.", 0, &row<quilox::MustUsingQcProtectionVersionException>},
    {"quilox::ServerProfileMismatchedException", "Poco::Exception", "User is not allowed to connect with this server Profile(s).", 0, &row<quilox::ServerProfileMismatchedException>},
    {"quilox::CancelSleepException", "Poco::Exception", "Sleep canceled by user or unwanted exception.", 0, &row<quilox::CancelSleepException>},
    {"quilox::AuthInvalidMessage", "Poco::ProtocolException", "Received authentication message is invalid.", 0, &row<quilox::AuthInvalidMessage>},
    {"quilox::AuthInvalidMessagePart", "Poco::ProtocolException", "Received authentication message is partly invalid.", 290, &row<quilox::AuthInvalidMessagePart>},
    {"quilox::AuthMissingMessagePart", "Poco::ProtocolException", "Received authentication message is not complete.", 291, &row<quilox::AuthMissingMessagePart>},
    {"quilox::AuthInvalidContent", "Poco::ProtocolException", "Received authentication message has invalid content.", 292, &row<quilox::AuthInvalidContent>},
    {"quilox::AuthMismatchedMessages", "Poco::ProtocolException", "Received authentication message does not match to expected.", 293, &row<quilox::AuthMismatchedMessages>},
    {"quilox::InvalidClientCertificate", "Poco::ProtocolException", "Certificate is not verified by the server.", 0, &row<quilox::InvalidClientCertificate>},
    {"quilox::AuthCryptographyFailed", "Poco::ProtocolException", "An error occurred in enc/dec user PKI authentication.", 297, &row<quilox::AuthCryptographyFailed>},
    {"quilox::AuthPkiIsNotConfigured", "Poco::ProtocolException", "PKI is not configured on the server", 298, &row<quilox::AuthPkiIsNotConfigured>},
    {"quilox::ClientCertificateIsExpired", "Poco::ProtocolException", "Client Certificate is expired.", 0, &row<quilox::ClientCertificateIsExpired>},
    {"quilox::AuthCertificateIsCorrupted", "Poco::ProtocolException", "Certificate is corrupted. Client username (CN) is empty.", 300, &row<quilox::AuthCertificateIsCorrupted>},
    {"quilox::AuthByMfaWrongOtpException", "Poco::ProtocolException", "User provided a wrong OTP.", 0, &row<quilox::AuthByMfaWrongOtpException>},
    {"quilox::AuthByMfaFailedException", "Poco::ProtocolException", "Authentication by MFA provider failed", 0, &row<quilox::AuthByMfaFailedException>},
    {"quilox::MfaConfigIsNotSet", "Poco::ProtocolException", "MFA Config is not set", 0, &row<quilox::MfaConfigIsNotSet>},
    {"quilox::RegisterByQrCodeFailed", "Poco::ProtocolException", "Registeration by QrCode failed", 0, &row<quilox::RegisterByQrCodeFailed>},
    {"quilox::InvalidConfigValueException", "quilox::WriteConfigFileException", "The value cannot be stored in config file: it would not read back as written.", 2058, &row<quilox::InvalidConfigValueException>},
};

// Turns a type name from the C++ runtime into source spelling, such as quilox::PraxException, so
// that it can be compared with Row::className.
std::string demangle(const char* mangled)
{
    int status = 0;
    // __cxa_demangle allocates its result with malloc when given no buffer, so the deleter has to
    // be std::free and not delete.
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                std::free);
    // A non-zero status means there is no demangled text and the pointer is null. Returning the
    // mangled input avoids building a string from null and still shows something useful in a
    // failed comparison.
    return status == 0 ? std::string(text.get()) : std::string(mangled);
}

// Handler matching is decided at compile time by the type in the catch clause, so the base is a
// template parameter and caughtByBase() maps names to instantiations.
template <typename Base>
bool caughtBy(Thrower thrower, int code)
{
    try {
        thrower(Form::Code, code);
    } catch (const Base&) {
        // Reached for Base itself and for anything publicly derived from it, at whatever depth. It
        // therefore proves ancestry, not that Base is the direct parent.
        return true;
    } catch (...) {
    }
    return false;
}

// Whether a handler for the named base catches the class.
bool caughtByBase(const std::string& base, Thrower thrower, int code)
{
    if (base == "Poco::Exception")
        return caughtBy<Poco::Exception>(thrower, code);
    if (base == "Poco::ProtocolException")
        return caughtBy<Poco::ProtocolException>(thrower, code);
    if (base == "Poco::WriteFileException")
        return caughtBy<Poco::WriteFileException>(thrower, code);
    if (base == "Poco::Net::MessageException")
        return caughtBy<Poco::Net::MessageException>(thrower, code);
    if (base == "quilox::PraxException")
        return caughtBy<quilox::PraxException>(thrower, code);
    if (base == "quilox::WriteConfigFileException")
        return caughtBy<quilox::WriteConfigFileException>(thrower, code);
    // An unknown base name counts as not caught, so a misspelt row fails its test instead of being
    // skipped.
    return false;
}

// Names the most specific class above the object's own among those the bases belong to.
std::string mostSpecificBase(const Poco::Exception& e)
{
    // Applied to a reference to a polymorphic object, typeid gives the dynamic type, here the
    // class that was really thrown.
    const std::type_info& own = typeid(e);
    // A dynamic_cast to an object's own class succeeds too, so the object's own type has to be
    // excluded. Without this, PraxException would be reported as its own base, while its row
    // expects Poco::Exception.
    if (own != typeid(quilox::PraxException) && dynamic_cast<const quilox::PraxException*>(&e))
        return "quilox::PraxException";
    // Has to precede the Poco::WriteFileException test, since WriteConfigFileException derives
    // from that class. InvalidConfigValueException stops here, while WriteConfigFileException
    // itself is excluded by the typeid check and falls through to Poco::WriteFileException.
    if (own != typeid(quilox::WriteConfigFileException) && dynamic_cast<const quilox::WriteConfigFileException*>(&e))
        return "quilox::WriteConfigFileException";
    // The next three Poco classes are separate branches below Poco::IOException, so their order
    // among themselves is free, but all must be tested before Poco::IOException.
    if (dynamic_cast<const Poco::Net::MessageException*>(&e))
        return "Poco::Net::MessageException";
    if (dynamic_cast<const Poco::WriteFileException*>(&e))
        return "Poco::WriteFileException";
    if (dynamic_cast<const Poco::ProtocolException*>(&e))
        return "Poco::ProtocolException";
    // Matches the base of no row on purpose: a class moved under a different I/O exception, for
    // example directly under Poco::FileException, fails the comparison instead of passing as
    // something close.
    if (dynamic_cast<const Poco::IOException*>(&e))
        return "another Poco::IOException";
    // This and the next check expose a class listed under Poco::Exception that really derives from
    // one of its two broad subclasses. A plain catch of Poco::Exception would not notice the
    // difference.
    if (dynamic_cast<const Poco::LogicException*>(&e))
        return "Poco::LogicException";
    if (dynamic_cast<const Poco::RuntimeException*>(&e))
        return "Poco::RuntimeException";
    return "Poco::Exception";
}

// Throws through the given form and returns an owned copy that outlives the handler. Exceptions
// not derived from Poco::Exception are not handled here and propagate to the caller.
std::unique_ptr<Poco::Exception> capture(Thrower thrower, Form form, int code)
{
    try {
        thrower(form, code);
    } catch (const Poco::Exception& e) {
        // The caught object is destroyed when the handler ends, so a copy is needed. clone() is
        // virtual and keeps the derived class, whereas copying through the base reference would
        // slice it.
        return std::unique_ptr<Poco::Exception>(e.clone());
    }
    // Reached only if the thrower returned without throwing.
    return nullptr;
}

} // namespace

// Compares the table text itself, without creating any exception, so a changed, added, removed or
// reordered entry shows up here even where class behaviour would look the same.
TEST(ExceptionTable, DeclaredInOrderWithBaseSentenceAndCode)
{
    struct Declared {
        std::string className, base, sentence;
        int code;
    };
    // Each entry of the included table expands to one initializer. The class name is stringized
    // and gets the quilox:: prefix, while the base is stringized as written, so a base inside that
    // namespace must be spelled with its qualifier in the table.
    const std::vector<Declared> declared = {
#define QUILOX_EXCEPTION(CLS, BASE, SENTENCE, CODE) {"quilox::" #CLS, #BASE, SENTENCE, CODE},
#include "Utilities/ExceptionTable.h"
#undef QUILOX_EXCEPTION
    };
    // Must be an ASSERT: the loop indexes both vectors with the bounds of kRows and would read
    // past the end of a shorter declared list.
    ASSERT_EQ(declared.size(), kRows.size());
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        // Adds the class name to each failure in this pass; the index alone would not tell which
        // entry differs.
        SCOPED_TRACE(kRows[i].className);
        EXPECT_EQ(declared[i].className, kRows[i].className);
        EXPECT_EQ(declared[i].base, kRows[i].base);
        EXPECT_EQ(declared[i].sentence, kRows[i].sentence);
        EXPECT_EQ(declared[i].code, kRows[i].code);
    }
}

// Takes each row through all five constructors and checks that the resulting object agrees with
// the row.
TEST(ExceptionTable, EveryClassBehavesAsItsRow)
{
    for (const auto& r : kRows) {
        SCOPED_TRACE(r.className);
        // Checks ancestry through a real catch clause. It would still pass if the row named a more
        // distant ancestor, which the mostSpecificBase() comparison below rules out:
        // PraxNoResponseException listed under Poco::Exception passes here and fails there.
        EXPECT_TRUE(caughtByBase(r.base, r.thrower, r.code));

        auto e = capture(r.thrower, Form::Code, r.code);
        // The lines below dereference the pointer, so a null result ends the whole test, including
        // the rows not yet visited.
        ASSERT_TRUE(e);
        EXPECT_EQ(mostSpecificBase(*e), r.base);
        // The user sentence is the exception's name() in Poco terms. That is why it appears in
        // displayText() even when no message was given.
        EXPECT_EQ(e->name(), r.sentence);
        EXPECT_STREQ(e->what(), r.sentence.c_str());
        // With an empty message, displayText() is the name alone, with no trailing colon.
        EXPECT_EQ(e->displayText(), r.sentence);
        EXPECT_EQ(e->message(), "");
        EXPECT_EQ(e->code(), r.code);
        // className() gives the run-time type name in mangled form, so it goes through demangle()
        // first. It also shows that the class reports itself and not its base.
        EXPECT_EQ(demangle(e->className()), r.className);
        EXPECT_EQ(e->nested(), nullptr);

        // The code passed here has no effect, because the Default form ignores it. A class listed
        // with 2049 must produce 2049 by itself.
        EXPECT_EQ(capture(r.thrower, Form::Default, r.code)->code(), r.code);
        // An explicit code wins over the class default; 4242 is used by no row, so a constructor
        // that ignored its argument would be caught.
        EXPECT_EQ(capture(r.thrower, Form::Code, 4242)->code(), 4242);

        auto withMessage = capture(r.thrower, Form::Message, r.code);
        // Poco joins name and message with a colon and a space, so "User is disabled." becomes
        // "User is disabled.: abc", keeping the full stop of the sentence.
        EXPECT_EQ(withMessage->displayText(), r.sentence + ": abc");

        auto withArg = capture(r.thrower, Form::MessageArg, r.code);
        // Message and argument are merged into one message with the same separator; the argument
        // is not stored separately.
        EXPECT_EQ(withArg->message(), "msg: arg");

        // clone() and rethrow() keep the exact class.
        auto withNested = capture(r.thrower, Form::Nested, r.code);
        // withNested is already a clone made by capture(), so this is a clone of a clone, and what
        // it holds has survived two copies.
        std::unique_ptr<Poco::Exception> copy(withNested->clone());
        // Both objects are bound to base references so that typeid compares their dynamic types
        // rather than the smart pointer types.
        const Poco::Exception& copyRef = *copy;
        const Poco::Exception& originalRef = *withNested;
        EXPECT_EQ(typeid(copyRef), typeid(originalRef));
        EXPECT_EQ(copy->message(), "outer");
        EXPECT_EQ(copy->code(), r.code);
        // Guards the dereference on the next line.
        ASSERT_NE(copy->nested(), nullptr);
        // "I/O error" is the name Poco gives to IOException. Seeing it shows that the nested
        // exception kept its own class through the copies and was not reduced to a plain
        // Poco::Exception.
        EXPECT_EQ(copy->nested()->displayText(), "I/O error: inner");
        try {
            // rethrow() is virtual and must be overridden in each class. An inherited version
            // would throw an object of the base type, with the message intact but the class lost,
            // so the handler checks both.
            copy->rethrow();
            // Reached only if rethrow() comes back, which would otherwise skip the checks in the
            // handler unnoticed.
            ADD_FAILURE() << "rethrow returned";
        } catch (const Poco::Exception& thrown) {
            EXPECT_EQ(demangle(typeid(thrown).name()), r.className);
            EXPECT_EQ(thrown.message(), "outer");
        }
    }
}

// Spells out expected texts in full for a few classes, independently of kRows and its helper
// functions.
TEST(ExceptionClasses, DisplayTextAndCatchingByBase)
{
    const quilox::ServerNotFoundException notFound(2049);
    EXPECT_EQ(notFound.code(), 2049);
    EXPECT_EQ(notFound.message(), "");
    EXPECT_EQ(notFound.displayText(), "Selected zone does not have any server.");
    EXPECT_EQ(quilox::ServerNotFoundException("abc", 2049).displayText(),
              "Selected zone does not have any server.: abc");
    // An empty argument adds no separator, so the message is "msg" and not "msg: ".
    EXPECT_EQ(quilox::ServerNotFoundException("msg", "", 2049).message(), "msg");

    bool caught = false;
    try {
        throw quilox::PraxBadResponseException(1281);
    } catch (const quilox::PraxException& e) {
        // Records that the handler for the base ran, as the text check inside it would otherwise
        // be the only sign.
        caught = true;
        // Although caught as PraxException, the object gives the sentence of the derived class,
        // because what() is virtual and catching by reference does not slice.
        EXPECT_STREQ(e.what(), "Quilox service is not responding properly. Please reboot the system and "
                               "try again. If the problem persists, please reinstall the program.");
    }
    EXPECT_TRUE(caught);
    // PraxNoResponseException reaches Poco::Exception through PraxException, so this covers a
    // catch two levels up.
    EXPECT_THROW(throw quilox::PraxNoResponseException(1280), Poco::Exception);
    EXPECT_STREQ(quilox::PrivilegeException(0).name(),
                 "You do not have enough permission to change some fields.\nPlease contact your "
                 "administrator.");
}

// Follows one exception with message, nested exception and code through each way of duplicating
// it.
TEST(ExceptionClasses, CopyCloneAndRethrowKeepTheClass)
{
    const quilox::WriteConfigFileException original("saving", Poco::FileException("x"), 2058);
    std::unique_ptr<Poco::Exception> clone(original.clone());
    // Yields null if clone() returned an object of a base class, which the ASSERT below turns into
    // a failure before the pointer is used.
    auto* typed = dynamic_cast<quilox::WriteConfigFileException*>(clone.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->message(), "saving");
    EXPECT_EQ(typed->code(), 2058);
    ASSERT_NE(typed->nested(), nullptr);
    EXPECT_EQ(typed->nested()->message(), "x");
    const Poco::Exception& nested = *typed->nested();
    // The nested exception is cloned along with the outer one and must keep its exact class as
    // well.
    EXPECT_EQ(typeid(nested), typeid(Poco::FileException));

    EXPECT_THROW(original.rethrow(), quilox::WriteConfigFileException);
    // The check above would also accept a class derived from WriteConfigFileException. Catching by
    // a base reference and comparing typeid pins the exact type, and shows that a handler for
    // Poco::WriteFileException is enough.
    try {
        original.rethrow();
    } catch (const Poco::WriteFileException& e) {
        EXPECT_EQ(typeid(e), typeid(quilox::WriteConfigFileException));
    }

    // Starts with a different code, no message and no nested exception, so each later check can
    // only pass if the assignment replaced that part.
    quilox::WriteConfigFileException assigned(1);
    assigned = original;
    EXPECT_EQ(assigned.message(), "saving");
    EXPECT_EQ(assigned.code(), 2058);
    ASSERT_NE(assigned.nested(), nullptr);
    EXPECT_EQ(assigned.nested()->message(), "x");
    // Copy construction goes through a separate member function from assignment, so it is checked
    // on its own.
    const quilox::WriteConfigFileException copied(original);
    EXPECT_EQ(copied.displayText(), "Cannot write settings in config file.: saving");
}
