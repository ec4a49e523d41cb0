/*
 * Keeps an owned byte array and wipes it before it is freed. An operation that needs another array
 * fills a fresh one and passes it to replace, which wipes the old one and adopts the new. Bad
 * input or a failed allocation or random draw therefore leaves the object with its former bytes.
 * An empty value is a null pointer with length 0, so lengths are tested before memory is copied or
 * cleared. Random content comes from OpenSSL through randomFill.
 */
#include "Utilities/Binary.h"

#include <Poco/Exception.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace Utilities {

std::mutex Binary::mMutex;

Binary::Binary() = default;

Binary::Binary(const Binary& other) { _copy(other); }

// mData is already null through its member initialiser, so replace has no old array to release
// here.
Binary::Binary(Binary&& other) noexcept { _move(other); }

Binary::Binary(const unsigned char* source, unsigned int sourceLength, unsigned int size,
               bool leftAlign)
{
    _set(source, sourceLength, size, leftAlign);
}

Binary::Binary(unsigned int count, unsigned char fill) { _resize(count, fill, false); }

Binary::Binary(unsigned int count) { _resize(count, false); }

Binary::Binary(const std::string& hex) { _fromHexString(hex.data(), hex.size()); }

Binary::Binary(const char* hex, unsigned int length) { _fromHexString(hex, length); }

Binary::~Binary() { release(mData, mLength); }

Binary& Binary::operator=(const Binary& other)
{
    if (this != &other)
        _copy(other);
    return *this;
}

Binary& Binary::operator=(Binary&& other) noexcept
{
    if (this != &other)
        _move(other);
    return *this;
}

void Binary::set(const unsigned char* source, unsigned int sourceLength, unsigned int size,
                 bool leftAlign)
{
    _set(source, sourceLength, size, leftAlign);
}

void Binary::fromHexString(const std::string& hex) { _fromHexString(hex.data(), hex.size()); }

void Binary::fromHexString(const char* hex, unsigned int length) { _fromHexString(hex, length); }

std::string Binary::toHexString(char separator) const
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    if (mLength == 0)
        return text;
    // The reservation is an upper bound: bytes 0A 1B FF with ':' give 0A:1B:FF, eight characters
    // out of nine reserved.
    text.reserve(static_cast<std::size_t>(mLength) * (separator ? 3 : 2));
    for (uint32_t i = 0; i < mLength; ++i) {
        if (i != 0 && separator)
            text.push_back(separator);
        text.push_back(digits[mData[i] >> 4]);
        text.push_back(digits[mData[i] & 0x0F]);
    }
    return text;
}

void Binary::resize(unsigned int size, unsigned char fill, bool keep) { _resize(size, fill, keep); }

void Binary::resize(unsigned int size, bool keep) { _resize(size, keep); }

Binary Binary::left(unsigned int count) const
{
    // Asking for more bytes than there are gives a copy of the whole value, not an error or
    // padding.
    if (count >= mLength)
        return *this;
    return Binary(mData, count);
}

Binary Binary::right(unsigned int count) const
{
    if (count >= mLength)
        return *this;
    return Binary(mData + (mLength - count), count);
}

Binary Binary::mid(unsigned int position, unsigned int count) const
{
    // Unlike left and right, a range that runs past the end is not shortened but gives an empty
    // result: with 8 bytes, mid(6, 4) needs 10 and returns nothing. The sum is taken in 64 bits so
    // that a large position cannot wrap round and pass the test.
    if (static_cast<uint64_t>(position) + count > mLength || count == 0)
        return Binary();
    return Binary(mData + position, count);
}

bool Binary::operator==(const Binary& other) const
{
    if (mLength != other.mLength)
        return false;
    // CRYPTO_memcmp takes the same time wherever the first difference lies, so timing does not
    // show how many leading bytes match. Only a difference in length returns early.
    return mLength == 0 || CRYPTO_memcmp(mData, other.mData, mLength) == 0;
}

Binary Binary::operator+(const Binary& other) const
{
    // Lengths are 32-bit; a wrapped total would allocate too little for the two copies below.
    if (static_cast<uint64_t>(mLength) + other.mLength > std::numeric_limits<uint32_t>::max())
        throw Poco::InvalidArgumentException();
    Binary result;
    const uint32_t total = mLength + other.mLength;
    result.replace(allocate(total), total);
    if (mLength)
        std::memcpy(result.mData, mData, mLength);
    if (other.mLength)
        std::memcpy(result.mData + mLength, other.mData, other.mLength);
    return result;
}

Binary& Binary::operator+=(const Binary& other)
{
    // The joined value is complete before the old array goes, so appending an object to itself
    // works.
    Binary joined = *this + other;
    _move(joined);
    return *this;
}

Binary Binary::operator&(const Binary& other) const { return combine(other, Op::And); }
Binary Binary::operator|(const Binary& other) const { return combine(other, Op::Or); }
Binary Binary::operator^(const Binary& other) const { return combine(other, Op::Xor); }
Binary& Binary::operator&=(const Binary& other) { return combineInPlace(other, Op::And); }
Binary& Binary::operator|=(const Binary& other) { return combineInPlace(other, Op::Or); }
Binary& Binary::operator^=(const Binary& other) { return combineInPlace(other, Op::Xor); }

unsigned char Binary::apply(unsigned char a, unsigned char b, Op op)
{
    switch (op) {
    case Op::And: return a & b;
    case Op::Or: return a | b;
    case Op::Xor: break;
    }
    return a ^ b;
}

// Combines from the first byte on, as if the shorter operand were padded with zeros at its end.
// The result has the longer length: FF FF FF with 0F gives 0F 00 00 for And and F0 FF FF for Xor.
Binary Binary::combine(const Binary& other, Op op) const
{
    const uint32_t common = std::min(mLength, other.mLength);
    const uint32_t total = std::max(mLength, other.mLength);
    const Binary& longer = mLength >= other.mLength ? *this : other;
    Binary result;
    result.replace(allocate(total), total);
    for (uint32_t i = 0; i < common; ++i)
        result.mData[i] = apply(mData[i], other.mData[i], op);
    for (uint32_t i = common; i < total; ++i)
        result.mData[i] = op == Op::And ? 0 : longer.mData[i];
    return result;
}

Binary& Binary::combineInPlace(const Binary& other, Op op)
{
    // With unequal lengths the result takes the longer length, so this object may grow and needs a
    // new array; equal lengths are combined in place.
    if (mLength != other.mLength) {
        Binary result = combine(other, op);
        _move(result);
        return *this;
    }
    for (uint32_t i = 0; i < mLength; ++i)
        mData[i] = apply(mData[i], other.mData[i], op);
    return *this;
}

void Binary::_copy(const Binary& other)
{
    unsigned char* fresh = allocate(other.mLength);
    if (other.mLength)
        std::memcpy(fresh, other.mData, other.mLength);
    replace(fresh, other.mLength);
}

// Takes over the other array and leaves that object empty, so its destructor frees nothing. The
// two must be different objects: otherwise replace would keep the array and the next two lines
// would lose it. The move assignment checks for this.
void Binary::_move(Binary& other) noexcept
{
    replace(other.mData, other.mLength);
    other.mData = nullptr;
    other.mLength = 0;
}

// Stores the source in size bytes and zeroes the rest; size 0 means the source's own length. Bytes
// AB CD with size 4 become AB CD 00 00 when left-aligned and 00 00 AB CD otherwise. A size below
// the source length is refused, never truncated.
void Binary::_set(const unsigned char* source, unsigned int sourceLength, unsigned int size,
                  bool leftAlign)
{
    if (sourceLength != 0 && source == nullptr)
        throw Poco::InvalidArgumentException();
    if (size == 0)
        size = sourceLength;
    if (size < sourceLength)
        throw Poco::InvalidArgumentException();

    // The source may lie inside our own array: then build the result in a new one.
    const bool overlaps = sourceLength != 0 && mLength != 0 && source < mData + mLength &&
                          source + sourceLength > mData;
    // Writing into the current array is possible only when the size fits and the source lies
    // elsewhere, because the memset below would clear an overlapping source before it is copied.
    unsigned char* target = (size != mLength || overlaps) ? allocate(size) : mData;
    const unsigned int offset = leftAlign ? 0 : size - sourceLength;
    if (size)
        std::memset(target, 0, size);
    if (sourceLength)
        std::memcpy(target + offset, source, sourceLength);
    replace(target, size);
}

void Binary::_fromHexString(const char* hex, std::size_t length)
{
    if (length % 2 != 0 || (length != 0 && hex == nullptr))
        throw Poco::InvalidArgumentException();
    if (length / 2 > std::numeric_limits<uint32_t>::max())
        throw Poco::InvalidArgumentException();
    const uint32_t count = static_cast<uint32_t>(length / 2);
    unsigned char* fresh = allocate(count);
    for (uint32_t i = 0; i < count; ++i) {
        // Each pair is read the way strtol reads base 16: white space, a sign and an 0x
        // prefix are accepted, reading stops at the first non-digit.
        const char pair[3] = {hex[2 * i], hex[2 * i + 1], 0};
        char* end = nullptr;
        const long value = std::strtol(pair, &end, 16);
        // Nothing was read from the pair, as with "G1". A pair such as "7G" passes and gives 7.
        if (end == pair) {
            release(fresh, count);
            throw Poco::InvalidArgumentException();
        }
        // The mask brings a signed pair into byte range: "-1" is read as -1 and stored as 255.
        fresh[i] = static_cast<unsigned char>(value & 0xFF);
    }
    replace(fresh, count);
}

void Binary::_resize(unsigned int size, unsigned char fill, bool keep)
{
    // Without keep, every byte is set to fill, even when the size stays the same and the array is
    // reused.
    if (!keep) {
        if (size != mLength)
            replace(allocate(size), size);
        if (size)
            std::memset(mData, fill, size);
        return;
    }
    if (size == mLength)
        return;
    unsigned char* fresh = allocate(size);
    const uint32_t kept = std::min<uint32_t>(mLength, size);
    if (kept)
        std::memcpy(fresh, mData, kept);
    // Only the added bytes get the fill value; when shrinking there are none and the tail is
    // dropped.
    if (size > kept)
        std::memset(fresh + kept, fill, size - kept);
    replace(fresh, size);
}

void Binary::_resize(unsigned int size, bool keep)
{
    // Without keep, an unchanged size still goes on, so that all bytes are drawn anew.
    if (keep && size == mLength)
        return;
    unsigned char* fresh = allocate(size);
    const uint32_t kept = keep ? std::min<uint32_t>(mLength, size) : 0;
    try {
        if (kept)
            std::memcpy(fresh, mData, kept);
        // Draws only the bytes after the kept ones; when shrinking with keep the count is 0 and
        // the generator is not called.
        randomFill(fresh + kept, size - kept);
    } catch (...) {
        release(fresh, size);
        throw;
    }
    replace(fresh, size);
}

// Takes ownership of data, which must come from allocate with this same length, or be null with 0.
// Passing the current array is allowed, as _set does after writing in place, and then nothing is
// released.
void Binary::replace(unsigned char* data, unsigned int length) noexcept
{
    if (data != mData)
        release(mData, mLength);
    mData = data;
    mLength = length;
}

unsigned char* Binary::allocate(unsigned int length)
{
    // The new bytes are uninitialised, so callers fill the whole array before it is read.
    return length ? new unsigned char[length] : nullptr;
}

void Binary::release(unsigned char* data, unsigned int length) noexcept
{
    if (!data)
        return;
    // OPENSSL_cleanse is used because a plain memset just before delete[] could be optimised away.
    // The length must be the allocated one, or part of the content would stay in freed memory.
    OPENSSL_cleanse(data, length);
    delete[] data;
}

void Binary::randomFill(unsigned char* data, unsigned int length)
{
    while (length > 0) {
        // RAND_bytes takes an int count, so larger requests are split: 4294967295 bytes take draws
        // of 2147483647, 2147483647 and 1.
        const int chunk = static_cast<int>(std::min<unsigned int>(length, INT_MAX));
        int ok;
        {
            // The lock covers just the draw; OpenSSL's error queue belongs to the thread, so it
            // can be read after unlocking.
            std::lock_guard<std::mutex> lock(mMutex);
            ok = RAND_bytes(data, chunk);
        }
        if (ok < 1) {
            const unsigned long error = ERR_get_error();
            // The rest of the queue belongs to this failure too; leave none for the next caller.
            ERR_clear_error();
            char text[256] = {0};
            ERR_error_string_n(error, text, sizeof text);
            throw Poco::Exception(text, static_cast<int>(error));
        }
        data += chunk;
        length -= static_cast<unsigned int>(chunk);
    }
}

} // namespace Utilities
