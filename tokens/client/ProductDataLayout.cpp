#include "ProductDataLayout.h"

namespace quilox {

std::optional<ProductDataLayout> ProductDataLayout::of(TokenLib::Token::Type type)
{
    using T = TokenLib::Token;
    switch (type) {
    case T::Brix2: return ProductDataLayout{T::FreeMemory, 4096, 4104, 4344, 5304, 2, 0};
    case T::Brix3: return ProductDataLayout{static_cast<T::MemoryType>(7), 256, 264, 504, 1464, 1, 0};
    case T::Pkcs11: return ProductDataLayout{T::FreeMemory, 0, 8, 248, 1208, 2, 0};
    case T::Virtual: return ProductDataLayout{T::FreeMemory, 0, 8, 248, 1208, 1, 72};
    default: return std::nullopt;
    }
}

} // namespace quilox
