// The ways to run Zelk2 (the table-driven entry points, also forced onto the tables, the row-word
// entry points, the byte class, the token-library functions), keyed alike, behind one interface.
#ifndef ZELK2_TEST_FORMS_H
#define ZELK2_TEST_FORMS_H

#include "ZelkVectors.h"

#include "CryptoLibrary.h"
#include "ZelkAlg.h"

#include <string>
#include <vector>

namespace zelktest {

struct Zelk2Form {
    std::string name;
    BlockFunction encrypt;
    BlockFunction decrypt;
};

class Zelk2Forms {
public:
    explicit Zelk2Forms(const Bytes& key);  // 32 bytes
    ~Zelk2Forms();
    Zelk2Forms(const Zelk2Forms&) = delete;
    Zelk2Forms& operator=(const Zelk2Forms&) = delete;

    const std::vector<Zelk2Form>& forms() const { return m_forms; }
    const CryptoContext& fastContext() const { return m_fast; }
    const CryptoContext& compactContext() const { return m_compact; }
    const CZelkAlg& byteForm() const { return m_byte; }

private:
    CryptoContext m_fast{};
    CryptoContext m_compact{};
    CZelkAlg m_byte;
    void* m_brix3 = nullptr;
    std::vector<Zelk2Form> m_forms;
};

}  // namespace zelktest

#endif  // ZELK2_TEST_FORMS_H
