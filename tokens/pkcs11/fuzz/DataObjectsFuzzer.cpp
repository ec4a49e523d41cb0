// Arbitrary values of the data objects a PKCS#11 data token keeps: its name, its auto-login
// record and the blocks of its free and private memory, read back through the token on a
// softhsm2 token in a private folder. Byte 0 picks the object; with bit 7 the rest is a PIN
// that goes into a well-formed auto-login record, so the login behind it is reached. The
// objects are session objects of the fuzzer's own session, replaced for each input.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <Poco/Exception.h>

#include "Crypto/CipherEngine.h"
#include "FuzzScratchDirectory.h"
#include "PKCS11Token.h"
#include "Pkcs11Module.h"
#include "TokenExceptions.h"
#include "Utilities/TextConversions.h"

using TokenLib::PKCS11Token;
using TokenLib::Token;

namespace {

void require(bool condition) {
    if (!condition) __builtin_trap();
}

const char* const kPin = "1111";
const Utilities::Binary kAutoLoginKey(16, 0x5A);

std::string softHsmModule() {
    for (const char* path : {"/usr/lib/softhsm/libsofthsm2.so", "/usr/lib/x86_64-linux-gnu/softhsm/libsofthsm2.so"}) {
        if (::access(path, R_OK) == 0) return path;
    }
    return {};
}

CK_ATTRIBUTE attribute(CK_ATTRIBUTE_TYPE type, const void* value, std::size_t length) {
    return CK_ATTRIBUTE{type, const_cast<void*>(value), static_cast<CK_ULONG>(length)};
}

struct Hsm {
    Hsm() {
        const std::string module = softHsmModule();
        require(!module.empty());
        const std::string tokens = fuzzScratchDirectory().file("tokens");
        const std::string conf = fuzzScratchDirectory().file("softhsm2.conf");
        ::mkdir(tokens.c_str(), 0700);
        std::ofstream(conf) << "directories.tokendir = " << tokens << "\nobjectstore.backend = file\n"
                            << "log.level = ERROR\nslots.removable = false\n";
        ::setenv("SOFTHSM2_CONF", conf.c_str(), 1);
        require(std::system("softhsm2-util --init-token --free --label fuzz --pin 1111 --so-pin 2222 >/dev/null") == 0);
        PKCS11Token::loadLibrary(Utilities::from_utf8(module));
        unsigned count = 0;
        require(TokenLib::Pkcs11Module::instance().refreshSlots(count) == CKR_OK && count == 1);
        token = std::make_unique<PKCS11Token>(0);
        token->open(Token::Plain, Token::User, Utilities::Binary(), Crypto::CipherEngine::Zelk128Cbc);
        token->init(PKCS11Token::serialNumber(0));
        token->login(Token::User, Utilities::from_utf8(kPin));
        CK_FUNCTION_LIST& p11 = TokenLib::Pkcs11Module::instance().functions();
        require(p11.C_OpenSession(TokenLib::Pkcs11Module::instance().slots().at(0), CKF_SERIAL_SESSION | CKF_RW_SESSION,
                                  nullptr, nullptr, &session) == CKR_OK);
    }

    // Replaces the session object of the label by one holding the value.
    void put(const std::string& label, const std::vector<unsigned char>& value, bool isPrivate) {
        CK_FUNCTION_LIST& p11 = TokenLib::Pkcs11Module::instance().functions();
        CK_OBJECT_CLASS dataClass = CKO_DATA;
        CK_ATTRIBUTE query[] = {attribute(CKA_CLASS, &dataClass, sizeof dataClass),
                                attribute(CKA_LABEL, label.data(), label.size())};
        CK_OBJECT_HANDLE found[8];
        CK_ULONG count = 0;
        require(p11.C_FindObjectsInit(session, query, 2) == CKR_OK);
        p11.C_FindObjects(session, found, 8, &count);
        p11.C_FindObjectsFinal(session);
        for (CK_ULONG i = 0; i < count; ++i) p11.C_DestroyObject(session, found[i]);
        CK_BBOOL no = CK_FALSE;
        CK_BBOOL priv = isPrivate ? CK_TRUE : CK_FALSE;
        CK_ATTRIBUTE object[] = {attribute(CKA_CLASS, &dataClass, sizeof dataClass),
                                 attribute(CKA_TOKEN, &no, sizeof no),
                                 attribute(CKA_PRIVATE, &priv, sizeof priv),
                                 attribute(CKA_LABEL, label.data(), label.size()),
                                 attribute(CKA_VALUE, value.data(), value.size())};
        CK_OBJECT_HANDLE handle = 0;
        p11.C_CreateObject(session, object, 5, &handle);
    }

    std::unique_ptr<PKCS11Token> token;
    CK_SESSION_HANDLE session = 0;
};

// A record as setAutoLogin writes it: flag 1, the length, the PIN encrypted under the key.
std::vector<unsigned char> autoLoginRecord(const std::vector<unsigned char>& pin) {
    auto engine = Crypto::CipherEngine::create(Crypto::CipherEngine::Aes128Cbc);
    engine->setKey(kAutoLoginKey);
    std::vector<unsigned char> record(PKCS11Token::autoLoginSize, 0);
    const std::size_t length = std::min<std::size_t>(pin.size(), 32);
    if (length == 0) return record;
    record[0] = 1;
    record[1] = static_cast<unsigned char>(engine->encrypt(pin.data(), static_cast<int>(length), record.data() + 2,
                                                           Utilities::Binary(16, 0)));
    return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Hsm* hsm = new Hsm();
    if (size < 1 || size > 4096) return 0;
    const std::uint8_t selector = data[0];
    std::vector<unsigned char> value(data + 1, data + size);
    Token& token = *hsm->token;
    std::vector<unsigned char> buffer(PKCS11Token::memorySize, 0xEE);
    try {
        switch (selector % 4) {
            case 0:
                hsm->put("NAME", value, false);
                token.initName();
                require(Utilities::to_utf8(token.name()).size() <= 32);
                break;
            case 1:
                hsm->put("AUTO_LOGIN", (selector & 0x80) != 0 ? autoLoginRecord(value) : value, false);
                if (token.isAutoLogin()) token.autoLogin(kAutoLoginKey);
                break;
            case 2:
                hsm->put("F_" + std::to_string((selector >> 2 & 1) * PKCS11Token::blockSize), value, false);
                token.readMemory(Token::FreeMemory, 64, buffer.data(), 300, Utilities::Binary());
                break;
            default:
                hsm->put("P_0", value, true);
                token.readMemory(Token::PrivateMemory, 0, buffer.data(), 256, Utilities::Binary());
                break;
        }
    } catch (const Poco::Exception&) {
        // Refusals of the token (TokenException included) are Poco exceptions.
    }
    // The reads stay inside what they were given.
    require(buffer[300] == 0xEE);
    // The token stays logged in for the next input.
    try {
        token.login(Token::User, Utilities::from_utf8(kPin));
    } catch (const Poco::Exception&) {
    }
    return 0;
}
