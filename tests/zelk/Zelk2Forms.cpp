#include "Zelk2Forms.h"

#include "Zelk2Brix3.h"
#include "Zelk2Fast.h"
#include "ZelkPlugins.h"

#include <stdexcept>

namespace zelktest {

Zelk2Forms::Zelk2Forms(const Bytes& key) {
    const int32_t length = static_cast<int32_t>(key.size());
    if (Zelk2Fast_init(&m_fast) != 1 || Zelk2Fast_setkey(&m_fast, key.data(), length) != 1 ||
        zelk2_init(&m_compact) != 1 || zelk2_setkey(&m_compact, key.data(), length) != 1 ||
        !m_byte.BuildKey(key.data(), nullptr) || zelk2_init_Brix3(&m_brix3) != 0 ||
        zelk2_setkey_Brix3(m_brix3, key.data(), length) != 0) {
        throw std::runtime_error("cannot key the Zelk2 forms");
    }
    CryptoContext* fast = &m_fast;
    CryptoContext* compact = &m_compact;
    CZelkAlg* byte = &m_byte;
    const auto* tables = static_cast<const CZelk2Fast*>(m_fast.private_data);
    void* brix3 = m_brix3;
    auto ok = [](bool good) {
        if (!good) {
            throw std::runtime_error("Zelk2 block function failed");
        }
    };
    m_forms = {
        {"zelk2fast",
         [=](const uint8_t* in, uint8_t* out) { ok(Zelk2Fast_encrypt(fast, in, out) == 1); },
         [=](const uint8_t* in, uint8_t* out) { ok(Zelk2Fast_decrypt(fast, in, out) == 1); }},
        {"zelk2fast on tables",
         [=](const uint8_t* in, uint8_t* out) { tables->EncBlockTables(in, out); },
         [=](const uint8_t* in, uint8_t* out) { tables->DecBlockTables(in, out); }},
        {"zelk2",
         [=](const uint8_t* in, uint8_t* out) { ok(zelk2_encrypt(compact, in, out) == 1); },
         [=](const uint8_t* in, uint8_t* out) { ok(zelk2_decrypt(compact, in, out) == 1); }},
        {"CZelkAlg", [=](const uint8_t* in, uint8_t* out) { byte->EncryptBlock(in, out); },
         [=](const uint8_t* in, uint8_t* out) { byte->DecryptBlock(in, out); }},
        {"Brix3",
         [=](const uint8_t* in, uint8_t* out) { ok(zelk2_encrypt_Brix3(brix3, in, out) == 0); },
         [=](const uint8_t* in, uint8_t* out) { ok(zelk2_decrypt_Brix3(brix3, in, out) == 0); }},
    };
}

Zelk2Forms::~Zelk2Forms() {
    Zelk2Fast_release(&m_fast);
    zelk2_release(&m_compact);
    zelk2_release_Brix3(m_brix3);
}

}  // namespace zelktest
